#include "OperationWatch.h"

#include "EngineCancel.h"

#include <algorithm>

namespace {

// A cancel that reaches the engine before the step's call does finds nothing to end (PostgreSQL
// drops it, SQLite clears it), so it is repeated, less and less often, until the step returns.
constexpr std::chrono::milliseconds kFirstRepeat{100};
constexpr std::chrono::milliseconds kLongestRepeat{2000};

} // namespace

OperationWatch::OperationWatch() = default;

OperationWatch::~OperationWatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

bool OperationWatch::begin(std::chrono::milliseconds limit)
{
    {
        const std::lock_guard lock(m_mutex);
        // Decided under the mutex: a cancelAll() either finds this step running or is seen here.
        if (m_allCancelled) {
            m_outcome = Outcome::Cancelled;
            return false;
        }
        m_running = true;
        m_outcome = Outcome::Ended;
        m_deadline = std::chrono::steady_clock::now() + limit;
        if (!m_watchdog.joinable())
            m_watchdog = std::thread(&OperationWatch::watch, this);
    }
    m_changed.notify_all();
    return true;
}

OperationWatch::Outcome OperationWatch::end()
{
    Outcome outcome;
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
        outcome = m_outcome;
    }
    m_changed.notify_all();
    return outcome;
}

void OperationWatch::setEngine(std::unique_ptr<EngineCancel> engine)
{
    const std::lock_guard lock(m_mutex);
    m_engine = std::move(engine);
    if (m_engine && m_running && m_outcome != Outcome::Ended)
        m_engine->cancel();
}

void OperationWatch::clearEngine()
{
    const std::lock_guard lock(m_mutex);
    m_engine.reset();
}

void OperationWatch::cancel()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_running || m_outcome != Outcome::Ended)
            return;
        giveUp(Outcome::Cancelled);
    }
    m_changed.notify_all();
}

void OperationWatch::cancelAll()
{
    {
        const std::lock_guard lock(m_mutex);
        m_allCancelled = true;
        if (!m_running || m_outcome != Outcome::Ended)
            return;
        giveUp(Outcome::Cancelled);
    }
    m_changed.notify_all();
}

void OperationWatch::giveUp(Outcome why)
{
    m_outcome = why;
    m_repeatGap = kFirstRepeat;
    m_nextRepeat = std::chrono::steady_clock::now() + m_repeatGap;
    if (m_engine)
        m_engine->cancel();
}

// Sleeps until the running step's deadline, or until a step begins or ends; repeats the cancel of
// a step given up until it returns.
void OperationWatch::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_running) {
            m_changed.wait(lock);
        } else if (m_outcome == Outcome::Ended) {
            if (now >= m_deadline)
                giveUp(Outcome::TimedOut);
            else
                m_changed.wait_until(lock, m_deadline);
        } else {
            if (now >= m_nextRepeat) {
                if (m_engine)
                    m_engine->cancel();
                m_repeatGap = std::min(m_repeatGap * 2, kLongestRepeat);
                m_nextRepeat = now + m_repeatGap;
            }
            m_changed.wait_until(lock, m_nextRepeat);
        }
    }
}
