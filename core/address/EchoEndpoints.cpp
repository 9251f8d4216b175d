#include "core/address/EchoEndpoints.h"

using namespace Qt::StringLiterals;

QStringList builtInEchoEndpoints(int ipVersion)
{
    // Public services that answer a GET with the caller's address as bare plain text; asked over
    // one address family only, each answers with the address of that family.
    if (ipVersion == 6) {
        return {
            u"api6.ipify.org/"_s,
            u"ipv6.icanhazip.com/"_s,
            u"v6.ident.me/"_s,
            u"ifconfig.co/ip"_s,
        };
    }
    return {
        u"api.ipify.org/"_s,
        u"ifconfig.me/ip"_s,
        u"ipecho.net/plain"_s,
        u"ipinfo.io/ip"_s,
    };
}

QStringList echoEndpointUrls(const QStringList& endpoints, bool tlsAvailable)
{
    const QString scheme = tlsAvailable ? u"https://"_s : u"http://"_s;
    QStringList urls;
    urls.reserve(endpoints.size());
    for (const QString& endpoint : endpoints)
        urls.append(scheme + endpoint);
    return urls;
}
