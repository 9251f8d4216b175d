/*
 * Reads thread, process and wall clocks as microseconds, reduces samples to a few figures and adds
 * up the scheduler's counters for another process. The clocks have no meaningful zero for a
 * caller, so a duration is the difference of two readings of the same one.
 */
#include "BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include <time.h>

namespace {

double cpuMicroseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

} // namespace

double threadCpuMicroseconds()
{
    return cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuMicroseconds()
{
    return cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
}

double wallMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::micro>(now).count();
}

Summary summarise(std::vector<double> samples)
{
    // Without samples all figures stay 0; the code below needs at least one.
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    Summary summary;
    summary.mean = std::accumulate(samples.cbegin(), samples.cend(), 0.0) / double(samples.size());
    // Needs the sorted order: 1, 2, 4, 9 has middle 2 and gives (2 + 4) / 2 = 3, while 1, 2, 9
    // gives 2.
    summary.median = samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    summary.min = samples.front();
    summary.max = samples.back();
    return summary;
}

Activity readActivity(long pid)
{
    Activity activity;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0;
        double waiting = 0;
        double slices = 0;
        // A thread that ends after being listed fails this read and adds nothing.
        if (schedstat >> running >> waiting >> slices) {
            activity.cpuNs += running;
            activity.wakeUps += slices;
        }
    }
    return activity;
}
