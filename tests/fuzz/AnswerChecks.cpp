/*
 * Turns the input into lines with answerLines and checks what the other answer functions make of
 * them: trimming, the leading address per IP version, acceptance, the first line and the full
 * answer. If the body has no byte order mark, the lines are also compared with a plain cut of the
 * decoded text, and the same text must read alike behind a UTF-8, UTF-16LE or UTF-16BE mark.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "core/address/AnswerText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <arpa/inet.h>

using namespace Qt::StringLiterals;

namespace {

// Codes 0 to 32 count, so the blank is a control here as well as tab, CR and LF.
bool isControl(QChar c)
{
    return c.unicode() <= 32;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

QString withoutControls(QString text)
{
    return text.removeIf(isControl);
}

// Finds the first character that is no control by itself and compares from there: for " a b " the
// rest is "a b ", which must start with "a b" and leave just controls behind it. A text of
// controls returns early, because front() and back() need a character.
void checkTrim(const QString& text)
{
    const QString trimmed = trimControls(text);
    const qsizetype first = std::find_if_not(text.cbegin(), text.cend(), isControl) - text.cbegin();
    if (first == text.size()) {
        expectThat(trimmed.isEmpty(), "trimming a text of controls leaves nothing");
        return;
    }
    expectThat(!trimmed.isEmpty() && !isControl(trimmed.front()) && !isControl(trimmed.back()),
               "a trimmed text has no controls at its ends");
    const QStringView rest = QStringView(text).sliced(first);
    // startsWith has to come first: it ensures that trimmed.size() does not step past the end of
    // rest.
    expectThat(rest.startsWith(trimmed) && std::all_of(rest.cbegin() + trimmed.size(), rest.cend(), isControl),
               "trimming removes controls at the ends and nothing else");
}

void checkLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        expectThat(!hasLineBreak(line), "an answer line holds no line break");
        checkTrim(line);
    }

    const auto firstFilled = std::find_if(lines.cbegin(), lines.cend(),
                                          [](const QString& line) { return !trimControls(line).isEmpty(); });
    const QString firstText = firstFilled == lines.cend() ? QString() : trimControls(*firstFilled);
    for (const int ipVersion : {4, 6}) {
        const QString address = leadingAddress(lines, ipVersion);
        expectThat(isAcceptedAnswer(lines, ipVersion) == !address.isEmpty(), "accepted exactly when an address leads");
        if (address.isEmpty())
            continue;
        // Sixteen bytes hold an IPv6 address; an IPv4 address fills the first four and leaves the
        // others zero.
        unsigned char bytes[16] = {};
        expectThat(inet_pton(ipVersion == 6 ? AF_INET6 : AF_INET, address.toLatin1().constData(), bytes) == 1,
                   "the leading address is an address of the watched family");
        expectThat(ipVersion == 6 || firstText.startsWith(address), "an IPv4 address is taken as the answer wrote it");
        // Mapped addresses have ten zero bytes and then FF FF, as in ::ffff:1.2.3.4.
        const bool mapped = std::all_of(bytes, bytes + 10, [](unsigned char b) { return b == 0; }) && bytes[10] == 0xFF
            && bytes[11] == 0xFF;
        expectThat(ipVersion == 4 || !mapped, "no IPv4-mapped IPv6 address is an answer");
        const qsizetype end = firstText.indexOf(QRegularExpression(ipVersion == 6 ? u"[^0-9A-Fa-f:.]"_s : u"[^0-9.]"_s));
        const QChar after = end < 0 ? QChar() : firstText.at(end);
        expectThat(end < 0 || !(after.isLetterOrNumber() || u".:%/-_"_s.contains(after)),
                   "nothing that could continue an address follows it");
    }
    const bool accepted = isAcceptedAnswer(lines, 4);

    // Works on a copy, since lines is still compared with the result and used further down.
    QStringList dropped = lines;
    dropTrailingBlankLine(dropped);
    if (!lines.isEmpty() && trimControls(lines.last()).isEmpty())
        expectThat(dropped == lines.first(lines.size() - 1), "a blank last line is dropped");
    else
        expectThat(dropped == lines, "only a blank last line is dropped");
    expectThat(isAcceptedAnswer(dropped, 4) == accepted, "dropping the blank last line keeps the acceptance");

    const QString first = firstAnswerLine(lines);
    expectThat(lines.isEmpty() ? first.isEmpty() : first == trimControls(lines.first()),
               "the first line is the trimmed first answer line");

    const QString full = fullAnswer(lines);
    expectThat(full.isEmpty() || (!isControl(full.front()) && !isControl(full.back())),
               "the full answer has no controls at its ends");
    expectThat(!full.contains(u"<br>"_s), "no <br> is left in the full answer");
    for (qsizetype at = full.indexOf(u'\r'); at >= 0; at = full.indexOf(u'\r', at + 1))
        expectThat(at + 1 < full.size() && full.at(at + 1) == u'\n', "every CR in the full answer starts a CR LF");
    // Line ends and trimmed ends differ between the two sides, so controls are taken out of both:
    // "a<br>b" and its full answer "a", CR LF, "b" both become "ab".
    expectThat(withoutControls(full) == withoutControls(lines.join(u'\n').remove(u"<br>"_s)),
               "the full answer keeps every character but controls and <br>");
    // Trimmed again after the replacement, because a line such as "<br>x" would otherwise begin
    // with the CR LF that the full answer has lost at its start.
    const QString firstInFull = trimControls(QString(first).replace(u"<br>"_s, u"\r\n"_s));
    expectThat(firstInFull.isEmpty() || full.startsWith(firstInFull),
               "the full answer begins with the first line");
}

// Writes each 16-bit unit as two bytes without a mark: "A" becomes 41 00 in little endian and 00
// 41 in big endian. Surrogate pairs pass through as two units.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

} // namespace

void checkAnswer(QByteArrayView input)
{
    const QByteArray body = input.toByteArray();
    const QStringList lines = answerLines(body);
    checkLines(lines);

    // The comparisons below read the body as UTF-8 and put a mark of their own in front, so a body
    // that brings a mark stops here.
    if (body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return;

    // Without a byte order mark the body is UTF-8: the lines are its text cut at each line end.
    const QString text = QString::fromUtf8(body);
    // CR LF is replaced before the single CR, or one line end would count as two. Just one final
    // line end is cut, so "a\n\n" still stands for the lines "a" and "".
    QString joined = text;
    joined.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    if (joined.endsWith(u'\n'))
        joined.chop(1);
    // An empty list and a list of one empty line both join to an empty text, so emptiness is
    // compared separately: a body of one LF must give one empty line.
    expectThat(lines.isEmpty() == text.isEmpty() && lines.join(u'\n') == joined,
               "the lines are the text cut at CR, LF and CR LF; a final line end adds no line");

    expectThat(answerLines("\xEF\xBB\xBF"_ba + body) == lines, "a UTF-8 byte order mark is dropped");
    // Encodes the decoded text, in which fromUtf8 has already replaced malformed bytes, so both
    // encodings carry the same characters as lines.
    expectThat(answerLines("\xFF\xFE"_ba + utf16(text, true)) == lines, "UTF-16LE after its mark reads the same");
    expectThat(answerLines("\xFE\xFF"_ba + utf16(text, false)) == lines, "UTF-16BE after its mark reads the same");
}
