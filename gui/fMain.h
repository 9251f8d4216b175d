#pragma once

#include "gui/MainWindowSeams.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopPresence;
class EventLogModel;
class QMenu;
class TfrmHilfe;
class TfrmVerlauf;
class Watcher;

namespace Ui {
class TfrmMain;
}

// The main window: the event log and the start-up sequence. It reads the settings and hands them
// to its watcher, which decides when a query cycle runs; the window shows what the watcher
// reports and forwards the query button. No wait of a cycle holds the window.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    explicit TfrmMain(MainWindowSeams seams = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Appends one entry to the event log: the one way in which the program reports.
    void AddLog(const QString& text);

    void FormShow();
    // Runs the start-up sequence once: at the first show, or at once for a start hidden in the tray.
    void start();
    // The program's icon is in the desktop's tray.
    bool hasTray() const;
    void spStartClick();
    void spHilfeClick();
    void AppHelpHandler();
    void lstLogDblClick();
    void lstLogMouseDown(const QPoint& position);
    void popPopup();
    void mnZ1Click();
    void mnZAClick();
    // The history window, in front: Ctrl+H, the event log's menu and the tray's.
    void mnVerlaufClick();
    void AppExceptionHandler(const QString& message);

    Watcher& watcher();

    // The INI file, worked out when the window is made.
    QString sIniFile;
    // Created at the first help request; closing it only hides it. A top-level window of its own,
    // deleted by this window when it closes or is destroyed.
    QPointer<TfrmHilfe> frmHilfe;
    // Made at the first request, and kept like the help window.
    QPointer<TfrmVerlauf> frmVerlauf;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void showQueryTexts();
    void showLastAnswer();

    // Runs an entry handler; whatever it lets escape goes to AppExceptionHandler.
    void guarded(const std::function<void()>& handler);
    std::function<void()> guardedSlot(void (TfrmMain::*handler)());

    std::unique_ptr<Ui::TfrmMain> ui;
    MainWindowSeams m_seams;
    EventLogModel* m_log = nullptr;
    Watcher* m_watcher = nullptr;
    bool m_started = false;
    DesktopPresence* m_desktop = nullptr;  // where windows are drawn and a session bus is announced
    QMenu* pop = nullptr;
};
