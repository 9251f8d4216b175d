IDH_Index=Index.htm
