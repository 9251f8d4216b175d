/*
 * Brings the router's address into the tally as one opinion and keeps it from standing alone. The
 * source marker tells it from the pages' opinions, both when a router without agreement is removed
 * and when a verdict is moved from it to a page.
 */
#include "core/router/RouterOpinion.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isRouters(const Opinion& opinion)
{
    return opinion.source == kRouterOpinionSource;
}

} // namespace

RouterOpinion::RouterOpinion(RouterAddressQuestion question)
    : m_question(std::move(question))
{
}

std::optional<Opinion> RouterOpinion::nextOpinion()
{
    if (m_asked || !m_question)
        return std::nullopt;
    // Set before asking, so that a question without an answer is not repeated.
    m_asked = true;
    const std::optional<QString> address = m_question();
    if (!address)
        return std::nullopt;
    return Opinion{QString(kRouterOpinionSource), u"Router"_s, *address, {}};
}

QString setAsideLoneRouter(QList<Opinion>& opinions)
{
    const auto router = std::find_if(opinions.begin(), opinions.end(), isRouters);
    if (router == opinions.end())
        return {};
    // A copy, because the erase below invalidates the iterator and the log line still needs the
    // address.
    const QString address = router->address;
    const bool agreed = std::any_of(opinions.cbegin(), opinions.cend(), [&address](const Opinion& opinion) {
        return !isRouters(opinion) && opinion.address == address;
    });
    if (agreed)
        return {};
    opinions.erase(router);
    return u"Router: WAN "_s + address
        + u" weicht von allen Echo-Seiten ab (VPN, zweiter Anschluss?) \u2013 bleibt unber\u00FCcksichtigt."_s;
}

void chooseAPage(Verdict& verdict, const QList<Opinion>& opinions)
{
    if (verdict.chosen < 0 || !isRouters(opinions.at(verdict.chosen)))
        return;
    const auto page = std::find_if(opinions.cbegin(), opinions.cend(), [&verdict](const Opinion& opinion) {
        return !isRouters(opinion) && opinion.address == verdict.address;
    });
    // The verdict holds a position in this very list: with page A, router B, page B, a chosen 1
    // becomes 2.
    verdict.chosen = page == opinions.cend() ? -1 : page - opinions.cbegin();
}
