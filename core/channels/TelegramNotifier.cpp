/*
 * Sends a text to a Telegram chat through the Bot API's sendMessage call, as an HTTP POST whose
 * parameters travel in the URL. sendTelegramMessage() first checks that token and chat id are
 * there, then has telegramUrl() build the address around the percent-encoded text. The target's
 * limits, CA bundle and stop flag go along with the request, and nothing is kept between calls.
 */
#include "core/channels/TelegramNotifier.h"

namespace {

bool staysUnencoded(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
        return true;
    switch (byte) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case ',': case '-': case '.': case '_': case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray telegramEncode(const QByteArray& utf8)
{
    constexpr char hexDigits[] = "0123456789ABCDEF";
    QByteArray encoded;
    // At worst each byte grows to three characters, so the buffer need not grow in the loop.
    encoded.reserve(utf8.size() * 3);
    for (const char character : utf8) {
        // Plain char may be signed; as unsigned char the shifted value stays within 0 to 15 and
        // can index hexDigits. "ü", the bytes C3 BC, becomes "%C3%BC".
        const auto byte = static_cast<unsigned char>(character);
        if (staysUnencoded(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

// Encoding the text keeps it a single parameter: "a&b" becomes "a%26b", so the ampersand cannot
// begin another one.
QByteArray telegramUrl(const TelegramTarget& target, const QString& token, const QString& chatId,
                       const QString& text)
{
    return "https://" + target.apiHost.toUtf8() + "/bot" + token.toUtf8() + "/sendMessage?chat_id="
        + chatId.toUtf8() + "&text=" + telegramEncode(text.toUtf8());
}

void sendTelegramMessage(const TelegramTarget& target, const QString& token, const QString& chatId,
                         const QString& text)
{
    if (token.isEmpty() || chatId.isEmpty())
        return;

    HttpRequest request;
    request.method = HttpRequest::Method::PostWithoutBody;
    request.url = telegramUrl(target, token, chatId, text);
    request.allowedSchemes = "https";
    // The user agent goes in as a header line: libcurl's own option would put it before the
    // keep-alive pair.
    request.headers = {
        "Keep-Alive: 300",
        "Connection: keep-alive",
        "User-Agent: curl/7.81.0",
        "Accept: text/html",
        "Content-Type:multipart/form-data",
    };
    request.caBundle = target.caBundle;
    request.dataWaitLimit = target.dataWaitLimit;
    request.attemptLimit = target.attemptLimit;
    request.stop = target.stop;
    // Whatever the Bot API answers, or whether it answers at all, changes nothing here.
    sendHttpRequest(request);
}
