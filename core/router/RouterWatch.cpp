#include "core/router/RouterWatch.h"

#include "core/router/NatPmpAnnouncements.h"
#include "core/router/PublicAddress.h"
#include "core/router/RouterLogLines.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// At least a second: routers answer SSDP within a few hundred milliseconds, some only after a
// second or more.
constexpr std::chrono::milliseconds kDiscoveryDelay{2000};
// Where the router's announcements are not heard (a router found by UPnP, or a port that cannot be
// opened), a question on the LAN this often notices a new WAN address within 30 s; no third party
// is involved.
constexpr std::chrono::milliseconds kPollInterval{30000};

} // namespace

RouterWatch::RouterWatch(QObject* parent)
    : QObject(parent)
{
}

void RouterWatch::discover()
{
    std::optional<QString> wanAddress;
    if (m_router)
        wanAddress = askWanAddress(*m_router);
    if (!wanAddress) {
        m_router = discoverRouter(kDiscoveryDelay);
        if (!m_router) {
            delete m_announcements;
            m_announcements = nullptr;
            if (m_poll)
                m_poll->stop();
            m_lastWanAddress.clear();
            return;
        }
        wanAddress = m_router->wanAddress;
    }
    m_router->wanAddress = *wanAddress;
    // Listening first: news that follows the line is not missed.
    listenTo(*m_router);

    const QString routerName = m_router->lanAddress + (m_router->way == RouterWay::UPnP ? u" UPnP"_s : u" NAT-PMP"_s);
    if (routerName != m_namedRouter) {
        m_namedRouter = routerName;
        const bool notPublic = namesWanAddress(*wanAddress) && !isPublicIPv4Address(*wanAddress);
        if (!notPublic || !m_notPublicNamed)
            emit logEntry(routerFoundLine(*m_router));
        m_notPublicNamed = m_notPublicNamed || notPublic;
    }
    takeAnswer(wanAddress, false);
}

void RouterWatch::listenTo(const Router& router)
{
    delete m_announcements;
    m_announcements = new NatPmpAnnouncements(router.lanAddress, this);
    connect(m_announcements, &NatPmpAnnouncements::announced, this,
            [this](const QString& wanAddress) { takeAnswer(wanAddress, true); });
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(kPollInterval);
        connect(m_poll, &QTimer::timeout, this, &RouterWatch::poll);
    }
    // A NAT-PMP router announces a new WAN address itself: nothing need wake the process.
    if (router.way == RouterWay::NatPmp && m_announcements->isListening())
        m_poll->stop();
    else
        m_poll->start();
}

void RouterWatch::poll()
{
    if (m_router)
        takeAnswer(askWanAddress(*m_router), true);
}

std::optional<QString> RouterWatch::askPublicAddress()
{
    if (!m_router)
        return std::nullopt;
    // The answer is no news of its own: the cycle that asked may have given up waiting for it, and
    // the announcement or question that follows a change must still bring its cycle.
    const std::optional<QString> wanAddress = askWanAddress(*m_router);
    if (wanAddress && isPublicIPv4Address(*wanAddress))
        return wanAddress;
    return std::nullopt;
}

void RouterWatch::takeAnswer(const std::optional<QString>& wanAddress, bool news)
{
    if (!wanAddress || !namesWanAddress(*wanAddress)) {
        m_lastWanAddress.clear();
        return;
    }
    if (!isPublicIPv4Address(*wanAddress) && !m_notPublicNamed) {
        m_notPublicNamed = true;
        emit logEntry(wanNotPublicLine(*wanAddress));
    }
    if (*wanAddress == m_lastWanAddress)
        return;
    m_lastWanAddress = *wanAddress;
    if (news)
        emit newsArrived();
}
