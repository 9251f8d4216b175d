#pragma once

#include "core/dns/DnsExchangeContext.h"
#include "core/dns/DnsRecordSettings.h"
#include "core/dns/DnsUpdateResult.h"

#include <QString>

// Has the record of one name hold the address, by a dynamic update (RFC 2136) signed with TSIG,
// sent to the zone's primary server: record.server (a name is looked up with the one bounded,
// stoppable lookup) at record.port. The messages are built, signed, read and verified by libldns;
// the sending is our own, over UDP and over TCP where a reply comes back truncated, within
// context.deadline and until context.stop is set. Every message, the questions as well, is
// signed with the key, and every reply's signature is verified: a key the server refuses shows
// before anything is changed, and only the server's own answers decide.
//
// In order:
// - the zone: record.zone, or else the SOA of record.name as the server answers it (in the answer
//   at the apex, otherwise in the authority section);
// - the record set of that type (A for ipVersion 4, AAAA for 6) is asked of the server: exactly
//   that one address is AlreadyHeld, and nothing is sent; a CNAME at the name is Refused;
// - one update message deletes the set and adds the one new record with record.ttl; the reply's
//   response code and TSIG error are read first (a refusal comes back with an unsigned TSIG),
//   then the signature of a reply that claims success is verified;
// - the set is read back: Updated only once it holds the new address.
//
// The reason is the TSIG error by name where the reply has one, else the response code by ldns's
// name of it ("NOTAUTH", "NOTIMPL"), "CNAME", or a short German text ("keine Antwort").
// Refused: NOTAUTH, REFUSED, NOTZONE, NXDOMAIN of the zone and every other refusing response code,
// the TSIG errors other than BADTIME, a reply whose signature does not verify ("BADSIG"), a CNAME
// at the name. Retry: SERVFAIL,
// BADTIME, no reply in time, no connection, a server name without an address, a stop, a read-back
// that does not show the address. A fault of ldns itself (no memory) throws std::runtime_error.
DnsUpdateResult followRfc2136(const DnsRecordSettings& record, const QString& address, int ipVersion,
                              const DnsExchangeContext& context);

// True for the key algorithms this build can sign with: hmac-sha256, hmac-sha512, hmac-sha1
// (letter case ignored, a trailing dot allowed).
bool isSupportedKeyAlgorithm(const QString& algorithm);
