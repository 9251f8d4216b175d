/*
 * Counts the living LibraryThread objects; the counter is atomic because several threads change
 * it.
 */
#include "core/system/LibraryThreads.h"

#include <atomic>

namespace {
std::atomic<int> running{0};
} // namespace

LibraryThread::LibraryThread()
{
    ++running;
}

LibraryThread::~LibraryThread()
{
    --running;
}

int libraryThreadsRunning()
{
    return running.load();
}
