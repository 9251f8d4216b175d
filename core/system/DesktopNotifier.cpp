/*
 * Sends desktop notifications one at a time over the session bus and holds back at most one more.
 * The constructor has the bus connected aside; until that is done, and while a Notify call is
 * unanswered, notify() parks the notice in m_next, where a newer one overwrites it. Each answer
 * brings the number that the next notification replaces and that actionInvoked() compares with,
 * and then releases the parked notice.
 */
#include "core/system/DesktopNotifier.h"

#include "core/system/Aside.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
const QString kDefaultAction = u"default"_s;
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent)
{
    connectToBusAside(QDBusConnection::SessionBus, this, [this](const QDBusConnection& bus) { connected(bus); });
}

void DesktopNotifier::connected(const QDBusConnection& bus)
{
    m_waitingForBus = false;
    if (!bus.isConnected()) {
        // m_bus stays empty from here on, so notify() drops every later notice as well.
        m_next.reset();
        return;
    }
    m_bus = bus;
    // Any sender: naming the server's well-known name here would ask the bus for its owner and wait.
    m_bus->connect(QString(), kPath, kInterface, u"ActionInvoked"_s, this, SLOT(actionInvoked(uint, QString)));
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus->asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::capabilitiesAnswered);
    // The capabilities are still on their way, so this notice goes out with the defaults: body
    // escaped, no actions.
    if (m_next)
        sendNext();
}

void DesktopNotifier::capabilitiesAnswered(QDBusPendingCallWatcher* watcher)
{
    const QDBusPendingReply<QStringList> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError())
        return;
    m_bodyMarkup = reply.value().contains(u"body-markup"_s);
    m_actions = reply.value().contains(u"actions"_s);
}

void DesktopNotifier::notify(const DesktopNotice& notice)
{
    if (m_waitingForBus || m_waitingForId) {
        m_next = notice;
        return;
    }
    if (m_bus)
        send(notice);
}

void DesktopNotifier::send(const DesktopNotice& notice)
{
    // An answer is the echo page's free text: a server that renders markup must show it as it stands.
    const QString body = m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    const QStringList actions = m_actions ? QStringList{kDefaultAction, u"Fenster zeigen"_s} : QStringList();
    const QVariantMap hints{{u"desktop-entry"_s, u"quorix"_s}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
    // A number of 0 asks for a new notification, any other replaces that one; -1 leaves the time
    // on display to the server.
    call << u"Quorix"_s << m_lastId << u"quorix"_s << notice.summary << body << actions << hints << -1;
    m_waitingForId = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::notifyAnswered);
}

void DesktopNotifier::notifyAnswered(QDBusPendingCallWatcher* watcher)
{
    const QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    // Cleared after an error too, or every later notice would wait for good; m_lastId then keeps
    // its old number.
    m_waitingForId = false;
    if (!reply.isError())
        m_lastId = reply.value();
    if (m_next)
        sendNext();
}

void DesktopNotifier::sendNext()
{
    const DesktopNotice next = *m_next;
    // Emptied before sending, or the next answer would send the same notice again.
    m_next.reset();
    send(next);
}

void DesktopNotifier::actionInvoked(uint id, const QString& actionKey)
{
    // The signal is taken from any sender, so the number must tell our last notification from
    // others.
    if (id == m_lastId && actionKey == kDefaultAction)
        emit activated();
}
