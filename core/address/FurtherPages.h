#pragma once

#include "core/http/HttpGet.h"
#include "core/address/OpinionSource.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The host a URL names, in lower case, without user, port or brackets; a URL without a scheme is
// taken as host and path. Two URLs of one host are one service, whatever their paths or ports.
QString urlHost(const QString& url);

// The pages after the one that answered, in list order, as opinions on its address. A page on a
// host already asked in this cycle (answered or not) is passed over: the same service under a
// second path is no second opinion. A page that fails or answers no address gives none.
class FurtherPages : public OpinionSource {
public:
    FurtherPages(QStringList urls, QSet<QString> askedHosts, const HttpGetOptions& options);

    std::optional<Opinion> nextOpinion() override;

private:
    QStringList m_urls;
    qsizetype m_next = 0;
    QSet<QString> m_askedHosts;
    const HttpGetOptions& m_options;
};
