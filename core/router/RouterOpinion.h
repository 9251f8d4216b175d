#pragma once

#include "core/address/OpinionSource.h"
#include "core/address/OpinionTally.h"
#include "core/router/RouterAddressQuestion.h"

#include <QList>
#include <QString>

// The router's word in the confirmation of a changed address: one more source on a host of its own,
// asked before further pages because it answers within milliseconds. It confirms a page's address,
// and with another page it outvotes a lying one; it never decides alone.

inline constexpr QLatin1StringView kRouterOpinionSource{"router"};

// Gives the router's public WAN address once, as an opinion with no answer lines of its own.
class RouterOpinion : public OpinionSource {
public:
    explicit RouterOpinion(RouterAddressQuestion question);

    std::optional<Opinion> nextOpinion() override;

private:
    RouterAddressQuestion m_question;
    bool m_asked = false;
};

// Behind a VPN or a second uplink the router's address may differ from what every page sees: where
// it agrees with no page, its opinion is taken out, so that it holds no change back. Returns the
// event-log line that says so, or empty when the router's word stays.
QString setAsideLoneRouter(QList<Opinion>& opinions);

// What is handed on is always a page's answer: where the verdict chose the router's opinion, the
// first page with the same address takes its place.
void chooseAPage(Verdict& verdict, const QList<Opinion>& opinions);
