#include "core/EarlyCycleTriggers.h"

#include "core/NetworkChangeWatcher.h"
#include "core/WakeUpWatcher.h"

#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto kLongestRouteWait = 10s;
} // namespace

EarlyCycleTriggers::EarlyCycleTriggers(QObject* parent)
    : QObject(parent)
    , m_network(new NetworkChangeWatcher(this))
    , m_wakeUp(new WakeUpWatcher(this))
    , m_routeWait(new QTimer(this))
{
    m_routeWait->setSingleShot(true);
    m_routeWait->setInterval(kLongestRouteWait);
    connect(m_routeWait, &QTimer::timeout, this, &EarlyCycleTriggers::cycleWanted);
    connect(m_network, &NetworkChangeWatcher::networkChanged, this, &EarlyCycleTriggers::networkChanged);
    connect(m_wakeUp, &WakeUpWatcher::wokeUp, this, &EarlyCycleTriggers::wokeUp);
}

void EarlyCycleTriggers::start()
{
    m_network->start();
    m_wakeUp->start();
}

void EarlyCycleTriggers::networkChanged()
{
    // Woken and still without a way out: the cycle comes with the default route, or when the
    // wait is over.
    if (m_routeWait->isActive() && !m_network->hasDefaultRoute())
        return;
    m_routeWait->stop();
    emit cycleWanted();
}

void EarlyCycleTriggers::wokeUp()
{
    if (!m_network->hasDefaultRoute()) {
        m_routeWait->start();
        return;
    }
    m_routeWait->stop();
    emit cycleWanted();
}
