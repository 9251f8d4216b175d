#include "core/watch/QueryCycle.h"

#include "core/address/AddressQuery.h"
#include "core/address/AnswerText.h"
#include "core/channels/DailyLog.h"
#include "core/watch/DateTexts.h"
#include "core/system/TerminationRequest.h"
#include "core/channels/CommandRunner.h"
#include "core/channels/HomeAssistantDiscovery.h"
#include "core/channels/MqttClient.h"
#include "core/channels/SqlLiteral.h"
#include "core/channels/TelegramNotifier.h"
#include "core/dns/DnsRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>

#include <stdexcept>

using namespace Qt::StringLiterals;

QueryCycle::QueryCycle(CycleSeams seams, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
{
    DnsRecordsSeams dnsSeams;
    dnsSeams.stateFolder = m_seams.dailyLogFolder;
    dnsSeams.tlsAvailable = m_seams.tls.available;
    dnsSeams.caBundle = m_seams.caBundle;
    dnsSeams.now = m_seams.now;
    dnsSeams.recordLimit = m_seams.dnsRecordLimit;
    dnsSeams.firstRetryWait = m_seams.dnsFirstRetryWait;
    m_dns = new DnsRecords(std::move(dnsSeams), &m_stop, this);
    connect(m_dns, &DnsRecords::logEntry, this, &QueryCycle::logEntry);
    connect(m_dns, &DnsRecords::failed, this, &QueryCycle::dnsRecordFailed);
}

QueryCycle::~QueryCycle()
{
    releaseMqttClient();
}

void QueryCycle::AddLog(const QString& text)
{
    emit logEntry(text);
}

void QueryCycle::run(const Configuration& settings, const RouterAddressQuestion& router)
{
    CycleOutcome outcome;
    QElapsedTimer running;
    running.start();
    std::optional<std::chrono::milliseconds> queryTook;
    std::optional<HistoryCycle> historyCycle;
    try {
        // The connections of the previous change end here, whether this cycle gets an answer or not.
        releaseMqttClient();
        DB.disconnect();

        HttpGetOptions options;
        options.tlsAvailable = m_seams.tls.available;
        options.caBundle = m_seams.caBundle;
        options.dataWaitLimit = m_seams.dataWaitLimit;
        options.attemptLimit = m_seams.attemptLimit;
        options.family = settings.iIpVersion == 6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
        options.stop = &m_stop;
        // Query, confirm a changed address with further pages, then hand on what stands.
        const QStringList urls = m_confirmation.askingOrder(settings.slUrls);
        AddressQueryResult result = queryAddress(urls, options);
        if (settings.bConfirm)
            result = m_confirmation.confirm(std::move(result), urls, options, [this](const QString& line) { AddLog(line); },
                                            router);
        // The program is ending: a query given up for that is no lost connection.
        if (m_stop) {
            emit finished(withKeptState(outcome));
            return;
        }

        const QDateTime now = m_seams.now();
        queryTook = std::chrono::milliseconds(running.elapsed());
        outcome.queriedAt = now;
        outcome.answered = result.answered;
        outcome.disputed = result.disputed;
        const QString stamp = queryStamp(now);
        if (result.answered)
            dropTrailingBlankLine(result.lines);
        std::optional<QString> firstLine;
        if (!result.lines.isEmpty())
            firstLine = firstAnswerLine(result.lines);
        const QString address = leadingAddress(result.lines, settings.iIpVersion);
        historyCycle = HistoryCycle{now, result.answered, result.disputed, address, m_handlingTook + *queryTook};
        emit queried(now, firstLine);

        if (firstLine) {
            if (!bOnline)
                emit connectionBack(*firstLine);
            HandleChange(settings, result.lines, *firstLine, stamp, address);
        } else if (!result.answered && bOnline) {
            AddLog(u"E: Keine Internetverbindung."_s);
            emit connectionLost();
        }
        bOnline = result.answered;
    } catch (const std::exception& error) {
        emit uncaughtError(QString::fromUtf8(error.what()));
    } catch (...) {
        emit uncaughtError(u"Unknown error"_s);
    }
    // The history is written once the change has gone out: no channel waits for it.
    if (historyCycle && settings.bHistory)
        outcome.heldSince = recordHistory(settings, *historyCycle);
    if (queryTook)
        m_handlingTook = std::chrono::milliseconds(running.elapsed()) - *queryTook;
    emit finished(withKeptState(outcome));
}

// A fault of the history costs its one line in the event log, never the cycle.
QDateTime QueryCycle::recordHistory(const Configuration& settings, const HistoryCycle& cycle)
{
    try {
        if (!m_history) {
            m_history = std::make_unique<HistoryRecorder>(m_seams.dailyLogFolder,
                                                          HistoryWatcher{m_seams.iniFile, settings.iIpVersion},
                                                          [this](const QString& line) { AddLog(line); });
        }
        return m_history->record(cycle, queryInterval(settings));
    } catch (const std::exception& error) {
        AddLog(u"E: Verlauf: "_s + QString::fromUtf8(error.what()));
        return {};
    }
}

// What the cycle keeps for the next one, as the window may read it.
CycleOutcome QueryCycle::withKeptState(CycleOutcome outcome) const
{
    outcome.bOnline = bOnline;
    outcome.sAnswer = sAnswer;
    outcome.databaseOpen = DB.isConnected();
    outcome.mqttClientKept = mqttClient != nullptr;
    return outcome;
}

// The channels of a changed answer, then, for a changed first line, the command and the daily
// log, in this order.
void QueryCycle::HandleChange(const Configuration& settings, const QStringList& lines, const QString& firstLine,
                              const QString& stamp, const QString& address)
{
    const AddressChange change{fullAnswer(lines), firstLine, stamp, address};
    QList<ChangeStep> steps;
    if (change.answer != sAnswer) {
        sAnswer = change.answer;
        AddLog(stamp + u": "_s + sAnswer);
        steps << &QueryCycle::MqttSend << &QueryCycle::TelegramSend << &QueryCycle::DBConnect;
    }
    if (change.firstLine != sFirstLine) {
        emit addressHandedOn(sFirstLine, change.firstLine);
        sFirstLine = change.firstLine;
        steps << &QueryCycle::RunCommand << &QueryCycle::appendToDailyLog;
    }
    // The DNS records follow the address alone: further lines of the answer never go into DNS.
    // Last, as each record may take seconds.
    if (!change.address.isEmpty() && change.address != m_dnsAddress) {
        m_dnsAddress = change.address;
        steps << &QueryCycle::followInDns;
    }
    runSteps(steps, settings, change);
}

// A step that fails must not cost the change its other steps or its line in the daily log: its
// error is logged as the exception handler would, and change handling goes on. Once the program is
// ending, no further step starts: no connection, command or daily log line after the stop, nor
// after a termination signal that the window has not read yet.
void QueryCycle::runSteps(const QList<ChangeStep>& steps, const Configuration& settings, const AddressChange& change)
{
    for (const ChangeStep step : steps) {
        if (m_stop || terminationRequested)
            return;
        try {
            (this->*step)(settings, change);
        } catch (const std::exception& error) {
            AddLog(u"E: "_s + QString::fromUtf8(error.what()));
        }
    }
}

void QueryCycle::appendToDailyLog(const Configuration&, const AddressChange& change)
{
    try {
        appendDailyLogLine(dailyLogPath(m_seams.dailyLogFolder, m_seams.now().date()),
                           change.stamp + u": "_s + change.firstLine);
    } catch (const std::exception& error) {
        AddLog(u"Log: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::followInDns(const Configuration& settings, const AddressChange& change)
{
    m_dns->follow(settings.dnsRecords, settings.iIpVersion, change.address);
}

void QueryCycle::MqttSend(const Configuration& settings, const AddressChange& change)
{
    releaseMqttClient();
    if (!isMqttChannelOn(settings.sMqttHost, settings.iMqttPort, settings.sMqttTopic))
        return;

    MqttClient* client = new MqttClient(settings.sMqttHost, settings.iMqttPort, this);
    mqttClient = client;
    const MqttPublication publication{settings.sMqttTopic, settings.sMqttDiscovery, settings.bMqttRetain, change.answer};
    connect(client, &MqttClient::connectionAcknowledged, this, [this, client, publication] {
        try {
            MqttConnAck(*client, publication);
        } catch (const std::exception& error) {
            emit uncaughtError(QString::fromUtf8(error.what()));
        }
    });
    const auto giveUp = [this, client] {
        if (mqttClient == client) {
            mqttClient = nullptr;
            client->deleteLater();
        }
    };
    // A broker that does not open the connection in time is given up silently; one that opens it
    // but fails the TLS handshake or its checks is worth a line, as it will not mend by itself.
    // Nothing was sent either way, and the next change tries again.
    connect(client, &MqttClient::connectionFailed, this, giveUp);
    connect(client, &MqttClient::tlsFailed, this, [this, giveUp](const QString& reason) {
        AddLog(u"MQTT: TLS-Fehler: "_s + reason);
        giveUp();
    });
    try {
        client->setClientId(
            (m_seams.mqttClientId.isEmpty() ? QCoreApplication::applicationFilePath() : m_seams.mqttClientId).toUtf8());
        client->setCredentials(settings.sMqttUser.toUtf8(), settings.sMqttPassword.toUtf8());
        client->setProtocol(settings.bMqttV311 ? MqttClient::Protocol::Mqtt311 : MqttClient::Protocol::Mqtt31);
        if (settings.bMqttTls)
            client->setTls(settings.mqttTlsFiles);
        if (!client->connectToBroker(&m_stop))
            releaseMqttClient();
    } catch (const std::exception& error) {
        AddLog(u"MQTT: "_s + QString::fromUtf8(error.what()));
        releaseMqttClient();
    }
}

void QueryCycle::MqttConnAck(MqttClient& client, const MqttPublication& publication)
{
    // With discovery, Home Assistant learns of the sensor first, and the state is retained: without
    // it the sensor would read "unknown" after every restart of Home Assistant until the next change.
    const bool discovery = !publication.discoveryPrefix.isEmpty();
    if (discovery) {
        const QString hostName = QSysInfo::machineHostName();
        const QString objectId = discoveryObjectId(hostName, publication.topic);
        client.publish(discoveryConfigTopic(publication.discoveryPrefix, objectId),
                       discoveryConfig(objectId, publication.topic, hostName, QStringLiteral(QUORIX_VERSION)),
                       MqttClient::Retain::Yes);
    }
    const bool retain = publication.retain || discovery;
    client.publish(publication.topic.toUtf8(), publication.answer.toUtf8(),
                   retain ? MqttClient::Retain::Yes : MqttClient::Retain::No);
    client.disconnectFromBroker();
}

void QueryCycle::releaseMqttClient()
{
    delete mqttClient;
    mqttClient = nullptr;
}

void QueryCycle::TelegramSend(const Configuration& settings, const AddressChange& change)
{
    TelegramTarget target;
    target.apiHost = m_seams.telegramApiHost;
    target.caBundle = m_seams.caBundle;
    target.dataWaitLimit = m_seams.dataWaitLimit;
    target.attemptLimit = m_seams.attemptLimit;
    target.stop = &m_stop;
    sendTelegramMessage(target, settings.sTelegramToken, settings.sTelegramChatId, change.answer);
}

void QueryCycle::DBConnect(const Configuration& settings, const AddressChange& change)
{
    static_cast<DbConnectionSettings&>(DB) = settings.DB;
    if (DB.protocol.isEmpty())
        return;
    // Every change gets a fresh connect, so the statement runs from the after-connect step each time.
    DB.disconnect();
    DB.timeLimit = m_seams.databaseTimeLimit;
    try {
        DB.connect([&] { DBAfterConnect(settings, change); });
    } catch (const std::exception& error) {
        AddLog(u"DB: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::DBAfterConnect(const Configuration& settings, const AddressChange& change)
{
    try {
        if (DB.execute(databaseStatement(settings.sExecSql, DB.protocol, change.answer)) < 1)
            AddLog(u"DB: Befehl hat keinen Datensatz ge\u00E4ndert!"_s);
    } catch (const std::exception& error) {
        AddLog(u"DB: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::RunCommand(const Configuration& settings, const AddressChange& change)
{
    runCommand(settings.sRunCmd, settings.sRunParam, change.firstLine);
}

void QueryCycle::release()
{
    releaseMqttClient();
    DB.disconnect();
    if (m_history)
        m_history->finish();
}

void QueryCycle::stop()
{
    m_stop = true;
    // The statement of a change may be waiting for a lock or a slow server, or about to begin.
    DB.cancelAll();
}
