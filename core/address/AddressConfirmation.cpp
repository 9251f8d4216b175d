/*
 * Decides whether a newly queried address may replace the one that stands. confirm() sets up the
 * router and the pages not yet asked as sources, decide() collects their opinions until the
 * address is decided or they run out, and confirm() turns the decision back into a query result.
 * The standing answer, the overrule counts and the last disagreement carry over to the next call,
 * and askingOrder() sorts the URLs by those counts.
 */
#include "core/address/AddressConfirmation.h"

#include "core/address/FurtherPages.h"
#include "core/address/OpinionTally.h"
#include "core/router/RouterOpinion.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {
constexpr int kOverruledToBeAskedLast = 2;
} // namespace

QStringList AddressConfirmation::askingOrder(const QStringList& urls) const
{
    // Hosts without a count read as 0 and stay in front; the stable partition keeps the given
    // order within both groups.
    QStringList order = urls;
    std::stable_partition(order.begin(), order.end(), [this](const QString& url) {
        return m_overruledInARow.value(urlHost(url)) < kOverruledToBeAskedLast;
    });
    return order;
}

AddressQueryResult AddressConfirmation::confirm(AddressQueryResult first, const QStringList& urls,
                                                const HttpGetOptions& options, const Log& log,
                                                const RouterAddressQuestion& router)
{
    if (!first.answered)
        return first;
    const QString firstUrl = urls.value(first.answeredBy);
    QSet<QString> askedHosts;
    // Every host up to the answering page counts as asked, those that failed too, so none gets a
    // second request.
    for (qsizetype at = 0; at <= first.answeredBy; ++at)
        askedHosts.insert(urlHost(urls.at(at)));
    FurtherPages furtherPages(urls.sliced(first.answeredBy + 1), std::move(askedHosts), options);
    RouterOpinion routerOpinion(router);
    const Decision decision = decide({firstUrl, urlHost(firstUrl), first.address, first.lines},
                                     {&routerOpinion, &furtherPages}, log, options.stop);
    if (decision.stopped)
        return {};
    if (!decision.handedOn) {
        AddressQueryResult standing = standingAnswer();
        standing.disputed = decision.disputed;
        return standing;
    }
    if (decision.handedOn->source == firstUrl)
        return first;
    return {true, decision.handedOn->lines, decision.handedOn->address, urls.indexOf(decision.handedOn->source)};
}

AddressConfirmation::Decision AddressConfirmation::decide(const Opinion& first,
                                                          const std::vector<OpinionSource*>& sources,
                                                          const Log& log, const std::atomic<bool>* stop)
{
    if (first.address == m_standingAddress) {
        countOverruled(first.name, first.address, first.address);
        // Once cleared, the same disagreement is logged anew when it comes back.
        m_lastDisagreement.clear();
        m_standingLines = first.lines;
        return {first};
    }

    QList<Opinion> opinions{first};
    for (OpinionSource* source : sources) {
        while (!isDecided(opinions)) {
            std::optional<Opinion> opinion = source->nextOpinion();
            if (!opinion)
                break;
            opinions.append(std::move(*opinion));
        }
    }
    // Opinions cut short by a stop must not count: leaving here keeps the counts, the log line and
    // the standing answer as they were.
    if (stop && stop->load())
        return {std::nullopt, false, true};

    // The call runs for every decision that gets here; the flag holds back only its log line.
    if (const QString line = setAsideLoneRouter(opinions); !line.isEmpty() && !m_routerSetAside) {
        log(line);
        m_routerSetAside = true;
    }
    Verdict verdict = tally(m_standingAddress, opinions);
    chooseAPage(verdict, opinions);
    if (!verdict.address.isEmpty()) {
        for (const Opinion& opinion : opinions)
            countOverruled(opinion.name, opinion.address, verdict.address);
    }
    const QString line = disagreementLine(verdict, opinions);
    if (!line.isEmpty() && line != m_lastDisagreement)
        log(line);
    m_lastDisagreement = line;

    if (verdict.chosen < 0)
        return {std::nullopt, verdict.outcome == Outcome::Disputed};
    const Opinion& chosen = opinions.at(verdict.chosen);
    m_standingAddress = chosen.address;
    m_standingLines = chosen.lines;
    return {chosen};
}

void AddressConfirmation::countOverruled(const QString& name, const QString& address, const QString& decided)
{
    // One agreement clears the count: a host at 2 is asked last, and after agreeing once it reads
    // 0 and moves up again.
    if (address == decided)
        m_overruledInARow.remove(name);
    else
        ++m_overruledInARow[name];
}

AddressQueryResult AddressConfirmation::standingAnswer() const
{
    return {true, m_standingLines, m_standingAddress, -1};
}
