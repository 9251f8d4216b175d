#include "app/LeaveAtOnce.h"

#include "core/channels/DailyLog.h"

#include <cstdio>

#include <unistd.h>

namespace {
// A line is one write of a few dozen bytes: only a file system that hangs takes longer.
constexpr std::chrono::milliseconds kDailyLogWriteLimit{200};
} // namespace

void leaveAtOnce(int exitCode)
{
    holdDailyLogWrites(kDailyLogWriteLimit);
    std::fflush(nullptr);
    _exit(exitCode);
}
