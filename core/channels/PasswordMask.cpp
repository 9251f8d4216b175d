/*
 * Copies a message while replacing the password with asterisks wherever neither of its ends runs
 * on into a longer word.
 */
#include "PasswordMask.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

QString maskPassword(const QString& message, const QString& password)
{
    // An empty password would match at every position, and front() and back() need at least one
    // character.
    if (password.isEmpty())
        return message;
    // A password that begins or ends with a sign is delimited there by the sign itself.
    const bool wordAtStart = isWordCharacter(password.front());
    const bool wordAtEnd = isWordCharacter(password.back());
    QString masked;
    qsizetype copiedUpTo = 0;
    // Going on from at + 1 lets a rejected hit be followed by one that overlaps it: "a-a" in
    // "ba-a-a" fails at 1 but is masked at 3, giving "ba-***".
    for (qsizetype at = message.indexOf(password); at >= 0; at = message.indexOf(password, at + 1)) {
        const qsizetype end = at + password.size();
        const bool joinedBefore = wordAtStart && at > 0 && isWordCharacter(message.at(at - 1));
        const bool joinedAfter = wordAtEnd && end < message.size() && isWordCharacter(message.at(end));
        if (at < copiedUpTo || joinedBefore || joinedAfter)
            continue;
        masked += QStringView(message).mid(copiedUpTo, at - copiedUpTo);
        masked += u"***"_s;
        copiedUpTo = end;
    }
    masked += QStringView(message).mid(copiedUpTo);
    return masked;
}
