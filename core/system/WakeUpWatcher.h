#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;

// Hears the machine wake from sleep: logind's PrepareForSleep(false) on the system bus, from
// logind alone. Where there is no system bus, or no logind on it, it hears nothing and says
// nothing. Made and used on the GUI thread, which never waits for the bus.
class WakeUpWatcher : public QObject {
    Q_OBJECT

public:
    explicit WakeUpWatcher(QObject* parent = nullptr);

    // Listens where a system bus is there: the connection is made aside, and the signal is heard
    // from then on. False, at no cost, where none is.
    bool start();

signals:
    void wokeUp();

private slots:
    // Qt D-Bus binds a bus signal to a slot by its signature only, so these are slots by name; the
    // message says who sent it.
    void prepareForSleep(bool goingToSleep, const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);

private:
    void listen(const QDBusConnection& bus);
    void ownerAnswered(QDBusPendingCallWatcher* call);

    // logind's connection on the bus; empty while none is known. Any other sender may not pass
    // for it.
    QString m_logind;
    bool m_ownerChanged = false;  // the bus told of a new owner since the start
};
