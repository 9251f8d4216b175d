#pragma once

#include "core/DbConnectionSettings.h"
#include "core/HttpTransfer.h"
#include "core/TlsProbe.h"
#include "core/router/RouterAddressQuestion.h"
#include "core/channels/DatabaseConnection.h"
#include "core/channels/TelegramNotifier.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What the query cycle reads from the configuration. The window hands a copy to every cycle, so
// the cycle never shares a setting with the window while it runs.
struct CycleSettings {
    QStringList slUrls;
    int ipVersion = 4;  // every request of the query over this address family only
    RouterAddressQuestion routerAddress;  // empty: no router asked
    bool bConfirm = true;  // a changed address goes out only once a second page confirms it
    QString sRunCmd;
    QString sRunParam;
    QString sMqttHost;
    int iMqttPort = 0;
    QString sMqttTopic;
    QString sMqttUser;
    QString sMqttPassword;
    bool bMqttRetain = false;
    QString sMqttDiscovery;  // Home Assistant's discovery prefix; empty: no discovery
    QString sTelegramToken;
    QString sTelegramChatId;
    DbConnectionSettings db;  // an empty protocol: no database channel
    QString sExecSql;
    int intervalMs = 15000;   // for the time of the next query
};

// What the cycle takes from its surroundings. The program fills it from the system; tests put a
// fixed clock, their test CA and shorter limits in. Never read from the user's INI file.
struct CycleSeams {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    TlsInfo tls;
    QString caBundle;  // empty: the system's trusted certificates
    QString telegramApiHost = kTelegramApiHost;
    std::chrono::milliseconds dataWaitLimit = kHttpDataWaitLimit;
    std::chrono::milliseconds attemptLimit = kHttpAttemptLimit;
    std::chrono::milliseconds databaseTimeLimit = kDatabaseTimeLimit;
    QString dailyLogFolder;  // empty: the working directory
    QString mqttClientId;    // empty: the executable's path
};
