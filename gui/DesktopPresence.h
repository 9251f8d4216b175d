#pragma once

#include <QObject>
#include <QString>

class DesktopNotifier;
class QueryCycle;
class TfrmMain;

// The main window's ways onto the desktop besides the event log: a notification when change
// handling hands on a new address, when the line is lost and when it comes back. Made only where
// windows are drawn and a session bus is announced.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    DesktopPresence(TfrmMain& window, const QueryCycle& cycle);

    // Shows the main window in front, from wherever it was: hidden, minimised or behind others.
    void showWindow();

private:
    void addressHandedOn(const QString& previousAddress, const QString& address);
    void connectionLost();
    void connectionBack(const QString& address);
    bool notificationsOn() const;

    TfrmMain& m_window;
    DesktopNotifier* m_notifier = nullptr;
    QString m_address;  // the first line of the last accepted answer
};
