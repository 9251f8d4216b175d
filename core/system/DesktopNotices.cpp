#include "core/system/DesktopNotices.h"

using namespace Qt::StringLiterals;

DesktopNotice addressChangedNotice(const QString& previousAddress, const QString& address)
{
    return {u"Neue WAN-Adresse"_s, u"%1 (vorher %2)"_s.arg(address, previousAddress)};
}

DesktopNotice connectionLostNotice(const QString& lastAddress)
{
    return {u"Keine Internetverbindung"_s,
            lastAddress.isEmpty() ? u"Keine Abfrageseite hat geantwortet."_s
                                  : u"Keine Abfrageseite hat geantwortet. Zuletzt: %1"_s.arg(lastAddress)};
}

DesktopNotice connectionBackNotice(const QString& address)
{
    return {u"Internetverbindung wieder da"_s, u"WAN-Adresse: %1"_s.arg(address)};
}

DesktopNotice dnsRecordFailedNotice(const QString& name, const QString& reason)
{
    return {u"DNS-Update fehlgeschlagen"_s, u"%1: %2"_s.arg(name, reason)};
}
