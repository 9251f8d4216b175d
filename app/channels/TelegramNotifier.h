#pragma once

#include "app/HttpTransfer.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// Where the Bot API is reached. The program keeps the defaults; tests put a loopback HTTPS
// server ("127.0.0.1:<port>") and its test CA here.
struct TelegramTarget {
    QString apiHost = QStringLiteral("api.telegram.org");
    QString caBundle;  // empty: the system's trusted certificates
    std::chrono::milliseconds dataWaitLimit = kHttpDataWaitLimit;
    std::chrono::milliseconds attemptLimit = kHttpAttemptLimit;
};

// The message text as it goes into the query: every byte outside letters, digits and
// ! $ ' ( ) * , - . _ ~ becomes "%" and two upper-case hex digits.
QByteArray telegramEncode(const QByteArray& utf8);

// "https://<host>/bot<token>/sendMessage?chat_id=<chat id unchanged>&text=<encoded text>"
QByteArray telegramUrl(const TelegramTarget& target, const QString& token, const QString& chatId,
                       const QString& text);

// Sends the text as one sendMessage request and does not look at the outcome; sends nothing
// when the token or the chat id is empty. Blocks until the request has finished or timed out.
// Throws std::runtime_error only when the HTTP client itself cannot be set up.
void sendTelegramMessage(const TelegramTarget& target, const QString& token, const QString& chatId,
                         const QString& text);
