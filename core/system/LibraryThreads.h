#pragma once

// The program's own threads that nobody waits for and that may be inside a library call which
// cannot be cut short: a name lookup in the system resolver, a PostgreSQL cancel request in libpq,
// a bus connection in Qt D-Bus. A process that ends while one runs must leave without its
// clean-up (static destructors, the libraries' atexit handlers), which would run beside it.
class LibraryThread {
public:
    // Counts the calling thread for as long as this object lives.
    LibraryThread();
    ~LibraryThread();
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;
};

// How many such threads are at work now, those left behind included.
int libraryThreadsRunning();
