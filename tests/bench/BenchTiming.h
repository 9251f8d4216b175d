#pragma once

#include <vector>

// Clocks and summaries behind the benchmarks' plain-text figures.

// CPU time the calling thread has used so far, in microseconds. Work done by other threads of
// the process (a loopback server, a resolver) does not count.
double threadCpuMicroseconds();

// CPU time all threads of this process have used so far, in microseconds: the measure for work
// that crosses threads.
double processCpuMicroseconds();

// Monotonic wall-clock time in microseconds.
double wallMicroseconds();

struct Summary {
    double mean = 0;
    double median = 0;
    double min = 0;
    double max = 0;
};

Summary summarise(std::vector<double> samples);

// Run time in ns and times scheduled in, summed over the live threads of a process
// (/proc/<pid>/task/*/schedstat).
struct Activity {
    double cpuNs = 0;
    double wakeUps = 0;
};

Activity readActivity(long pid);
