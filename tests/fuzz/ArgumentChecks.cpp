/*
 * Takes the first input line as the answer line and the remainder as a parameter text, then checks
 * splitArguments and commandArguments on them. Splitting is compared with a simple rule for text
 * without quotes and must survive quoting and splitting again. Replacing $IP$ is checked by
 * comparing lengths against the split arguments, which both checks obtain from splitArguments.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "core/channels/ArgumentSplitter.h"
#include "core/channels/CommandRunner.h"

#include <QString>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Line feeds, tabs and other codes up to 32 separate words just as a blank does.
bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool allBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), isBlank);
}

// The splitting rule for text without double quotes, put another way: the comma-separated
// fields, each cut into its blank-separated words; a field without words is one empty argument.
// Text of blanks alone gives no arguments.
QStringList splitWithoutQuotes(const QString& parameters)
{
    QStringList arguments;
    if (allBlank(parameters))
        return arguments;
    // "a b,,c" gives "a", "b", an empty argument and "c"; a single comma gives two empty
    // arguments.
    for (const QString& field : parameters.split(u',')) {
        QStringList words;
        QString word;
        for (const QChar c : field) {
            if (!isBlank(c)) {
                word += c;
            } else if (!word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        }
        // The last word of a field has no blank behind it to end it, so it is added here.
        if (!word.isEmpty())
            words.append(word);
        if (words.isEmpty())
            words.append(QString());
        arguments += words;
    }
    return arguments;
}

// Each argument in double quotes, inner quotes doubled, joined by the separator.
QString quotedJoin(const QStringList& arguments, const QString& separator)
{
    QStringList quoted;
    // The loop takes a copy because replace() changes the string in place.
    for (QString argument : arguments)
        quoted.append(u'"' + argument.replace(u'"', u"\"\""_s) + u'"');
    return quoted.join(separator);
}

// Occurrences found left to right, each search starting behind the previous match.
qsizetype countSeparate(const QString& text, const QString& what)
{
    qsizetype count = 0;
    // Matches do not overlap: "$IP$IP$" counts once, as the search goes on at 4 with "IP$".
    for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + what.size()))
        ++count;
    return count;
}

void checkSplit(const QString& parameters)
{
    const QStringList arguments = splitArguments(parameters);

    qsizetype characters = 0;
    for (const QString& argument : arguments) {
        characters += argument.size();
        if (std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return isBlank(c) || c == u','; }))
            expectThat(parameters.contains(u'"'), "only a quoted argument holds a blank or a comma");
    }
    expectThat(characters <= parameters.size(), "the arguments hold no more characters than the text");
    // The bound is reached by a single comma: one character, two empty arguments.
    expectThat(arguments.size() <= parameters.size() + 1, "each character ends at most one argument");
    if (allBlank(parameters))
        expectThat(arguments.isEmpty(), "blanks alone give no arguments");

    if (!parameters.contains(u'"'))
        expectThat(arguments == splitWithoutQuotes(parameters),
                   "without quotes, commas separate fields and blanks separate words");

    // An empty argument is written as a pair of quotes, so it is not lost between separators, and
    // blanks or commas inside an argument stay within its quotes.
    expectThat(splitArguments(quotedJoin(arguments, u" "_s)) == arguments,
               "the arguments quoted and joined by blanks split back into themselves");
    expectThat(splitArguments(quotedJoin(arguments, u","_s)) == arguments,
               "the arguments quoted and joined by commas split back into themselves");
}

void checkCommandArguments(const QString& parameters, const QString& firstLine)
{
    const QStringList split = splitArguments(parameters);
    const QStringList arguments = commandArguments(parameters, firstLine);
    // Holds because a blank, comma or quote in the first line must not act as a separator.
    expectThat(arguments.size() == split.size(), "the first line never adds, removes or splits an argument");
    for (qsizetype i = 0; i < split.size() && i < arguments.size(); ++i) {
        const qsizetype placeholders = countSeparate(split[i], u"$IP$"_s);
        expectThat(arguments[i].size() == split[i].size() + placeholders * (firstLine.size() - 4),
                   "every $IP$ in an argument is replaced by the first line once");
        if (placeholders == 0)
            expectThat(arguments[i] == split[i], "an argument without $IP$ stays as it is");
    }
    expectThat(commandArguments(parameters, u"$IP$"_s) == split, "$IP$ as first line gives the split arguments");
}

} // namespace

void checkArguments(QByteArrayView input)
{
    const QString text = QString::fromUtf8(input);
    const qsizetype cut = text.indexOf(u'\n');
    // Text without a line feed is all parameters and gets this fixed address as its first line.
    const QString firstLine = cut >= 0 ? text.first(cut) : u"203.0.113.7"_s;
    const QString parameters = cut >= 0 ? text.sliced(cut + 1) : text;

    checkSplit(parameters);
    // With the quotes removed, the comparison with splitWithoutQuotes runs for every input, even
    // one whose parameters contain quotes.
    checkSplit(QString(parameters).remove(u'"'));
    checkCommandArguments(parameters, firstLine);
}
