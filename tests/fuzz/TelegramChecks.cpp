/*
 * Checks the percent encoding on the raw input bytes first, then the request URL built from the
 * same bytes read as UTF-8. Invalid UTF-8 thus reaches the encoder itself, while in the URL part
 * it has already become replacement characters. That part therefore compares with the text's own
 * UTF-8 and not with the input.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "core/channels/TelegramNotifier.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Space, '&', '=', '#', '+' and '%' are outside the set and must appear encoded in a query value.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("!$'()*,-._~").contains(c);
}

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void checkEncoding(const QByteArray& bytes)
{
    const QByteArray encoded = telegramEncode(bytes);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            expectThat(isUnreserved(encoded[i]), "only letters, digits and !$'()*,-._~ stay as they are");
            continue;
        }
        expectThat(i + 2 < encoded.size() && isUpperHexDigit(encoded[i + 1]) && isUpperHexDigit(encoded[i + 2]),
                   "'%' is followed by two upper-case hex digits");
        // Together with the loop's own step this passes the whole escape: in "a%20b" it goes from
        // index 1 to 4, the "b".
        i += 2;
    }
    // Decoding alone would also accept an encoder that escapes letters; the comparison after it
    // settles which bytes may be escaped.
    expectThat(QByteArray::fromPercentEncoding(encoded) == bytes, "the encoding decodes back to the bytes");
    // Qt's encoder keeps letters, digits and -._~; the others of the set are named.
    expectThat(encoded == bytes.toPercentEncoding("!$'()*,"), "only bytes outside the set are encoded");
}

} // namespace

void checkTelegram(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    checkEncoding(bytes);

    const QString text = QString::fromUtf8(bytes);
    TelegramTarget target;
    target.apiHost = u"127.0.0.1:8443"_s;
    const QByteArray url = telegramUrl(target, u"123456:ABC-def_1"_s, u"-1001234567"_s, text);
    const QByteArray prefix = "https://127.0.0.1:8443/bot123456:ABC-def_1/sendMessage?chat_id=-1001234567&text=";
    expectThat(url.startsWith(prefix), "the URL starts with host, token, method and chat id");

    // StrictMode makes QUrl refuse a badly encoded URL, which its default mode would try to
    // repair.
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    expectThat(parsed.isValid(), "the URL is valid whatever the text");
    // Compared as bytes: QUrl's own decoding turns noncharacters such as U+3FFFF into U+FFFD.
    const auto items = QUrlQuery(parsed).queryItems(QUrl::FullyEncoded);
    // A bare '&' in the text would show up here as a further item.
    expectThat(items.size() == 2 && items[0].first == u"chat_id"_s && items[1].first == u"text"_s,
               "the text never adds or splits a query parameter");
    expectThat(items.size() == 2 && QByteArray::fromPercentEncoding(items[1].second.toLatin1()) == text.toUtf8(),
               "the text parameter decodes back to the text's UTF-8");
}
