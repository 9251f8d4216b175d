#pragma once

#include "core/Configuration.h"
#include "core/CycleOutcome.h"
#include "core/RetryBackoff.h"
#include "gui/MainWindowSeams.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopPresence;
class EventLogModel;
class QMenu;
class QThread;
class QTimer;
class QueryCycle;
class RouterThread;
class RouterThread;
class TfrmHilfe;

namespace Ui {
class TfrmMain;
}

// The main window: the event log, the start-up sequence and the settings. It starts the query
// cycle, which runs in a thread of its own, and shows what the cycle reports; no wait of a
// cycle holds the window.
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
    // Starts a query cycle; while one runs, a further start is ignored.
    void Timer1Timer();
    void spStartClick();
    // A cycle at once, because something may have changed the way out (the network, a wake-up).
    // The interval starts anew from it. While a cycle runs, one more follows once it ends, since
    // the running one may have used the old way out.
    void requestEarlyCycle();
    // The machine's network has changed: the LAN's router, where one is asked, is looked for anew.
    void findRouterAgain();
    void spHilfeClick();
    void AppHelpHandler();
    void lstLogDblClick();
    void lstLogMouseDown(const QPoint& position);
    void popPopup();
    void mnZ1Click();
    void mnZAClick();
    void AppExceptionHandler(const QString& message);

    bool cycleRunning() const;
    // What the last query cycle left behind, as it reported it when it ended.
    const CycleOutcome& lastCycle() const;
    // Ends the query cycle's thread at the end of the program: the cycle stops, the last change's
    // connections end, and the thread is waited for a moment. False when it still runs, held by a
    // wait that nothing can cut short (a database connection still opening): the process must
    // then leave without its clean-up, which would run beside that thread. The destructor calls
    // it when nobody did; a second call only reports.
    bool endCycleThread();
    // The same for the router's thread, where one is asked; true where none is.
    bool endRouterThread();

    // The INI file, worked out when the window is made.
    QString sIniFile;
    // The settings, filled by the start-up sequence; each cycle gets a copy.
    Configuration config;

    QTimer* Timer1 = nullptr;
    // Created at the first help request; closing it only hides it. A top-level window of its own,
    // deleted by this window when it closes or is destroyed.
    QPointer<TfrmHilfe> frmHilfe;

    void setVisible(bool visible) override;

signals:
    // A query cycle has ended and everything it reported is shown.
    void cycleEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void showQueryTexts();
    void showLastAnswer();
    void startCycleThread();
    void cycleFinished(const CycleOutcome& outcome);
    void startCycleNow();
    void planNextCycle(const CycleOutcome& outcome);
    void startRouter();

    // Runs an entry handler; whatever it lets escape goes to AppExceptionHandler.
    void guarded(const std::function<void()>& handler);
    std::function<void()> guardedSlot(void (TfrmMain::*handler)());

    std::unique_ptr<Ui::TfrmMain> ui;
    MainWindowSeams m_seams;
    EventLogModel* m_log = nullptr;
    // The cycle lives in m_cycleThread and is deleted there when the thread ends. Both are null
    // once endCycleThread() has run; a thread it left behind is never deleted.
    QThread* m_cycleThread = nullptr;
    QueryCycle* m_cycle = nullptr;
    bool m_cycleThreadEnded = false;  // once endCycleThread() has run
    bool m_cycleRunning = false;
    CycleOutcome m_lastCycle;
    bool m_earlyCyclePending = false;
    // After a cycle without an answer, the next one comes before the interval is up.
    RetryBackoff m_retryBackoff;
    QTimer* m_retryTimer = nullptr;
    RouterThread* m_router = nullptr;  // none with Router=0 or IPVersion=6
    bool m_started = false;
    DesktopPresence* m_desktop = nullptr;  // where windows are drawn and a session bus is announced
    QMenu* pop = nullptr;
    // What the labels and the answer field show: the time of the last and of the next query, the
    // first line of the last accepted answer.
    QString m_lastTime = QStringLiteral(".....");
    QString m_nextTime = QStringLiteral(".....");
    QString m_lastDat;
};
