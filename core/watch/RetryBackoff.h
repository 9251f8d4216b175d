#pragma once

#include <chrono>

// How soon the next cycle comes after a cycle without a usable answer: 10 s after the first such
// cycle, then twice as long after each further one, never longer than the interval. A line that
// comes back is noticed within seconds, and a line that stays down is asked no more often than a
// few times before the interval applies again. The first cycle with an answer ends the series.
class RetryBackoff {
public:
    static constexpr std::chrono::milliseconds kFirstWait{10000};

    // Takes the outcome of a cycle that has just ended; returns the wait until the next one.
    std::chrono::milliseconds afterCycle(bool answered, std::chrono::milliseconds interval);

private:
    std::chrono::milliseconds m_lastWait{0};  // 0: the last cycle answered
};
