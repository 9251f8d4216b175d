#pragma once

// Ends the process at once with the exit code, for a process in which a thread is still busy
// inside a library (a database client opening its connection, the system resolver): the clean-up
// of static objects and the atexit handlers (Qt SQL's connection list, OpenSSL's state) would run
// beside that thread and pull the library's state from under it. What the program holds goes out
// first: a daily log line being written is finished and no further one begins, and the standard
// streams are flushed.
[[noreturn]] void leaveAtOnce(int exitCode);
