/*
 * Turns the raw bytes of a response into lines and judges or reshapes these. The acceptance test
 * and the full answer both work on the lines joined again, whereas the first-line function looks
 * at one line alone.
 */
#include "core/AnswerText.h"

#include <QStringDecoder>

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

bool isAcceptedAnswer(const QStringList& lines)
{
    // The appended blank makes an answer of blanks alone fail the test.
    const QChar first = (trimControls(joinedWithLineFeeds(lines)) + u' ').at(0);
    // The range admits only the ASCII digits; QChar::isDigit would also let digits of other
    // scripts pass.
    return first >= u'0' && first <= u'9';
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
    // Trimming comes last, so line breaks made from a trailing "<br>" go too.
    return trimControls(joinedWithLineFeeds(lines).replace(u"<br>"_s, u"\r\n"_s));
}
