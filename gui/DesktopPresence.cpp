#include "gui/DesktopPresence.h"

#include "core/DesktopNotifier.h"
#include "core/QueryCycle.h"
#include "gui/fMain.h"

DesktopPresence::DesktopPresence(TfrmMain& window, const QueryCycle& cycle)
    : QObject(&window)
    , m_window(window)
    , m_notifier(new DesktopNotifier(this))
{
    connect(&cycle, &QueryCycle::answerShown, this, [this](const QString& address) { m_address = address; });
    connect(&cycle, &QueryCycle::addressHandedOn, this, &DesktopPresence::addressHandedOn);
    connect(&cycle, &QueryCycle::connectionLost, this, &DesktopPresence::connectionLost);
    connect(&cycle, &QueryCycle::connectionBack, this, &DesktopPresence::connectionBack);
    connect(m_notifier, &DesktopNotifier::activated, this, &DesktopPresence::showWindow);
}

bool DesktopPresence::notificationsOn() const
{
    return m_window.bNotify;
}

void DesktopPresence::addressHandedOn(const QString& previousAddress, const QString& address)
{
    // The first answer after the start is no change.
    if (!previousAddress.isEmpty() && notificationsOn())
        m_notifier->notify(addressChangedNotice(previousAddress, address));
}

void DesktopPresence::connectionLost()
{
    if (notificationsOn())
        m_notifier->notify(connectionLostNotice(m_address));
}

void DesktopPresence::connectionBack(const QString& address)
{
    if (notificationsOn())
        m_notifier->notify(connectionBackNotice(address));
}

void DesktopPresence::showWindow()
{
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}
