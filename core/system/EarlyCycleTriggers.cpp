/*
 * Joins two watchers into two signals that both say whether a default route is there. A wake-up is
 * not passed on directly: it starts a fresh route reading, and that reading's result goes out as
 * wokeUp.
 */
#include "core/system/EarlyCycleTriggers.h"

#include "core/system/NetworkChangeWatcher.h"
#include "core/system/WakeUpWatcher.h"

EarlyCycleTriggers::EarlyCycleTriggers(QObject* parent)
    : QObject(parent)
    , m_network(new NetworkChangeWatcher(this))
    , m_wakeUp(new WakeUpWatcher(this))
{
    connect(m_network, &NetworkChangeWatcher::networkChanged, this, &EarlyCycleTriggers::networkChanged);
    // Whether the wake-up found a way out is read afresh, aside.
    connect(m_wakeUp, &WakeUpWatcher::wokeUp, m_network, &NetworkChangeWatcher::readDefaultRoute);
    connect(m_network, &NetworkChangeWatcher::defaultRouteRead, this, &EarlyCycleTriggers::wokeUp);
}

void EarlyCycleTriggers::start()
{
    m_network->start();
    m_wakeUp->start();
}
