/*
 * Supplies further opinions on an address, one page per call, from the URLs that the query did not
 * reach. Hosts are compared through urlHost(), so that two URLs on one host do not count as two
 * voices.
 */
#include "core/address/FurtherPages.h"

#include "core/address/AddressQuery.h"

#include <exception>

using namespace Qt::StringLiterals;

QString urlHost(const QString& url)
{
    QStringView rest = QStringView(url).trimmed();
    if (const qsizetype scheme = rest.indexOf(u"://"_s); scheme >= 0)
        rest = rest.sliced(scheme + 3);
    for (const QChar end : {u'/', u'?', u'#'}) {
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            rest = rest.first(at);
    }
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0)
        rest = rest.sliced(at + 1);
    // An IPv6 literal has colons of its own, so "[::1]:80" must give "::1" before any port is
    // looked for.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        rest = close < 0 ? rest.sliced(1) : rest.sliced(1, close - 1);
    } else if (const qsizetype port = rest.indexOf(u':'); port >= 0) {
        rest = rest.first(port);
    }
    return rest.toString().toLower();
}

FurtherPages::FurtherPages(QStringList urls, QSet<QString> askedHosts, const HttpGetOptions& options)
    : m_urls(std::move(urls))
    , m_askedHosts(std::move(askedHosts))
    , m_options(options)
{
}

std::optional<Opinion> FurtherPages::nextOpinion()
{
    while (m_next < m_urls.size()) {
        const QString url = m_urls.at(m_next++);
        const QString host = urlHost(url);
        if (m_askedHosts.contains(host))
            continue;
        // Noted before the request, so a host that fails is not tried again under another URL.
        m_askedHosts.insert(host);
        if (m_options.stop && m_options.stop->load())
            return std::nullopt;
        // A page that cannot even be asked is one more page without an answer.
        try {
            if (std::optional<PageAnswer> answer = askPage(url, m_options))
                return Opinion{url, host, answer->address, answer->lines};
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}
