/*
 * Cuts a parameter text into arguments in one pass from left to right. Each round of the loop
 * takes an optional comma, blanks, one argument and the blanks after it, so the next round starts
 * at a comma, at an argument or at the end.
 */
#include "core/channels/ArgumentSplitter.h"

namespace {

bool isSeparatorBlank(QChar c)
{
    return c.unicode() <= 32;
}

qsizetype skipBlanks(const QString& text, qsizetype pos)
{
    while (pos < text.size() && isSeparatorBlank(text.at(pos)))
        ++pos;
    return pos;
}

} // namespace

QStringList splitArguments(const QString& parameters)
{
    QStringList arguments;
    const qsizetype size = parameters.size();
    qsizetype pos = 0;
    bool firstPass = true;

    while (pos < size) {
        // The comma that ended the previous argument; a comma in front of the
        // first argument instead stands for an empty first argument.
        if (!firstPass && parameters.at(pos) == u',')
            ++pos;
        pos = skipBlanks(parameters, pos);
        if (pos >= size) {
            // "a," ends with an empty argument, "a " does not.
            if (!firstPass)
                arguments.append(QString());
            break;
        }

        if (parameters.at(pos) == u'"') {
            QString argument;
            ++pos;
            while (pos < size) {
                const QChar c = parameters.at(pos);
                if (c == u'"') {
                    // A doubled quote is checked before a closing one: "a""b" in quotes gives a"b.
                    // Without a closing quote the argument runs to the end of the text.
                    if (pos + 1 < size && parameters.at(pos + 1) == u'"') {
                        argument.append(u'"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                argument.append(c);
                ++pos;
            }
            arguments.append(argument);
        } else {
            // Stops at once on a comma, which makes "a,,b" give "a", "", "b". A quote inside an
            // unquoted argument is kept as it is.
            const qsizetype start = pos;
            while (pos < size && parameters.at(pos) != u',' && !isSeparatorBlank(parameters.at(pos)))
                ++pos;
            arguments.append(parameters.mid(start, pos - start));
        }

        // Blanks before a comma go here, so "a , b" gives two arguments, not three.
        pos = skipBlanks(parameters, pos);
        firstPass = false;
    }
    return arguments;
}
