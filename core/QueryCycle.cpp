#include "core/QueryCycle.h"

#include "core/AddressQuery.h"
#include "core/AnswerText.h"
#include "core/Configuration.h"
#include "core/DailyLog.h"
#include "core/DateTexts.h"
#include "core/channels/CommandRunner.h"
#include "core/channels/HomeAssistantDiscovery.h"
#include "core/channels/MqttClient.h"
#include "core/channels/SqlLiteral.h"
#include "core/channels/TelegramNotifier.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <stdexcept>

using namespace Qt::StringLiterals;

QueryCycle::QueryCycle(CycleSeams seams, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
{
}

QueryCycle::~QueryCycle()
{
    releaseMqttClient();
}

void QueryCycle::AddLog(const QString& text)
{
    emit logEntry(text);
}

void QueryCycle::run(const CycleSettings& settings)
{
    try {
        m_settings = settings;
        // The connections of the previous change end here, whether this cycle gets an answer or not.
        releaseMqttClient();
        DB.disconnect();

        HttpGetOptions options;
        options.tlsAvailable = m_seams.tls.available;
        options.caBundle = m_seams.caBundle;
        options.dataWaitLimit = m_seams.dataWaitLimit;
        options.attemptLimit = m_seams.attemptLimit;
        options.family = m_settings.ipVersion == 6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
        options.stop = &m_stop;
        AddressQueryResult result = queryAddress(m_settings.slUrls, options);
        // The program is ending: a query given up for that is no lost connection.
        if (m_stop) {
            emit finished();
            return;
        }

        const QDateTime now = m_seams.now();
        m_lastTime = queryStamp(now);
        emit queryTimesSet(m_lastTime, timeOfDay(now.addMSecs(m_settings.intervalMs)));

        if (result.answered) {
            dropTrailingBlankLine(result.lines);
            if (!result.lines.isEmpty()) {
                const QString firstLine = firstAnswerLine(result.lines);
                emit answerShown(firstLine);
                if (!bOnline)
                    emit connectionBack(firstLine);
                HandleChange(result.lines, firstLine);
            }
        } else if (bOnline) {
            AddLog(u"E: Keine Internetverbindung."_s);
            emit connectionLost();
        }
        bOnline = result.answered;
    } catch (const std::exception& error) {
        emit uncaughtError(QString::fromUtf8(error.what()));
    } catch (...) {
        emit uncaughtError(u"Unknown error"_s);
    }
    emit finished();
}

void QueryCycle::HandleChange(const QStringList& lines, const QString& firstLine)
{
    const QString answer = fullAnswer(lines);
    if (answer != sAnswer) {
        sAnswer = answer;
        AddLog(m_lastTime + u": "_s + sAnswer);
        runChannel(&QueryCycle::MqttSend);
        runChannel(&QueryCycle::TelegramSend);
        runChannel(&QueryCycle::DBConnect);
    }

    if (firstLine != sFirstLine) {
        emit addressHandedOn(sFirstLine, firstLine);
        sFirstLine = firstLine;
        runChannel(&QueryCycle::RunCommand);
        appendToDailyLog();
    }
}

// A channel that fails must not cost the change its other channels or its line in the daily log:
// its error is logged as the exception handler would, and change handling goes on.
void QueryCycle::runChannel(void (QueryCycle::*channel)())
{
    try {
        (this->*channel)();
    } catch (const std::exception& error) {
        AddLog(u"E: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::appendToDailyLog()
{
    try {
        appendDailyLogLine(dailyLogPath(m_seams.dailyLogFolder, m_seams.now().date()), m_lastTime + u": "_s + sFirstLine);
    } catch (const std::exception& error) {
        AddLog(u"Log: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::MqttSend()
{
    releaseMqttClient();
    if (!isMqttChannelOn(m_settings.sMqttHost, m_settings.iMqttPort, m_settings.sMqttTopic))
        return;

    MqttClient* client = new MqttClient(m_settings.sMqttHost, m_settings.iMqttPort, this);
    mqttClient = client;
    connect(client, &MqttClient::connectionAcknowledged, this, [this] {
        try {
            MqttConnAck();
        } catch (const std::exception& error) {
            emit uncaughtError(QString::fromUtf8(error.what()));
        }
    });
    // A broker that does not open the connection in time is given up silently.
    connect(client, &MqttClient::connectionFailed, this, [this, client] {
        if (mqttClient == client) {
            mqttClient = nullptr;
            client->deleteLater();
        }
    });
    try {
        client->setClientId(
            (m_seams.mqttClientId.isEmpty() ? QCoreApplication::applicationFilePath() : m_seams.mqttClientId).toUtf8());
        client->setCredentials(m_settings.sMqttUser.toUtf8(), m_settings.sMqttPassword.toUtf8());
        if (!client->connectToBroker())
            releaseMqttClient();
    } catch (const std::exception& error) {
        AddLog(u"MQTT: "_s + QString::fromUtf8(error.what()));
        releaseMqttClient();
    }
}

void QueryCycle::MqttConnAck()
{
    // With discovery, Home Assistant learns of the sensor first, and the state is retained: without
    // it the sensor would read "unknown" after every restart of Home Assistant until the next change.
    const bool discovery = !m_settings.sMqttDiscovery.isEmpty();
    if (discovery) {
        const QString hostName = QSysInfo::machineHostName();
        const QString objectId = discoveryObjectId(hostName, m_settings.sMqttTopic);
        mqttClient->publish(discoveryConfigTopic(m_settings.sMqttDiscovery, objectId),
                            discoveryConfig(objectId, m_settings.sMqttTopic, hostName, QStringLiteral(QUORIX_VERSION)),
                            MqttClient::Retain::Yes);
    }
    const bool retain = m_settings.bMqttRetain || discovery;
    mqttClient->publish(m_settings.sMqttTopic.toUtf8(), sAnswer.toUtf8(),
                        retain ? MqttClient::Retain::Yes : MqttClient::Retain::No);
    mqttClient->disconnectFromBroker();
}

void QueryCycle::releaseMqttClient()
{
    delete mqttClient;
    mqttClient = nullptr;
}

void QueryCycle::TelegramSend()
{
    TelegramTarget target;
    target.apiHost = m_seams.telegramApiHost;
    target.caBundle = m_seams.caBundle;
    target.dataWaitLimit = m_seams.dataWaitLimit;
    target.attemptLimit = m_seams.attemptLimit;
    target.stop = &m_stop;
    sendTelegramMessage(target, m_settings.sTelegramToken, m_settings.sTelegramChatId, sAnswer);
}

void QueryCycle::DBConnect()
{
    static_cast<DbConnectionSettings&>(DB) = m_settings.db;
    if (DB.protocol.isEmpty())
        return;
    // Every change gets a fresh connect, so the statement runs from the after-connect step each time.
    DB.disconnect();
    DB.timeLimit = m_seams.databaseTimeLimit;
    try {
        DB.connect([this] { DBAfterConnect(); });
    } catch (const std::exception& error) {
        AddLog(u"DB: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::DBAfterConnect()
{
    try {
        if (DB.execute(databaseStatement(m_settings.sExecSql, DB.protocol, sAnswer)) < 1)
            AddLog(u"DB: Befehl hat keinen Datensatz ge\u00E4ndert!"_s);
    } catch (const std::exception& error) {
        AddLog(u"DB: "_s + QString::fromUtf8(error.what()));
    }
}

void QueryCycle::RunCommand()
{
    runCommand(m_settings.sRunCmd, m_settings.sRunParam, sFirstLine);
}

void QueryCycle::release()
{
    releaseMqttClient();
    DB.disconnect();
}

void QueryCycle::stop()
{
    m_stop = true;
    // The statement of a change may be waiting for a lock or a slow server.
    DB.cancel();
}
