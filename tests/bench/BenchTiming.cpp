#include "BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <numeric>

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
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    Summary summary;
    summary.mean = std::accumulate(samples.cbegin(), samples.cend(), 0.0) / double(samples.size());
    summary.median = samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    summary.min = samples.front();
    summary.max = samples.back();
    return summary;
}
