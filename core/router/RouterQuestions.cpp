#include "core/router/RouterQuestions.h"

#include <QFile>
#include <QUrl>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
// libnatpmp's declarations; its error texts are left out, the router's failures are not shown.
#include <natpmp.h>

#include <arpa/inet.h>
#include <sys/select.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// NAT-PMP's own retries double from 250 ms up to a minute; a router on the LAN that has not
// answered within this has no NAT-PMP.
constexpr std::chrono::milliseconds kNatPmpPatience{1000};

struct DeviceListFree {
    void operator()(UPNPDev* list) const { freeUPNPDevlist(list); }
};
using DeviceList = std::unique_ptr<UPNPDev, DeviceListFree>;

// The URLs and data of one gateway; freed whatever the question's outcome.
struct Gateway {
    UPNPUrls urls{};
    IGDdatas data{};
    char lanAddress[64] = {};
    ~Gateway() { FreeUPNPUrls(&urls); }
};

std::optional<QString> externalAddress(const Gateway& gateway)
{
    char address[40] = {};
    if (UPNP_GetExternalIPAddress(gateway.urls.controlURL, gateway.data.first.servicetype, address) != 0)
        return std::nullopt;
    return QString::fromLatin1(address);
}

std::optional<QString> natPmpPublicAddress(bool forceGateway, in_addr_t gateway, in_addr_t* answeredBy)
{
    natpmp_t natpmp;
    if (initnatpmp(&natpmp, forceGateway ? 1 : 0, gateway) != 0)
        return std::nullopt;
    std::optional<QString> result;
    const auto giveUpAt = std::chrono::steady_clock::now() + kNatPmpPatience;
    if (sendpublicaddressrequest(&natpmp) == 2) {
        natpmpresp_t response;
        int outcome = NATPMP_TRYAGAIN;
        while (outcome == NATPMP_TRYAGAIN && std::chrono::steady_clock::now() < giveUpAt) {
            timeval wait{};
            if (getnatpmprequesttimeout(&natpmp, &wait) != 0)
                break;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(natpmp.s, &readable);
            select(natpmp.s + 1, &readable, nullptr, nullptr, &wait);
            outcome = readnatpmpresponseorretry(&natpmp, &response);
        }
        if (outcome == 0 && response.type == NATPMP_RESPTYPE_PUBLICADDRESS) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text);
            result = QString::fromLatin1(text);
        } else if (outcome == NATPMP_ERR_NETWORKFAILURE) {
            // The router speaks NAT-PMP but has no WAN address to give.
            result = QString();
        }
    }
    if (answeredBy)
        *answeredBy = natpmp.gateway;
    closenatpmp(&natpmp);
    return result;
}

QString addressText(in_addr_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

// A router is the way out: without an IPv4 default route there is none to find, and libminiupnpc
// would print each refused SSDP send to standard error.
bool hasIPv4DefaultRoute()
{
    QFile routes(u"/proc/net/route"_s);
    if (!routes.open(QIODevice::ReadOnly))
        return true;
    // Interface, destination, gateway, flags, ..., mask: a default route has destination and mask 0.
    for (const QByteArray& line : routes.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields.at(1) == "00000000" && fields.at(7) == "00000000")
            return true;
    }
    return false;
}

} // namespace

std::optional<Router> discoverRouter(std::chrono::milliseconds discoveryDelay)
{
    if (!hasIPv4DefaultRoute())
        return std::nullopt;
    int error = 0;
    const DeviceList devices(upnpDiscover(int(discoveryDelay.count()), nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2,
                                          &error));
    Gateway gateway;
    // 1: connected; 2: an IGD that says it is not connected; 3: some UPnP device, no gateway.
    const int found = devices ? UPNP_GetValidIGD(devices.get(), &gateway.urls, &gateway.data, gateway.lanAddress,
                                                 sizeof gateway.lanAddress)
                              : 0;
    if (found == 1 || found == 2) {
        Router router;
        router.way = RouterWay::UPnP;
        router.rootUrl = QByteArray(gateway.urls.rootdescURL);
        router.lanAddress = QUrl(QString::fromLatin1(router.rootUrl)).host();
        router.wanAddress = externalAddress(gateway).value_or(QString());
        return router;
    }

    in_addr_t answeredBy = 0;
    const std::optional<QString> publicAddress = natPmpPublicAddress(false, 0, &answeredBy);
    if (!publicAddress)
        return std::nullopt;
    Router router;
    router.way = RouterWay::NatPmp;
    router.lanAddress = addressText(answeredBy);
    router.wanAddress = *publicAddress;
    return router;
}

std::optional<QString> askWanAddress(const Router& router)
{
    if (router.way == RouterWay::NatPmp) {
        in_addr gateway{};
        if (inet_pton(AF_INET, router.lanAddress.toLatin1().constData(), &gateway) != 1)
            return std::nullopt;
        return natPmpPublicAddress(true, gateway.s_addr, nullptr);
    }
    Gateway gateway;
    if (UPNP_GetIGDFromUrl(router.rootUrl.constData(), &gateway.urls, &gateway.data, gateway.lanAddress,
                           sizeof gateway.lanAddress) != 1)
        return std::nullopt;
    return externalAddress(gateway);
}
