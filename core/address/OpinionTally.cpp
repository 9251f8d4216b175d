/*
 * Decides a changed address from the opinions gathered so far and words the event-log line for it.
 * isDecided() tells when gathering can stop, tally() turns the list into a Verdict, and
 * disagreementLine() takes that Verdict with the same list. List order matters: the first entry is
 * the new answer.
 */
#include "core/address/OpinionTally.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// "a", "a und b", "a, b und c"
QString namesJoined(const QStringList& names)
{
    // value(0) also covers an empty list, giving an empty string; past this point there are at
    // least two names.
    if (names.size() < 2)
        return names.value(0);
    return names.first(names.size() - 1).join(u", "_s) + u" und "_s + names.last();
}

// Each address once, in the order it first came, with the sources that gave it.
QString reportsByAddress(const QList<Opinion>& opinions)
{
    QStringList addresses;
    for (const Opinion& opinion : opinions) {
        if (!addresses.contains(opinion.address))
            addresses.append(opinion.address);
    }
    QStringList reports;
    for (const QString& address : addresses) {
        QStringList names;
        for (const Opinion& opinion : opinions) {
            if (opinion.address == address)
                names.append(opinion.name);
        }
        reports.append(namesJoined(names) + (names.size() == 1 ? u" meldet "_s : u" melden "_s) + address);
    }
    return reports.join(u", "_s);
}
} // namespace

QString agreedAddress(const QList<Opinion>& opinions)
{
    // Among at most kMostOpinions (3) entries only one address can occur twice, so the order of
    // comparing pairs does not change the result.
    for (qsizetype at = 0; at < opinions.size(); ++at) {
        for (qsizetype other = at + 1; other < opinions.size(); ++other) {
            if (opinions.at(at).address == opinions.at(other).address)
                return opinions.at(at).address;
        }
    }
    return {};
}

bool isDecided(const QList<Opinion>& opinions)
{
    return opinions.size() >= kMostOpinions || !agreedAddress(opinions).isEmpty();
}

Verdict tally(const QString& standingAddress, const QList<Opinion>& opinions)
{
    if (opinions.size() == 1)
        return {Outcome::Unopposed, 0, opinions.first().address};
    // An empty list ends as Disputed here, so first() below has an element: agreement takes two
    // opinions.
    const QString agreed = agreedAddress(opinions);
    if (agreed.isEmpty())
        return {};
    if (agreed == opinions.first().address)
        return {Outcome::NewConfirmed, 0, agreed};
    if (agreed == standingAddress)
        return {Outcome::OldConfirmed, -1, agreed};
    // Always finds one, as agreed came from this list. The earlier of the pair is chosen: X, Y, Y
    // with Z standing gives index 1.
    const auto first = std::find_if(opinions.cbegin(), opinions.cend(),
                                    [&agreed](const Opinion& opinion) { return opinion.address == agreed; });
    return {Outcome::OtherConfirmed, first - opinions.cbegin(), agreed};
}

QString disagreementLine(const Verdict& verdict, const QList<Opinion>& opinions)
{
    switch (verdict.outcome) {
    case Outcome::Unopposed:
    case Outcome::NewConfirmed:
        return {};
    case Outcome::OldConfirmed:
        return u"Q: "_s + reportsByAddress(opinions) + u" \u2013 keine \u00C4nderung."_s;
    case Outcome::OtherConfirmed:
        // arg() binds to the last literal only, so a "%1" inside a reported name or address is
        // left alone.
        return u"Q: "_s + reportsByAddress(opinions) + u" \u2013 %1 wird weitergegeben."_s.arg(verdict.address);
    case Outcome::Disputed: {
        QStringList reports;
        for (const Opinion& opinion : opinions)
            reports.append(opinion.name + u' ' + opinion.address);
        return u"Q: Keine Einigkeit: "_s + reports.join(u", "_s) + u" \u2013 keine \u00C4nderung weitergegeben."_s;
    }
    }
    return {};
}
