#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// The questions Quorix puts to the LAN's router, through libminiupnpc (UPnP IGD) and libnatpmp.
// Every call blocks until the router answers or the library gives up, and none can be cancelled:
// they run on the router's own thread, never on the GUI thread nor the cycle's.

enum class RouterWay { UPnP, NatPmp };

struct Router {
    RouterWay way = RouterWay::UPnP;
    QString lanAddress;     // where the router answers on the LAN, and sends its news from
    QByteArray rootUrl;     // UPnP: the root description, which later questions go to directly
    QString wanAddress;     // what it named at discovery; empty where it named none
};

// SSDP discovery of an internet gateway device; where none answers, NAT-PMP to the default
// gateway. A UPnP router that calls itself not connected is kept: its WAN address may still be
// a carrier's, and that is worth naming. Nothing when no router answers either way.
std::optional<Router> discoverRouter(std::chrono::milliseconds discoveryDelay);

// The WAN address the router names now, as it stands (possibly empty or not public); nothing
// when the router does not answer. UPnP goes straight to the remembered root description.
std::optional<QString> askWanAddress(const Router& router);
