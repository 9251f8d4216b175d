#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One source's word on the address: what a page (or any other source) answered.
struct Opinion {
    QString source;   // what gave it, as the asking order knows it: a page's URL
    QString name;     // how the event log names it: a page's host
    QString address;  // as leadingAddress() writes it
    QStringList lines;  // the whole answer, handed on when this opinion's address is the one confirmed
};

// Where the second and third opinions on a changed address come from. The confirmation asks its
// sources in turn, each until it has no more to give or the address is decided.
class OpinionSource {
public:
    virtual ~OpinionSource() = default;
    // The next usable opinion, or none once this source has nothing more to give.
    virtual std::optional<Opinion> nextOpinion() = 0;
};
