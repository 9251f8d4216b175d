#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class EngineCancel;

// The step that a database connection runs right now (opening, a statement), as other threads see
// it. A watchdog thread of its own gives the step up when its time runs out, cancel() gives it up
// at once from any thread; either way through the engine's cancel call, so that the blocked thread
// gets an error back from the driver. What the engine cannot cancel still ends by its own limits;
// the step is given up all the same and reports so when it returns. Until it returns, the cancel
// is repeated now and then: one that reaches the engine too early finds nothing to end.
// cancelAll() also gives up every step that begins later, before it runs: the program is ending.
//
// The engine's cancel is only ever called under the mutex, and clearEngine() takes it before the
// connection closes, so a cancel never reaches a closed connection.
class OperationWatch {
public:
    enum class Outcome {
        Ended,     // not given up
        TimedOut,  // its time ran out
        Cancelled, // cancel() was called while it ran, or cancelAll() before or while it ran
    };

    OperationWatch();
    ~OperationWatch();
    OperationWatch(const OperationWatch&) = delete;
    OperationWatch& operator=(const OperationWatch&) = delete;

    // In the connection's thread, around each step. begin() is false when cancelAll() has been
    // called: the step must not run, and end() reports it cancelled.
    [[nodiscard]] bool begin(std::chrono::milliseconds limit);
    Outcome end();

    // The cancel call of the open connection, set once it is open; when the running step has
    // already been given up, it is called at once. Cleared before the connection closes.
    void setEngine(std::unique_ptr<EngineCancel> engine);
    void clearEngine();

    // From any thread: gives up the running step. Nothing when no step runs.
    void cancel();
    // From any thread, for good: gives up the running step, and every later one before it runs.
    void cancelAll();

private:
    void watch();
    void giveUp(Outcome why);  // with the mutex held

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<EngineCancel> m_engine;
    bool m_running = false;
    bool m_allCancelled = false;
    Outcome m_outcome = Outcome::Ended;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_repeatGap{0};
    std::chrono::steady_clock::time_point m_nextRepeat;  // of the cancel of a step given up
    bool m_stopping = false;
    std::thread m_watchdog;  // started with the first step
};
