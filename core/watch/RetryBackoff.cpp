#include "core/watch/RetryBackoff.h"

#include <algorithm>

std::chrono::milliseconds RetryBackoff::afterCycle(bool answered, std::chrono::milliseconds interval)
{
    if (answered) {
        m_lastWait = std::chrono::milliseconds{0};
        return interval;
    }
    // Doubling stops at the interval, so the wait never grows past what the interval allows.
    m_lastWait = m_lastWait.count() == 0 ? kFirstWait : std::min(m_lastWait * 2, interval);
    return std::min(m_lastWait, interval);
}
