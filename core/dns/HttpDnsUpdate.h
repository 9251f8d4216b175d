#pragma once

#include "core/dns/DnsExchangeContext.h"
#include "core/dns/DnsRecordSettings.h"
#include "core/dns/DnsUpdateResult.h"
#include "core/http/HttpTransfer.h"

#include <QString>

// Has the records of a provider hold the address over HTTP(S), through the same bounded transfer
// and TLS checks as the echo pages, within context.deadline and until context.stop is set. Either
// address family may carry the request. Neither asks anything first: whether the record already
// holds the address is for the caller to know from the last accepted update. A reason never holds
// the URL nor a password, and no more of the response than one short printable word. A wait asked
// for with Retry-After is kept to a day at most. Both throw std::runtime_error only when the HTTP
// client cannot be set up (see sendHttpRequest).

// The common update protocol of dynamic-DNS providers: GET record.url with
// "hostname=NAME[,NAME2…]&myip=ADDRESS" appended ("?" or "&" as the URL needs), Basic
// authentication with record.username and record.password, and the user agent "Quorix/<version>".
DnsUpdateResult updateDyndns2(const DnsRecordSettings& record, const QString& address,
                              const DnsExchangeContext& context);

// How the provider's response reads, for nameCount names: one answer line per name, in order.
// "good" and "nochg" are success (Updated); "911" and "dnserr", a server error (5xx) and no
// response are Retry; "badauth" (and HTTP 401), "abuse", "badagent", "!donator", "notfqdn",
// "nohost", "numhost" and any other word are Refused, by the first refusing line; HTTP 429 is Retry
// with its Retry-After. Fewer lines than names are Retry ("unvollständige Antwort"). Any other
// status is Refused by its answer word where the body begins with one, else as "HTTP <status>".
DnsUpdateResult dyndns2Outcome(const HttpResponse& response, int nameCount);

// A provider's own update URL: GET record.url with every "$IP$" replaced by the address
// (URL-encoded). Updated on a 2xx status whose body matches record.success (any body where it is
// empty); Retry on no response, a server error or 429; Refused on any other status, or a body
// that does not match.
DnsUpdateResult updateByUrl(const DnsRecordSettings& record, const QString& address,
                            const DnsExchangeContext& context);
