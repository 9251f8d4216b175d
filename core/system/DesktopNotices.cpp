/*
 * Words the summary and body of each desktop notification from plain values; it keeps no state and
 * sends nothing. Spans of time go through durationText.
 */
#include "core/system/DesktopNotices.h"

#include "core/watch/DateTexts.h"

using namespace Qt::StringLiterals;

DesktopNotice addressChangedNotice(const QString& previousAddress, const QString& address,
                                   std::chrono::seconds previousHeld)
{
    return {u"Neue WAN-Adresse"_s, u"%1 (vorher %2, %3)"_s.arg(address, previousAddress, durationText(previousHeld))};
}

DesktopNotice connectionLostNotice(const QString& lastAddress)
{
    // Without a last address the body ends after its first sentence instead of with a bare
    // "Zuletzt:".
    return {u"Keine Internetverbindung"_s,
            lastAddress.isEmpty() ? u"Keine Abfrageseite hat geantwortet."_s
                                  : u"Keine Abfrageseite hat geantwortet. Zuletzt: %1"_s.arg(lastAddress)};
}

DesktopNotice connectionBackNotice(const QString& address, std::chrono::seconds gone)
{
    return {u"Internetverbindung wieder da"_s, u"WAN-Adresse: %1, nach %2"_s.arg(address, durationText(gone))};
}

DesktopNotice dnsRecordFailedNotice(const QString& name, const QString& reason)
{
    // One arg call fills both places, so a "%2" within the name stays as it stands.
    return {u"DNS-Update fehlgeschlagen"_s, u"%1: %2"_s.arg(name, reason)};
}
