/*
 * Loads arbitrary bytes as an INI file, checks what the reader answers section by section, then
 * loads altered forms of the same bytes and expects identical answers. The section names to ask
 * for come from a fixed list and from the input itself. checkSection holds keys and values against
 * rules that need no second parser. answers puts a reader's replies into one text, the reference
 * for a reused reader, for other line ends and for a leading byte order mark, so each reader must
 * be asked for the same sections.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "core/settings/IniFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Enough names to reach every kind of line without making one input slow.
constexpr qsizetype kMaxNames = 16;

// Drops duplicates and whatever comes after the sixteenth name, so the order of the calls decides
// which names stay.
void addName(QStringList& names, const QString& name)
{
    if (names.size() < kMaxNames && !names.contains(name))
        names.append(name);
}

// The sections worth asking for: those the tool reads, and whatever the input's lines look like a
// section header, both as written and without surrounding blanks.
QStringList sectionsIn(const QByteArray& data)
{
    QStringList sections;
    // These six go in first and so find room whatever the input holds; its own headers can add at
    // most ten more. A line "[]" adds nothing, as the empty name is already there.
    for (const QString& section : {u"Run"_s, u"MQTT"_s, u"Telegram"_s, u"DB"_s, u"Link"_s, QString()})
        addName(sections, section);
    QString text = QString::fromUtf8(data);
    // CR LF becomes two line feeds; the empty line between them is no header.
    text.replace(u'\r', u'\n');
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            addName(sections, line.sliced(1, line.size() - 2));
            addName(sections, line.sliced(1, line.size() - 2).trimmed());
        }
    }
    return sections;
}

// Turns "Run" into "rUN". Letters outside ASCII stay as they are, because the rule under test
// covers ASCII only.
QString swappedAsciiCase(QString text)
{
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    return text;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// The value of a plain decimal number (optional sign, ASCII digits only) if it fits an int.
std::optional<int> plainDecimal(const QString& text)
{
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // An empty text or a sign alone is no number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
        // Testing after each digit keeps the value far inside long long however long the text is:
        // at most 4294967296 is multiplied by ten again.
        if (value > 1LL << 32)
            return std::nullopt;
    }
    // The sign goes in before the range test, so -2147483648 is accepted while 2147483648 is not.
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// What the reader answers for the sections, in one text, to compare two readers: any key it does
// not list reads as the default in both.
QString answers(const IniFile& ini, const QStringList& sections)
{
    QString dump;
    for (const QString& section : sections) {
        dump += u"[%1] %2\n"_s.arg(section).arg(ini.sectionExists(section));
        const QStringList keys = ini.keys(section);
        // first() must not be asked for more entries than the list has, hence the smaller of the
        // two counts.
        for (const QString& key : keys.first(std::min(keys.size(), kMaxNames))) {
            dump += key + u'=' + ini.readString(section, key, u"\n"_s) + u'\n';
            dump += QString::number(ini.readInteger(section, key, 1)) + u'\n';
        }
    }
    return dump;
}

void checkSection(const IniFile& ini, const QString& section, const QString& text)
{
    const QStringList keys = ini.keys(section);
    expectThat(keys.isEmpty() || ini.sectionExists(section), "a section with keys exists");
    // The key lists must match in order as well as in content.
    expectThat(ini.keys(swappedAsciiCase(section)) == keys
                   && ini.sectionExists(swappedAsciiCase(section)) == ini.sectionExists(section),
               "section names ignore ASCII letter case");

    for (const QString& key : keys.first(std::min(keys.size(), kMaxNames))) {
        expectThat(!hasLineBreak(key) && !key.contains(u'='), "a key holds no line break and no '='");
        expectThat(key == key.trimmed(), "a key has no blanks at its ends");
        expectThat(!key.startsWith(u';'), "a comment line gives no key");

        // No value can hold a line break, so this default shows that the listed key is found.
        const QString value = ini.readString(section, key, u"\n"_s);
        expectThat(value != u"\n"_s, "every listed key can be read");
        expectThat(!hasLineBreak(value), "a value holds no line break");
        expectThat(ini.readString(section, swappedAsciiCase(key), u"\n"_s) == value,
                   "key names ignore ASCII letter case");
        // The search covers the whole file, not the key's own line: a value of "a" with a blank on
        // each side passes if that text stands between matching quotes anywhere.
        expectThat(value == value.trimmed() || text.contains(u'"' + value + u'"')
                       || text.contains(u'\'' + value + u'\''),
                   "a value with blanks at its ends was written in quotes");

        // Two different defaults tell a value that was read from one that fell back: "1" gives 1
        // and 1, "abc" gives 1 and 2.
        const int withOne = ini.readInteger(section, key, 1);
        const int withTwo = ini.readInteger(section, key, 2);
        const std::optional<int> number = plainDecimal(value);
        if (number)
            expectThat(withOne == *number && withTwo == *number, "a plain decimal value reads as its number");
        else
            expectThat(withOne == 1 && withTwo == 2, "any other value reads as the default");
    }
}

} // namespace

void checkIniFile(QByteArrayView input)
{
    const QByteArray data = input.toByteArray();
    IniFile ini;
    ini.loadFromData(data);

    const QStringList sections = sectionsIn(data);
    const QString text = QString::fromUtf8(data);
    for (const QString& section : sections)
        checkSection(ini, section, text);

    const QString expected = answers(ini, sections);

    IniFile reused;
    // Run and DB belong to the fixed sections, so a Cmd or Protocol left over from this first load
    // would show in the compared text.
    reused.loadFromData("[Run]\nCmd=old\n[DB]\nProtocol=sqlite-3\n"_ba);
    reused.loadFromData(data);
    expectThat(answers(reused, sections) == expected, "loading again forgets the previous file");

    IniFile crlf;
    // Input that already has CR LF gets CR CR LF here; the additional CR must not change an answer
    // either.
    crlf.loadFromData(QByteArray(data).replace('\n', "\r\n"));
    expectThat(answers(crlf, sections) == expected, "CR LF line ends read like LF");

    IniFile bareCr;
    bareCr.loadFromData(QByteArray(data).replace('\n', '\r'));
    expectThat(answers(bareCr, sections) == expected, "bare CR line ends read like LF");

    // Input that starts with a mark is left out: a second one would no longer stand at the start
    // of the file, and the answers could differ.
    if (!data.startsWith("\xEF\xBB\xBF")) {
        IniFile bom;
        bom.loadFromData("\xEF\xBB\xBF"_ba + data);
        expectThat(answers(bom, sections) == expected, "a UTF-8 byte order mark changes nothing");
    }
}
