#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class DesktopNotifier;
class TfrmMain;
class TrayIcon;
class Watcher;

// The main window's ways onto the desktop besides the event log: a notification when change
// handling hands on a new address, when the line is lost and when it comes back, and when a DNS
// record begins to fail; and, where the desktop has a tray, the icon there, into which the
// minimised window hides. Made only where windows are drawn and a session bus is announced.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    // configFile: this start's --config file, empty without one; the autostart entry repeats it.
    DesktopPresence(TfrmMain& window, const Watcher& watcher, const QString& configFile);

    bool hasTray() const;
    // Shows the main window in front, from wherever it was: hidden, minimised or behind others.
    void showWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeTray(const QString& configFile);
    void toggleWindow();
    void showState();
    // [Prog] Notify, unless the tray's menu has switched the notifications since the start.
    bool notificationsOn() const;
    void addressHandedOn(const QString& previousAddress, const QString& address, std::chrono::seconds previousHeld);
    void connectionLost();
    void connectionBack(const QString& address, std::chrono::seconds gone);
    void dnsRecordFailed(const QString& name, const QString& reason);

    TfrmMain& m_window;
    const Watcher& m_watcher;
    DesktopNotifier* m_notifier = nullptr;
    TrayIcon* m_tray = nullptr;
    std::optional<bool> m_notificationsSwitched;  // by the tray's menu, until the next start
};
