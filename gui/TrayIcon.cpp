/*
 * Shows the state of the watch as a tray icon with tooltip and menu, and turns clicks into signals
 * for the owner to act on. State comes in through show(), which sets look and tooltip and keeps
 * the address that the copy entry later puts on the clipboard. Copying and the autostart switch
 * are handled here; the other menu entries only emit.
 */
#include "gui/TrayIcon.h"

#include "core/watch/DateTexts.h"
#include "core/watch/WatchState.h"
#include "gui/AutostartEntry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
QIcon programIcon()
{
    QIcon icon;
    icon.addFile(u":/icons/quorix-48.png"_s);
    icon.addFile(u":/icons/quorix-128.png"_s);
    return icon;
}

// The program's icon greyed, as a disabled control: no connection at a glance.
QIcon offlineIcon(const QIcon& online)
{
    QIcon icon;
    // Each size is greyed from its own pixmap, so the offline icon offers the same two sizes as
    // the online one.
    for (const int size : {48, 128})
        icon.addPixmap(online.pixmap(size, QIcon::Disabled));
    return icon;
}
} // namespace

TrayIcon::TrayIcon(std::unique_ptr<AutostartEntry> autostart, QObject* parent)
    : QObject(parent)
    , m_autostart(std::move(autostart))
    , m_icon(new QSystemTrayIcon(this))
    , m_onlineIcon(programIcon())
    , m_offlineIcon(offlineIcon(m_onlineIcon))
{
    // The menu must exist before its pointer is handed to the icon; building it also reads
    // m_autostart for the first check.
    buildMenu();
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit toggleWindowRequested();
    });
    // Gives the icon a picture and a tooltip before it becomes visible.
    show(WatchState());
    m_icon->show();
}

// The icon goes before the menu it shows.
TrayIcon::~TrayIcon()
{
    // As a child object it would otherwise be deleted only in the QObject destructor, after m_menu
    // is already gone.
    delete m_icon;
}

void TrayIcon::buildMenu()
{
    m_menu = std::make_unique<QMenu>();
    connect(m_menu->addAction(u"Jetzt abfragen"_s), &QAction::triggered, this, &TrayIcon::queryRequested);
    connect(m_menu->addAction(u"Adresse kopieren"_s), &QAction::triggered, this, &TrayIcon::copyAddress);
    connect(m_menu->addAction(u"Fenster zeigen"_s), &QAction::triggered, this, &TrayIcon::showWindowRequested);
    connect(m_menu->addAction(u"Verlauf\u2026"_s), &QAction::triggered, this, &TrayIcon::historyRequested);
    m_menu->addSeparator();
    m_notifyAction = m_menu->addAction(u"Benachrichtigungen"_s);
    m_notifyAction->setCheckable(true);
    m_notifyAction->setChecked(true);
    // triggered comes from the user's click but not from setChecked(), so setNotificationsOn() can
    // set the check without sending notificationsSwitched back.
    connect(m_notifyAction, &QAction::triggered, this, &TrayIcon::notificationsSwitched);
    m_autostartAction = m_menu->addAction(u"Beim Anmelden starten"_s);
    m_autostartAction->setCheckable(true);
    m_autostartAction->setChecked(m_autostart->exists());
    connect(m_autostartAction, &QAction::triggered, this, &TrayIcon::switchAutostart);
    m_menu->addSeparator();
    connect(m_menu->addAction(u"Beenden"_s), &QAction::triggered, this, &TrayIcon::quitRequested);
}

void TrayIcon::setNotificationsOn(bool on)
{
    m_notifyAction->setChecked(on);
}

void TrayIcon::copyAddress()
{
    QGuiApplication::clipboard()->setText(m_address);
}

// The check shows what is on disk: a file that could not be written or removed keeps the old state.
void TrayIcon::switchAutostart(bool on)
{
    if (on)
        m_autostart->write();
    else
        m_autostart->remove();
    m_autostartAction->setChecked(m_autostart->exists());
}

void TrayIcon::show(const WatchState& state)
{
    m_address = state.firstLine;
    m_icon->setIcon(state.online ? m_onlineIcon : m_offlineIcon);
    const QString since = state.since.isValid() ? queryStamp(state.since) : QString();
    // One line per known fact: offline with an earlier answer and a query time gives three, the
    // outage, "Zuletzt:" and "Letzte Abfrage:"; online without either gives just "Noch keine
    // Antwort".
    QStringList lines;
    if (!state.online)
        lines << u"Keine Internetverbindung seit %1"_s.arg(since);
    if (!state.firstLine.isEmpty())
        lines << (state.online ? state.firstLine : u"Zuletzt: %1"_s.arg(state.firstLine));
    else if (state.online)
        lines << u"Noch keine Antwort"_s;
    if (state.lastQuery.isValid())
        lines << u"Letzte Abfrage: %1"_s.arg(queryStamp(state.lastQuery));
    if (state.online && !state.firstLine.isEmpty())
        lines << u"Seit: %1"_s.arg(since);
    m_icon->setToolTip(lines.join(u'\n'));
}
