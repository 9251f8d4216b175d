#include "gui/DesktopPresence.h"

#include "core/system/DesktopNotifier.h"
#include "core/watch/Watcher.h"
#include "gui/AutostartEntry.h"
#include "gui/TrayIcon.h"
#include "gui/fMain.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

DesktopPresence::DesktopPresence(TfrmMain& window, const Watcher& watcher, const QString& configFile)
    : QObject(&window)
    , m_window(window)
    , m_watcher(watcher)
    , m_notifier(new DesktopNotifier(this))
{
    connect(&watcher, &Watcher::queried, this, &DesktopPresence::showState);
    connect(&watcher, &Watcher::cycleEnded, this, &DesktopPresence::showState);
    connect(&watcher, &Watcher::addressHandedOn, this, &DesktopPresence::addressHandedOn);
    connect(&watcher, &Watcher::connectionLost, this, &DesktopPresence::connectionLost);
    connect(&watcher, &Watcher::connectionBack, this, &DesktopPresence::connectionBack);
    connect(&watcher, &Watcher::dnsRecordFailed, this, &DesktopPresence::dnsRecordFailed);
    connect(m_notifier, &DesktopNotifier::activated, this, &DesktopPresence::showWindow);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        makeTray(configFile);
}

void DesktopPresence::makeTray(const QString& configFile)
{
    QStringList arguments{u"--tray"_s};
    if (!configFile.isEmpty())
        arguments << u"--config"_s << QFileInfo(configFile).absoluteFilePath();
    m_tray = new TrayIcon(std::make_unique<AutostartEntry>(AutostartEntry::configHomeFromEnvironment(),
                                                           QCoreApplication::applicationFilePath(), arguments),
                          this);
    connect(m_tray, &TrayIcon::toggleWindowRequested, this, &DesktopPresence::toggleWindow);
    connect(m_tray, &TrayIcon::showWindowRequested, this, &DesktopPresence::showWindow);
    connect(m_tray, &TrayIcon::historyRequested, &m_window, &TfrmMain::mnVerlaufClick);
    // The same rules as the query button: the interval starts anew, a running cycle is not doubled.
    connect(m_tray, &TrayIcon::queryRequested, &m_window, &TfrmMain::spStartClick);
    connect(m_tray, &TrayIcon::notificationsSwitched, this, [this](bool on) { m_notificationsSwitched = on; });
    connect(m_tray, &TrayIcon::quitRequested, &m_window, &QWidget::close);

    // Hidden in the tray, the main window is no window that Qt counts: a window that closes then
    // (the help window only hides itself, but a dialog would not) would count as the last one and
    // end the program. Only closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window.installEventFilter(this);
}

bool DesktopPresence::hasTray() const
{
    return m_tray != nullptr;
}

bool DesktopPresence::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::WindowStateChange && m_window.isMinimized()) {
            // Hiding within the change itself would leave the window manager's state behind.
            QTimer::singleShot(0, &m_window, &QWidget::hide);
        } else if (event->type() == QEvent::Close) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopPresence::toggleWindow()
{
    if (m_window.isVisible() && m_window.isActiveWindow())
        m_window.hide();
    else
        showWindow();
}

void DesktopPresence::showState()
{
    if (!m_tray)
        return;
    m_tray->show(m_watcher.state());
    // The start-up sequence has read [Prog] Notify by the first query.
    m_tray->setNotificationsOn(notificationsOn());
}

bool DesktopPresence::notificationsOn() const
{
    return m_notificationsSwitched.value_or(m_watcher.settings().bNotify);
}

void DesktopPresence::addressHandedOn(const QString& previousAddress, const QString& address,
                                      std::chrono::seconds previousHeld)
{
    // The first answer after the start is no change.
    if (!previousAddress.isEmpty() && notificationsOn())
        m_notifier->notify(addressChangedNotice(previousAddress, address, previousHeld));
}

void DesktopPresence::connectionLost()
{
    showState();
    if (notificationsOn())
        m_notifier->notify(connectionLostNotice(m_watcher.state().firstLine));
}

void DesktopPresence::connectionBack(const QString& address, std::chrono::seconds gone)
{
    if (notificationsOn())
        m_notifier->notify(connectionBackNotice(address, gone));
}

void DesktopPresence::dnsRecordFailed(const QString& name, const QString& reason)
{
    if (notificationsOn())
        m_notifier->notify(dnsRecordFailedNotice(name, reason));
}

void DesktopPresence::showWindow()
{
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}
