#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>

// Looks a host name up for one address family (AF_INET or AF_INET6; AF_UNSPEC: both) on a thread
// of its own, within a time limit and until a stop flag is set. libcurl's threaded resolver,
// asked for IPv6 alone, still asks the name server for A records as well; getaddrinfo told the
// family asks for that family's records only. The lookup thread is left to end by itself when the
// limit runs out or the flag is set: a name server that never answers holds it until the system
// resolver gives up. It counts among libraryThreadsRunning() until it ends. Returns the addresses as text, in getaddrinfo's order; none when the name has none of that
// family, the limit ran out or the flag was set.
QList<QByteArray> lookUpHost(const QByteArray& host, int family, std::chrono::milliseconds limit,
                             const std::atomic<bool>* stop);
