/*
 * Turns the raw bytes of an answer into text lines, then tests, trims and joins them.
 * answerLines() decodes the body and splits it; the functions that need the text as a whole join
 * the lines again with line feeds, so the original kind of line break is lost by then. Trimming
 * removes every character up to code 32 at both ends, line breaks and tabs included.
 */
#include "app/AnswerText.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {
QString decodeBody(const QByteArray& body)
{
    // A byte order mark chooses the encoding and is cut off, or it would stand before the first
    // digit; without one the body is read as UTF-8.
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
    const QString text = decodeBody(body);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break: "a\r\nb" gives "a" and "b" with no empty line between them.
        if (c == u'\r' && i + 1 < length && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // A final line break adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and "".
    if (start < length)
        lines.append(text.mid(start));
    return lines;
}

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

bool isAcceptedAnswer(const QStringList& lines)
{
    // The appended blank makes an answer of blanks alone fail the test.
    const QChar first = (trimControls(joinedWithLineFeeds(lines)) + u' ').at(0);
    // Only the ASCII digits pass; QChar::isDigit() would also take those of other scripts.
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
    return trimControls(joinedWithLineFeeds(lines).replace(u"<br>"_s, u"\r\n"_s));
}
