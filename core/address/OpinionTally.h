#pragma once

#include "core/address/OpinionSource.h"

#include <QList>
#include <QString>

// How the opinions on a changed address decide it: two agreeing opinions decide, and no more than
// kMostOpinions usable ones are gathered. The first opinion is the answer that differs from the
// address that stands.

inline constexpr qsizetype kMostOpinions = 3;

enum class Outcome {
    Unopposed,       // no other opinion came: the first answer stands, as with a single page
    NewConfirmed,    // a second opinion agrees with the first
    OldConfirmed,    // two others still give the address that stands: the first page erred
    OtherConfirmed,  // two later opinions agree on a third address
    Disputed,        // no two agree
};

struct Verdict {
    Outcome outcome = Outcome::Disputed;
    qsizetype chosen = -1;  // the opinion whose answer is handed on; -1 when none is
    QString address;        // the address decided; empty when disputed
};

// The address that two of the opinions give, or empty.
QString agreedAddress(const QList<Opinion>& opinions);

// True when no further opinion is needed.
bool isDecided(const QList<Opinion>& opinions);

Verdict tally(const QString& standingAddress, const QList<Opinion>& opinions);

// The event-log line of an overruled or disputed change, naming each source and the address it
// gave; empty for a change that goes out as its first page gave it.
QString disagreementLine(const Verdict& verdict, const QList<Opinion>& opinions);
