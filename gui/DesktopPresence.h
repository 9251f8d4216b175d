#pragma once

#include <QObject>
#include <QString>

#include <optional>

class DesktopNotifier;
class QueryCycle;
class TfrmMain;
class TrayIcon;

// The main window's ways onto the desktop besides the event log: a notification when change
// handling hands on a new address, when the line is lost and when it comes back; and, where the
// desktop has a tray, the icon there, into which the minimised window hides. Made only where
// windows are drawn and a session bus is announced.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    // configFile: this start's --config file, empty without one; the autostart entry repeats it.
    DesktopPresence(TfrmMain& window, const QueryCycle& cycle, const QString& configFile);

    bool hasTray() const;
    // Shows the main window in front, from wherever it was: hidden, minimised or behind others.
    void showWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeTray(const QString& configFile);
    void toggleWindow();
    void queried(const QString& lastTime, const QString& nextTime, const std::optional<QString>& firstLine);
    void addressHandedOn(const QString& previousAddress, const QString& address);
    void connectionLost();
    void connectionBack(const QString& address);

    TfrmMain& m_window;
    DesktopNotifier* m_notifier = nullptr;
    TrayIcon* m_tray = nullptr;
    QString m_address;  // the first line of the last accepted answer
};
