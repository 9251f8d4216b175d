/*
 * Passes on network changes and wake-ups from sleep, each together with whether the machine has a
 * default route at that moment, which both handlers ask of the network watcher.
 */
#include "core/EarlyCycleTriggers.h"

#include "core/NetworkChangeWatcher.h"
#include "core/WakeUpWatcher.h"

EarlyCycleTriggers::EarlyCycleTriggers(QObject* parent)
    : QObject(parent)
    , m_network(new NetworkChangeWatcher(this))
    , m_wakeUp(new WakeUpWatcher(this))
{
    connect(m_network, &NetworkChangeWatcher::networkChanged, this,
            [this] { emit networkChanged(m_network->hasDefaultRoute()); });
    connect(m_wakeUp, &WakeUpWatcher::wokeUp, this, [this] { emit wokeUp(m_network->hasDefaultRoute()); });
}

void EarlyCycleTriggers::start()
{
    m_network->start();
    m_wakeUp->start();
}
