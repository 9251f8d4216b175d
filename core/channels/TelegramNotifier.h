#pragma once

#include "core/http/HttpTransfer.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <atomic>
#include <chrono>

// Where the program reaches the Bot API; the one place that names it.
inline constexpr QLatin1StringView kTelegramApiHost{"api.telegram.org"};

// Where the Bot API is reached and how long it is waited for. The program keeps the defaults;
// tests put a loopback HTTPS server ("127.0.0.1:<port>") and its test CA here. The limits are
// those of every request (HttpTransfer.h).
struct TelegramTarget {
    QString apiHost = kTelegramApiHost;
    QString caBundle;  // empty: the system's trusted certificates
    std::chrono::milliseconds dataWaitLimit = kHttpDataWaitLimit;
    std::chrono::milliseconds attemptLimit = kHttpAttemptLimit;
    const std::atomic<bool>* stop = nullptr;  // see HttpRequest::stop
};

// The message text as it goes into the query: every byte outside letters, digits and
// ! $ ' ( ) * , - . _ ~ becomes "%" and two upper-case hex digits.
QByteArray telegramEncode(const QByteArray& utf8);

// "https://<host>/bot<token>/sendMessage?chat_id=<chat id unchanged>&text=<encoded text>"
QByteArray telegramUrl(const TelegramTarget& target, const QString& token, const QString& chatId,
                       const QString& text);

// Sends the text as one sendMessage request and does not look at the outcome; sends nothing
// when the token or the chat id is empty. Blocks until the request has finished, timed out or
// been stopped.
// Throws std::runtime_error only when the HTTP client itself cannot be set up.
void sendTelegramMessage(const TelegramTarget& target, const QString& token, const QString& chatId,
                         const QString& text);
