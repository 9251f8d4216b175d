#pragma once

#include "core/DbConnectionSettings.h"
#include "gui/MainWindowSeams.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopPresence;
class EventLogModel;
class IniFile;
class QMenu;
class QThread;
class QTimer;
class QueryCycle;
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
    void spHilfeClick();
    void AppHelpHandler();
    void lstLogDblClick();
    void lstLogMouseDown(const QPoint& position);
    void popPopup();
    void mnZ1Click();
    void mnZAClick();
    void AppExceptionHandler(const QString& message);

    bool cycleRunning() const;
    // What the cycle keeps between runs: the last answer, its first line, whether it was online,
    // the database connection and MQTT client of the last change. Read it while no cycle runs.
    const QueryCycle& cycle() const;

    // The settings, filled by the start-up sequence; each cycle gets a copy.
    QString sIniFile;
    int iInterval = 0;
    int iIpVersion = 4;  // the address family watched: 4 or 6
    QStringList slUrls;
    QString sTelegramToken;
    QString sTelegramChatId;
    QString sMqttHost;
    int iMqttPort = 0;
    QString sMqttTopic;
    QString sMqttUser;
    QString sMqttPassword;
    bool bMqttRetain = false;
    QString sMqttDiscovery;  // Home Assistant's discovery prefix; empty: no discovery
    QString sRunCmd;
    QString sRunParam;
    QString sExecSql;
    bool bNotify = true;  // desktop notifications; the tray menu may switch them off until the next start
    QStringList slProtocols;
    DbConnectionSettings DB;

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
    void readConfiguration();
    void readDatabaseSection(const IniFile& ini);
    void startCycleThread();
    void stopCycleThread();
    void cycleFinished();

    // Runs an entry handler; whatever it lets escape goes to AppExceptionHandler.
    void guarded(const std::function<void()>& handler);
    std::function<void()> guardedSlot(void (TfrmMain::*handler)());

    std::unique_ptr<Ui::TfrmMain> ui;
    MainWindowSeams m_seams;
    EventLogModel* m_log = nullptr;
    // The cycle lives in m_cycleThread and is deleted there when the thread ends.
    QThread* m_cycleThread = nullptr;
    QueryCycle* m_cycle = nullptr;
    bool m_cycleRunning = false;
    bool m_started = false;
    DesktopPresence* m_desktop = nullptr;  // where windows are drawn and a session bus is announced
    QMenu* pop = nullptr;
    // What the labels and the answer field show: the time of the last and of the next query, the
    // first line of the last accepted answer.
    QString m_lastTime = QStringLiteral(".....");
    QString m_nextTime = QStringLiteral(".....");
    QString m_lastDat;
};
