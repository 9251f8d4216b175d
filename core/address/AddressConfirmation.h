#pragma once

#include "core/address/AddressQuery.h"
#include "core/http/HttpGet.h"
#include "core/address/OpinionSource.h"
#include "core/router/RouterAddressQuestion.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// A changed address rests on more than one page's word: before a change is handed on, further
// pages are asked (see FurtherPages and OpinionTally), and only a confirmed address goes out. An
// unchanged address costs no further request.
//
// Kept from cycle to cycle: the answer that stands (the last one handed on), the event-log line of
// the last disagreement, so that a repeat writes nothing, and how often each page was overruled in
// a row. A host whose page was overruled twice in a row is asked last, after every other page,
// until it agrees with the decided address again: a page that keeps erring does not cost three
// requests a cycle.
class AddressConfirmation {
public:
    using Log = std::function<void(const QString&)>;

    // The URLs in the order a cycle asks them: the hosts overruled again and again last.
    QStringList askingOrder(const QStringList& urls) const;

    // The answer to hand on, given the query's first answer over the URLs in the order asked. An
    // answer with the address that stands passes unchanged. A change that is not confirmed comes
    // back as the answer that stands (so nothing changes) and writes its line to the log, once
    // while the disagreement stays the same. Without an answer, or when options.stop is set while
    // further pages are asked, there is no answer.
    // The router, where one is asked, gives its word first.
    AddressQueryResult confirm(AddressQueryResult first, const QStringList& urls, const HttpGetOptions& options,
                               const Log& log, const RouterAddressQuestion& router = {});

    // The rules by themselves, with the sources of further opinions handed in: first is the
    // query's answer, and the sources are asked in turn, each until it has no more to give or the
    // address is decided.
    struct Decision {
        std::optional<Opinion> handedOn;  // first itself where it holds the address that stands;
                                          // none where the change is not confirmed
        bool disputed = false;            // not confirmed, since no two opinions agreed
        bool stopped = false;             // stop was set while the sources were asked
    };
    Decision decide(const Opinion& first, const std::vector<OpinionSource*>& sources, const Log& log,
                    const std::atomic<bool>* stop = nullptr);

private:
    void countOverruled(const QString& name, const QString& address, const QString& decided);
    AddressQueryResult standingAnswer() const;

    QString m_standingAddress;
    QStringList m_standingLines;
    QString m_lastDisagreement;
    bool m_routerSetAside = false;  // its line comes once
    QHash<QString, int> m_overruledInARow;  // by host (an opinion's name)
};
