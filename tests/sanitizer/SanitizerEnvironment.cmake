# What every test process of a sanitized build gets in its environment (QUORIX_SANITIZE=ON).
# Leaks inside system libraries that are not ours are listed, with reasons, in lsan.supp.
set(QUORIX_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
