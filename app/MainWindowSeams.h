#pragma once

#include "app/EchoEndpoints.h"
#include "app/channels/DatabaseConnection.h"
#include "app/TlsProbe.h"
#include "help/HelpWindowSeams.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QWidget;

// What the main window takes from its surroundings. The program fills it from the system; tests
// put loopback servers, a fixed clock and their own files in. Never read from the user's INI file.
struct MainWindowSeams {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    TlsInfo tls;
    QStringList echoEndpoints = builtInEchoEndpoints();
    QString caBundle;  // empty: the system's trusted certificates
    QString telegramApiHost = QStringLiteral("api.telegram.org");
    std::chrono::milliseconds dataWaitLimit{90000};
    std::chrono::milliseconds attemptLimit{90000};  // the whole response of one HTTP request
    std::chrono::milliseconds databaseTimeLimit = kDatabaseTimeLimit;
    QString iniFile;   // empty: beside the executable
    std::function<void(QWidget* parent, const QString& text)> showMessage;  // empty: a message box
    // Set where no window shows the event log (the offscreen platform): every entry goes there too.
    std::function<void(const QString& entry)> copyLogEntry;
    HelpWindowSeams help;
};
