#include "core/system/NetworkChangeWatcher.h"

#include "core/system/Aside.h"

#include <QSocketNotifier>
#include <QTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto kQuietFor = 1000ms;
// The cycle itself still needs a moment to send its first request: it comes within 2 s.
constexpr auto kLongestBurst = 1800ms;
} // namespace

NetworkChangeWatcher::NetworkChangeWatcher(QObject* parent)
    : QObject(parent)
{
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietFor);
    m_longest = new QTimer(this);
    m_longest->setSingleShot(true);
    // A coarse timer may be late by 5 %: the bound is a promise.
    m_longest->setTimerType(Qt::PreciseTimer);
    m_longest->setInterval(kLongestBurst);
    connect(m_quiet, &QTimer::timeout, this, &NetworkChangeWatcher::burstEnded);
    connect(m_longest, &QTimer::timeout, this, &NetworkChangeWatcher::burstEnded);
}

NetworkChangeWatcher::~NetworkChangeWatcher()
{
    if (m_socket >= 0)
        close(m_socket);
}

bool NetworkChangeWatcher::start()
{
    m_socket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_socket < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(m_socket);
        m_socket = -1;
        return false;
    }
    // Subscribed first, read then: a change in between still brings a message.
    readState(true);
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkChangeWatcher::readNews);
    return true;
}

void NetworkChangeWatcher::readDefaultRoute()
{
    runAside(this, [] { return readNetworkState(); }, [this](const std::optional<NetworkState>& now) {
        emit defaultRouteRead(now && !now->defaultRoutes.isEmpty());
    });
}

// What the messages say does not matter: the state is read whole at the burst's end. So a
// message lost to a full socket buffer (ENOBUFS) costs nothing but its own part of the burst.
void NetworkChangeWatcher::readNews()
{
    char buffer[8192];
    for (;;) {
        const ssize_t length = recv(m_socket, buffer, sizeof buffer, 0);
        if (length > 0 || (length < 0 && (errno == ENOBUFS || errno == EINTR)))
            continue;
        break;
    }
    if (!m_longest->isActive())
        m_longest->start();
    m_quiet->start();
}

void NetworkChangeWatcher::burstEnded()
{
    m_quiet->stop();
    m_longest->stop();
    readState(false);
}

void NetworkChangeWatcher::readState(bool atStart)
{
    const int reading = ++m_readings;
    runAside(this, [] { return readNetworkState(); }, [this, reading, atStart](const std::optional<NetworkState>& now) {
        // A reading overtaken by a later one is older than what that one brings.
        if (reading == m_readings)
            stateRead(now, atStart);
    });
}

// The reading at the start only sets what later ones are compared with. A dump breaks off when
// the tables change while it runs; that change brings a message of its own, and with it another
// burst.
void NetworkChangeWatcher::stateRead(const std::optional<NetworkState>& now, bool atStart)
{
    if (atStart) {
        m_state = now.value_or(NetworkState{});
        return;
    }
    if (!now || now == m_state)
        return;
    m_state = now;
    emit networkChanged(!now->defaultRoutes.isEmpty());
}
