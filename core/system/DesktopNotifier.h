#pragma once

#include "core/system/DesktopNotices.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through org.freedesktop.Notifications on the session bus. Every call is
// asynchronous and waits for nothing: with no notification server a call fails quietly. Each
// notification replaces the previous one, so they do not pile up.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // Connects to the session bus, once and aside: a notice that comes before the connection is
    // there waits for it. The caller has made sure that a bus is announced (sessionBusAnnounced);
    // without one no notifier is made.
    explicit DesktopNotifier(QObject* parent = nullptr);

    void notify(const DesktopNotice& notice);

signals:
    // The user chose the notification's default action (where the server offers actions).
    void activated();

private slots:
    // Bound by name: Qt D-Bus connects bus signals only to slots named in text.
    void actionInvoked(uint id, const QString& actionKey);

private:
    void connected(const QDBusConnection& bus);
    void capabilitiesAnswered(QDBusPendingCallWatcher* watcher);
    void send(const DesktopNotice& notice);
    void notifyAnswered(QDBusPendingCallWatcher* watcher);
    void sendNext();

    std::optional<QDBusConnection> m_bus;  // none while it connects, or where the bus refused
    bool m_waitingForBus = true;
    // Until the server has told its capabilities, markup is escaped as most servers render it.
    bool m_bodyMarkup = true;
    bool m_actions = false;
    uint m_lastId = 0;  // the server's number of the last notification; 0: none yet
    // Until the bus is connected, or the server has told the number of the one sent, a newer one
    // waits here (the latest only), so that it can replace it: a line back with a new address
    // gives two in a row.
    bool m_waitingForId = false;
    std::optional<DesktopNotice> m_next;
};
