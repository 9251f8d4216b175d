/*
 * Breaks help text into lines, and trims or compares short pieces of it, each function working
 * only on its arguments; the byte overload decodes UTF-8 and hands over to the QString one.
 */
#include "help/HelpText.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        ++i;
        // c still holds the character that ended the line, so the LF of a CRLF is skipped and adds
        // no empty line: "a\r\nb" gives "a", then start is 3 and "b" follows.
        if (c == u'\r' && i < text.size() && text.at(i) == u'\n')
            ++i;
        start = i;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

QStringList splitLines(const QByteArray& utf8)
{
    return splitLines(QString::fromUtf8(utf8));
}

QString trimBlanksAndControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.sliced(first, last - first);
}

bool sameIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

QString fileExtension(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // Without any dot, dot is -1 and below nameStart. In "v1.2/readme" dot is 2 and nameStart 5,
    // so a directory's dot does not count.
    return dot >= nameStart ? path.sliced(dot) : QString();
}
