#pragma once

#include <atomic>

// Set by the handler of SIGTERM and SIGINT the moment the signal arrives, before the GUI thread has
// read it and closed the window (which then stops the watch, Watcher::stop): a change that the
// cycle's thread is handling meanwhile begins no further step. Only ever set. Lock-free, so that a
// signal handler may set it.
inline std::atomic<bool> terminationRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free);
