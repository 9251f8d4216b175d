#pragma once

#include "core/watch/AddressChange.h"
#include "core/address/AddressConfirmation.h"
#include "core/settings/Configuration.h"
#include "core/watch/CycleOutcome.h"
#include "core/watch/CycleSeams.h"
#include "core/router/RouterAddressQuestion.h"
#include "core/channels/DatabaseConnection.h"
#include "core/history/HistoryRecorder.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class DnsRecords;
class MqttClient;

// The query cycle and change handling, with the channels of a change. It lives in a thread of its
// own, so that no wait of a request, a broker or a database holds the watcher or the windows, and
// reports everything through its signals, which reach the watcher queued and in order.
//
// It owns what a cycle keeps between runs: the last answer, its first line, whether the last cycle
// got one, and the database connection and MQTT client of the last change, which live until the
// next cycle starts. Both are made in this object's thread, which drives them; so is the history
// file's connection, opened by the first cycle that records and closed by release().
class QueryCycle : public QObject {
    Q_OBJECT

public:
    explicit QueryCycle(CycleSeams seams, QObject* parent = nullptr);
    ~QueryCycle() override;

    // One cycle with these settings: asks the URLs in order, reports the answer and hands a change
    // on. Ends with finished(), also when an error that nobody expected left it early.
    // router: asks the LAN's router for its WAN address, a further opinion on a change; empty
    // where none is asked.
    void run(const Configuration& settings, const RouterAddressQuestion& router);

    // Ends the MQTT client and the database connection of the last change, and writes what the
    // history held back. Runs in this object's thread, as the last thing before the thread ends.
    void release();

    // Any thread, for the end of the program: no further step of a change begins, and the waits
    // that can be cut short give up at once (requests, name lookups, a database statement). A
    // database connection that is still opening waits inside its client library until its own
    // time-out; whoever ends the program must not wait for that.
    void stop();

signals:
    void logEntry(const QString& text);
    // Once the pages have been asked, before change handling: the moment of this query and the
    // first line of an accepted answer, if there was one. One signal, as each one crosses to the
    // watcher's thread on its own.
    void queried(const QDateTime& queriedAt, const std::optional<QString>& firstLine);
    void finished(const CycleOutcome& outcome);
    // For the desktop: the first line that change handling handed on, with the one before it
    // (empty for the first answer after the start); the line lost; the line back with an answer.
    void addressHandedOn(const QString& previousFirstLine, const QString& firstLine);
    void connectionLost();
    void connectionBack(const QString& firstLine);
    // An error that no step expected; the rest of what raised it was skipped.
    void uncaughtError(const QString& message);
    // A DNS record has begun to fail: once, not for every retry.
    void dnsRecordFailed(const QString& name, const QString& reason);

private:
    // One step of a change. Of what may differ from change to change it reads the settings and the
    // change it is given, never what the cycle keeps (sAnswer, sFirstLine); besides, it reads the
    // seams, and the database and MQTT steps keep their connection (DB, mqttClient) for the next
    // cycle to end.
    using ChangeStep = void (QueryCycle::*)(const Configuration& settings, const AddressChange& change);

    // What the MQTT publish of a change sends once the broker has acknowledged the connection.
    struct MqttPublication {
        QString topic;
        QString discoveryPrefix;  // empty: no Home Assistant discovery
        bool retain = false;
        QString answer;
    };

    void AddLog(const QString& text);
    void HandleChange(const Configuration& settings, const QStringList& lines, const QString& firstLine,
                      const QString& stamp, const QString& address);
    void runSteps(const QList<ChangeStep>& steps, const Configuration& settings, const AddressChange& change);
    CycleOutcome withKeptState(CycleOutcome outcome) const;
    QDateTime recordHistory(const Configuration& settings, const HistoryCycle& cycle);
    void releaseMqttClient();

    void MqttSend(const Configuration& settings, const AddressChange& change);
    void MqttConnAck(MqttClient& client, const MqttPublication& publication);
    void TelegramSend(const Configuration& settings, const AddressChange& change);
    void DBConnect(const Configuration& settings, const AddressChange& change);
    void DBAfterConnect(const Configuration& settings, const AddressChange& change);
    void RunCommand(const Configuration& settings, const AddressChange& change);
    void appendToDailyLog(const Configuration& settings, const AddressChange& change);
    void followInDns(const Configuration& settings, const AddressChange& change);

    CycleSeams m_seams;
    AddressConfirmation m_confirmation;  // what stands between cycles: the answer handed on, pages that erred
    QString sFirstLine;
    QString sAnswer;
    QString m_dnsAddress;  // the address the DNS records were last told to hold
    bool bOnline = true;
    DatabaseConnection DB;
    MqttClient* mqttClient = nullptr;
    std::atomic<bool> m_stop = false;
    DnsRecords* m_dns;
    std::unique_ptr<HistoryRecorder> m_history;  // made with the first cycle that records
    // How long the last cycle's change handling took: time the watch worked, not a gap.
    std::chrono::milliseconds m_handlingTook{0};
};
