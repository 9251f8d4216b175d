#include "core/address/AnswerText.h"

#include <QStringDecoder>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace Qt::StringLiterals;

namespace {
QString decodeBody(const QByteArray& body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.sliced(3));
    if (body.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder.decode(body.sliced(2));
    }
    if (body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder.decode(body.sliced(2));
    }
    return QString::fromUtf8(body);
}

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isIpv6Character(QChar c)
{
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

// A letter or digit, or a character that joins parts of addresses, host names, ports, prefixes
// and zones: after it the text is some longer thing that merely starts like an address.
bool continuesAddress(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u':' || c == u'%' || c == u'/' || c == u'-' || c == u'_';
}

// Four decimal parts of 0 to 255. A part with a leading zero is refused: some readers take it as
// octal, so the same text could name two addresses.
QString canonicalIpv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return {};
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0') || part.toInt() > 255)
            return {};
    }
    return text.toString();
}

QString canonicalIpv6(QStringView text)
{
    in6_addr address{};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), &address) != 1)
        return {};
    // ::ffff:a.b.c.d is an IPv4 address in IPv6 clothing: no IPv6 address of this line.
    const unsigned char* bytes = address.s6_addr;
    bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
    for (int at = 0; at < 10; ++at)
        mapped = mapped && bytes[at] == 0;
    char written[INET6_ADDRSTRLEN];
    if (mapped || !inet_ntop(AF_INET6, &address, written, sizeof written))
        return {};
    return QString::fromLatin1(written);
}

QString joinedWithLineFeeds(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}
} // namespace

QStringList answerLines(const QByteArray& body)
{
    return splitLines(decodeBody(body));
}

QString leadingAddress(const QStringList& lines, int ipVersion)
{
    const QString text = trimControls(joinedWithLineFeeds(lines));
    const auto isAddressCharacter = [ipVersion](QChar c) {
        return ipVersion == 6 ? isIpv6Character(c) : isDecimalDigit(c) || c == u'.';
    };
    qsizetype end = 0;
    while (end < text.size() && isAddressCharacter(text.at(end)))
        ++end;
    if (end < text.size() && continuesAddress(text.at(end)))
        return {};
    const QStringView candidate = QStringView(text).first(end);
    return ipVersion == 6 ? canonicalIpv6(candidate) : canonicalIpv4(candidate);
}

bool isAcceptedAnswer(const QStringList& lines, int ipVersion)
{
    return !leadingAddress(lines, ipVersion).isEmpty();
}

void dropTrailingBlankLine(QStringList& lines)
{
    if (!lines.isEmpty() && trimControls(lines.last()).isEmpty())
        lines.removeLast();
}

QString firstAnswerLine(const QStringList& lines)
{
    return lines.isEmpty() ? QString() : trimControls(lines.first());
}

QString fullAnswer(const QStringList& lines)
{
    return trimControls(joinedWithLineFeeds(lines).replace(u"<br>"_s, u"\r\n"_s));
}
