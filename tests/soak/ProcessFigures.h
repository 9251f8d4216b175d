#pragma once

#include <QList>
#include <QtGlobal>

// What this process holds, read from /proc and the allocator: the figures by which the soak run
// tells a steady program from one that leaks descriptors, threads or memory.
struct ProcessFigures {
    int openDescriptors = 0;  // entries of /proc/self/fd
    int threads = 0;          // entries of /proc/self/task, pooled threads included
    // Threads of Qt's global pool: the raster paint engine fills large areas on them. They end
    // after 30 s without work and are started again when needed, up to the pool's maximum.
    int pooledThreads = 0;
    qint64 residentKiB = 0;   // VmRSS of /proc/self/status
    qint64 heapBytes = 0;     // bytes the program has allocated and not freed

    static ProcessFigures measure();
};

// The process ids of this process's children that have ended and were never collected.
QList<int> zombieChildren();
