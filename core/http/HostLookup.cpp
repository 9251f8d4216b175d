/*
 * Resolves a name on a detached thread while the caller waits in short slices for the result, the
 * deadline or the stop flag. Both sides meet in one shared Lookup, whose mutex guards the flag and
 * the list. A failed lookup, a timeout and a stop all come back as an empty list, so the caller
 * cannot tell them apart.
 */
#include "core/http/HostLookup.h"

#include "core/system/LibraryThreads.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the caller and the lookup thread share; the thread keeps it alive after the caller left.
struct Lookup {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QList<QByteArray> addresses;
};

constexpr std::chrono::milliseconds kStopCheckInterval{50};

QList<QByteArray> addressesOf(const QByteArray& host, int family)
{
    addrinfo hints{};
    hints.ai_family = family;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0)
        return {};
    QList<QByteArray> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = entry->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        const bool wanted = family == AF_UNSPEC ? entry->ai_family == AF_INET || entry->ai_family == AF_INET6
                                                : entry->ai_family == family;
        // Duplicates are dropped by their text, and the first occurrence keeps its place in the
        // resolver's order.
        if (wanted && inet_ntop(entry->ai_family, address, text, sizeof text)
            && !addresses.contains(QByteArray(text)))
            addresses.append(QByteArray(text));
    }
    freeaddrinfo(found);
    return addresses;
}

} // namespace

QList<QByteArray> lookUpHost(const QByteArray& host, int family, std::chrono::milliseconds limit,
                             const std::atomic<bool>* stop)
{
    const auto lookup = std::make_shared<Lookup>();
    // Counted from here, so that the caller's end already sees it.
    auto counted = std::make_unique<LibraryThread>();
    std::thread([lookup, host, family, counted = std::move(counted)]() mutable {
        {
            // Released here rather than with the thread's function: nothing of the program's own
            // is touched once the count is down.
            const auto shared = std::move(lookup);
            const QByteArray name = std::move(host);
            QList<QByteArray> addresses = addressesOf(name, family);
            // Locked only after the lookup: held during getaddrinfo, the mutex would keep the
            // caller from checking its limit and flag.
            const std::lock_guard lock(shared->mutex);
            shared->addresses = std::move(addresses);
            shared->done = true;
            shared->ended.notify_all();
        }
        counted.reset();
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(lookup->mutex);
    while (!lookup->done) {
        if ((stop && stop->load()) || std::chrono::steady_clock::now() >= deadline)
            return {};
        // Waiting releases the mutex, which lets the thread store its result. Setting the stop
        // flag notifies nobody, hence slices of at most 50 ms; with 20 ms left to the deadline,
        // the slice is 20 ms.
        lookup->ended.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                         kStopCheckInterval, deadline - std::chrono::steady_clock::now()));
    }
    // A stop set by now discards even a finished answer. The list is copied while the lock is
    // still held.
    return stop && stop->load() ? QList<QByteArray>() : lookup->addresses;
}
