/*
 * Words the event-log lines about the router; routerFoundLine gives way to wanNotPublicLine where
 * a named address is not public.
 */
#include "core/router/RouterLogLines.h"

#include "core/router/PublicAddress.h"

using namespace Qt::StringLiterals;

bool namesWanAddress(const QString& wanAddress)
{
    return !wanAddress.isEmpty() && wanAddress != u"0.0.0.0"_s;
}

QString wanNotPublicLine(const QString& wanAddress)
{
    return u"Router: WAN "_s + wanAddress
        + u" ist keine \u00F6ffentliche Adresse (Carrier-NAT?); die Welt sieht die Adresse der Echo-Seiten."_s;
}

QString routerFoundLine(const Router& router)
{
    // The first test matters: an empty address is not public either, and would be logged as a
    // carrier's instead of as none.
    if (namesWanAddress(router.wanAddress) && !isPublicIPv4Address(router.wanAddress))
        return wanNotPublicLine(router.wanAddress);
    const QString way = router.way == RouterWay::UPnP ? u"UPnP"_s : u"NAT-PMP"_s;
    const QString wan = namesWanAddress(router.wanAddress) ? u"WAN "_s + router.wanAddress : u"keine WAN-Adresse"_s;
    return u"Router: "_s + router.lanAddress + u" ("_s + way + u"), "_s + wan;
}
