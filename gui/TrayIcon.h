#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class AutostartEntry;
class QAction;
class QMenu;
class QSystemTrayIcon;
struct WatchState;

// The program's icon in the desktop's tray (StatusNotifierItem or XEmbed, as Qt finds it): its
// look tells online from no connection, its tooltip the address, the time of the last query and
// since when the address holds, and its German menu the user's requests.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(std::unique_ptr<AutostartEntry> autostart, QObject* parent);
    ~TrayIcon() override;

    // The look, the tooltip and the address to copy follow how the watch stands.
    void show(const WatchState& state);
    // The state of "Benachrichtigungen" in the menu.
    void setNotificationsOn(bool on);

signals:
    void toggleWindowRequested();  // a left click
    void queryRequested();
    void showWindowRequested();
    void historyRequested();
    void notificationsSwitched(bool on);
    void quitRequested();

private:
    void buildMenu();
    void copyAddress();
    void switchAutostart(bool on);

    std::unique_ptr<AutostartEntry> m_autostart;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;  // a menu has no parent object but a widget
    QAction* m_autostartAction = nullptr;
    QAction* m_notifyAction = nullptr;
    QIcon m_onlineIcon;
    QIcon m_offlineIcon;
    QString m_address;  // the first line of the last accepted answer
};
