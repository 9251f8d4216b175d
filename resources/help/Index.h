#define IDH_Index 100
