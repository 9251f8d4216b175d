#pragma once

#include "core/CycleSettings.h"
#include "core/channels/DatabaseConnection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class MqttClient;

// The query cycle and change handling, with the channels of a change. It touches no widget: it
// lives in a thread of its own, so that no wait of a request, a broker or a database holds the
// windows, and reports everything through its signals, which reach the window queued and in order.
//
// It owns what a cycle keeps between runs: the last answer, its first line, whether the last cycle
// got one, and the database connection and MQTT client of the last change, which live until the
// next cycle starts. Both are made in this object's thread, which drives them.
class QueryCycle : public QObject {
    Q_OBJECT

public:
    explicit QueryCycle(CycleSeams seams, QObject* parent = nullptr);
    ~QueryCycle() override;

    // One cycle: asks the URLs in order, shows the answer and hands a change on. Ends with
    // finished(), also when an error that nobody expected left it early.
    void run(const CycleSettings& settings);

    // Ends the MQTT client and the database connection of the last change. Runs in this object's
    // thread, as the last thing before the thread ends.
    void release();

    // Any thread: every wait of a running cycle gives up at once, and no further one begins.
    void stop();

    QString sFirstLine;
    QString sAnswer;
    bool bOnline = true;
    DatabaseConnection DB;
    MqttClient* mqttClient = nullptr;

signals:
    void logEntry(const QString& text);
    // The date and time of this query and the time of the next one.
    void queryTimesSet(const QString& lastTime, const QString& nextTime);
    // The first line of an accepted answer.
    void answerShown(const QString& firstLine);
    void finished();
    // For the desktop: the first line that change handling handed on, with the one before it
    // (empty for the first answer after the start); the line lost; the line back with an answer.
    void addressHandedOn(const QString& previousFirstLine, const QString& firstLine);
    void connectionLost();
    void connectionBack(const QString& firstLine);
    // An error that no step expected; the rest of what raised it was skipped.
    void uncaughtError(const QString& message);

private:
    void AddLog(const QString& text);
    void HandleChange(const QStringList& lines, const QString& firstLine);
    void runChannel(void (QueryCycle::*channel)());
    void appendToDailyLog();
    void releaseMqttClient();

    void MqttSend();
    void MqttConnAck();
    void TelegramSend();
    void DBConnect();
    void DBAfterConnect();
    void RunCommand();

    CycleSeams m_seams;
    CycleSettings m_settings;  // of the running cycle; the MQTT publish after it reads them too
    QString m_lastTime;        // stamps the lines of a change
    std::atomic<bool> m_stop = false;
};
