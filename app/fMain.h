#pragma once

#include "app/channels/DatabaseConnection.h"
#include "app/MainWindowSeams.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class EventLogModel;
class MqttClient;
class TfrmHilfe;
class IniFile;
class QMenu;
class QTimer;

namespace Ui {
class TfrmMain;
}

// The main window: the event log, the start-up sequence, the query cycle and change handling.
// It owns every setting and live value of the program.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    explicit TfrmMain(MainWindowSeams seams = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Appends one entry to the event log: the one way in which the program reports.
    void AddLog(const QString& text);

    void FormShow();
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

    // The channels of a change, each reading what it needs from the window's state.
    void MqttSend();
    void MqttConnAck();
    void TelegramSend();
    void DBConnect();
    void DBAfterConnect();
    void RunCommand();

    // State, filled by the start-up sequence and the query cycle.
    QString sFirstLine;
    QString sAnswer;
    QString sIniFile;
    int iInterval = 0;
    QStringList slUrls;
    QString sTelegramToken;
    QString sTelegramChatId;
    QString sMqttHost;
    int iMqttPort = 0;
    QString sMqttTopic;
    QString sMqttUser;
    QString sMqttPassword;
    QString sRunCmd;
    QString sRunParam;
    QString sExecSql;
    bool bOnline = true;
    QStringList slProtocols;
    DatabaseConnection DB;
    MqttClient* mqttClient = nullptr;

    QTimer* Timer1 = nullptr;
    // Created at the first help request; closing it only hides it. A top-level window of its own,
    // deleted by this window when it closes or is destroyed.
    QPointer<TfrmHilfe> frmHilfe;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void showQueryTexts();
    void showLastAnswer();
    void readConfiguration();
    void readDatabaseSection(const IniFile& ini);
    void HandleChange(const QStringList& lines);
    void runChannel(void (TfrmMain::*channel)());
    void releaseMqttClient();
    void appendToDailyLog();

    // Runs an entry handler; whatever it lets escape goes to AppExceptionHandler.
    void guarded(const std::function<void()>& handler);
    std::function<void()> guardedSlot(void (TfrmMain::*handler)());

    std::unique_ptr<Ui::TfrmMain> ui;
    MainWindowSeams m_seams;
    EventLogModel* m_log = nullptr;
    QMenu* pop = nullptr;
    // What the labels and the answer field show: the time of the last and of the next query, the
    // first line of the last accepted answer.
    QString m_lastTime = QStringLiteral(".....");
    QString m_nextTime = QStringLiteral(".....");
    QString m_lastDat;
};
