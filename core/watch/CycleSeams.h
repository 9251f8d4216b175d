#pragma once

#include "core/http/HttpTransfer.h"
#include "core/http/TlsProbe.h"
#include "core/router/RouterAddressQuestion.h"
#include "core/channels/DatabaseConnection.h"
#include "core/channels/TelegramNotifier.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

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
    QString dailyLogFolder;  // empty: the working directory; the history file lies beside the daily logs
    // The INI file of this watch: its records in the history file carry it. The window reads it
    // too; empty there is the file beside the executable.
    QString iniFile;
    QString mqttClientId;    // empty: the executable's path
    // One DNS record's whole exchange, and the first wait before a failed update is tried again.
    std::chrono::milliseconds dnsRecordLimit{10000};
    std::chrono::milliseconds dnsFirstRetryWait{60000};
};
