#include "core/dns/Rfc2136Update.h"

#include "core/dns/LdnsHandles.h"
#include "core/dns/TsigExchange.h"

#include <ldns/ldns.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Names are taken as fully qualified whether or not they end in a dot.
Field dname(const QString& name)
{
    QByteArray text = name.toUtf8();
    if (!text.endsWith('.'))
        text += '.';
    return Field(ldns_dname_new_frm_str(text.constData()));
}

[[noreturn]] void outOfMemory()
{
    throw std::runtime_error("ldns: out of memory");
}

template <typename T>
T* checked(T* made)
{
    if (!made)
        outOfMemory();
    return made;
}

Field cloned(const ldns_rdf* field)
{
    return Field(checked(ldns_rdf_clone(field)));
}

DnsUpdateResult retry(const QString& reason)
{
    return {DnsUpdateResult::Kind::Retry, reason, {}};
}

DnsUpdateResult refused(const QString& reason)
{
    return {DnsUpdateResult::Kind::Refused, reason, {}};
}

// The TSIG error of a server whose clock differs from ours by more than the fudge: it may pass.
constexpr uint16_t kBadTime = 18;

QString tsigErrorName(uint16_t error)
{
    switch (error) {
    case 16: return u"BADSIG"_s;
    case 17: return u"BADKEY"_s;
    case kBadTime: return u"BADTIME"_s;
    case 19: return u"BADMODE"_s;
    case 20: return u"BADNAME"_s;
    case 21: return u"BADALG"_s;
    case 22: return u"BADTRUNC"_s;
    default: return u"TSIG-Fehler %1"_s.arg(error);
    }
}

QString rcodeName(ldns_pkt_rcode rcode)
{
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, rcode);
    return entry ? QString::fromLatin1(entry->name) : u"RCODE %1"_s.arg(rcode);
}

// The TSIG error the server put into its reply; 0: none.
uint16_t tsigError(const ldns_pkt* reply)
{
    const ldns_rr* tsig = ldns_pkt_tsig(reply);
    return tsig && ldns_rr_rd_count(tsig) > 5 ? ldns_rdf2native_int16(ldns_rr_rdf(tsig, 5)) : 0;
}

// Whether the answer names the name as an alias: no other record may stand beside it.
bool cnameAt(const ldns_pkt* reply, const ldns_rdf* name)
{
    const ldns_rr_list* answer = ldns_pkt_answer(reply);
    for (size_t i = 0; i < ldns_rr_list_rr_count(answer); ++i) {
        const ldns_rr* record = ldns_rr_list_rr(answer, i);
        if (ldns_rr_get_type(record) == LDNS_RR_TYPE_CNAME && ldns_dname_compare(ldns_rr_owner(record), name) == 0)
            return true;
    }
    return false;
}

// What the answer tells of the records of one type at the name.
struct RecordSet {
    int count = 0;
    bool holdsAddress = false;
};

RecordSet recordSet(const ldns_pkt* reply, const ldns_rdf* name, ldns_rr_type type, const ldns_rdf* address)
{
    RecordSet set;
    const ldns_rr_list* answer = ldns_pkt_answer(reply);
    for (size_t i = 0; i < ldns_rr_list_rr_count(answer); ++i) {
        const ldns_rr* record = ldns_rr_list_rr(answer, i);
        if (ldns_rr_get_type(record) != type || ldns_rr_rd_count(record) != 1
            || ldns_dname_compare(ldns_rr_owner(record), name) != 0)
            continue;
        ++set.count;
        // Compared as data: an address has more than one way of being written.
        if (ldns_rdf_compare(ldns_rr_rdf(record, 0), address) == 0)
            set.holdsAddress = true;
    }
    return set;
}

// The owner of the first SOA record in a section; none where there is none.
const ldns_rdf* soaOwner(const ldns_rr_list* section)
{
    for (size_t i = 0; i < ldns_rr_list_rr_count(section); ++i) {
        if (ldns_rr_get_type(ldns_rr_list_rr(section, i)) == LDNS_RR_TYPE_SOA)
            return ldns_rr_owner(ldns_rr_list_rr(section, i));
    }
    return nullptr;
}

// What a fault of the exchange comes to; none where there was none.
std::optional<DnsUpdateResult> failure(TsigExchange::Fault fault)
{
    switch (fault) {
    case TsigExchange::Fault::UnusableKey: return refused(u"Schlüssel unbrauchbar"_s);
    case TsigExchange::Fault::UnknownName: return retry(u"Name unbekannt"_s);
    case TsigExchange::Fault::NoReply: return retry(u"keine Antwort"_s);
    case TsigExchange::Fault::NoConnection: return retry(u"keine Verbindung"_s);
    case TsigExchange::Fault::Stopped: return retry(u"abgebrochen"_s);
    case TsigExchange::Fault::None: break;
    }
    return std::nullopt;
}

// A reply that passed every check (its response code accepted, its signature verified), or why
// there is none.
struct Reply {
    Packet packet;
    std::optional<DnsUpdateResult> failure;
};

// Has the exchange sign and send the request, then reads its reply. A response code other than
// NOERROR or `alsoAccepted` is a failure, and so is a reply whose signature does not verify.
Reply acceptedReply(TsigExchange& exchange, ldns_pkt* request, ldns_pkt_rcode alsoAccepted = LDNS_RCODE_NOERROR)
{
    TsigExchange::Received received = exchange.ask(request);
    if (std::optional<DnsUpdateResult> failed = failure(received.fault))
        return {nullptr, failed};

    // A refusal carries its reason in the response code and TSIG error, and is not signed where
    // the server could not check our signature: those are read before the signature.
    if (const uint16_t error = tsigError(received.packet.get())) {
        const QString reason = tsigErrorName(error);
        return {nullptr, error == kBadTime ? retry(reason) : refused(reason)};
    }
    const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(received.packet.get());
    if (rcode != LDNS_RCODE_NOERROR && rcode != alsoAccepted)
        return {nullptr, rcode == LDNS_RCODE_SERVFAIL ? retry(rcodeName(rcode)) : refused(rcodeName(rcode))};

    if (!exchange.isSignedByServer(received, request))
        return {nullptr, refused(u"BADSIG"_s)};
    return {std::move(received.packet), std::nullopt};
}

Packet query(const ldns_rdf* name, ldns_rr_type type)
{
    // No recursion asked: the server is the zone's own.
    return Packet(checked(ldns_pkt_query_new(cloned(name).release(), type, LDNS_RR_CLASS_IN, 0)));
}

// The set of that type at the name goes (class ANY, no data), the one new record comes.
Packet updateMessage(Field zone, const ldns_rdf* name, ldns_rr_type type, const ldns_rdf* address, int ttl)
{
    const Ldns<ldns_rr_list> changes(checked(ldns_rr_list_new()));
    const auto add = [&](ldns_rr_class recordClass, uint32_t recordTtl, const ldns_rdf* data) {
        Ldns<ldns_rr> change(checked(ldns_rr_new()));
        ldns_rr_set_owner(change.get(), cloned(name).release());
        ldns_rr_set_type(change.get(), type);
        ldns_rr_set_class(change.get(), recordClass);
        ldns_rr_set_ttl(change.get(), recordTtl);
        if (data) {
            Field copy = cloned(data);
            if (!ldns_rr_push_rdf(change.get(), copy.get()))
                outOfMemory();
            copy.release();  // the record's now
        }
        if (!ldns_rr_list_push_rr(changes.get(), change.get()))
            outOfMemory();
        change.release();  // the list's now
    };
    add(LDNS_RR_CLASS_ANY, 0, nullptr);
    add(LDNS_RR_CLASS_IN, uint32_t(ttl), address);
    // Takes the zone's name; copies the changes.
    Packet message(checked(ldns_update_pkt_new(zone.release(), LDNS_RR_CLASS_IN, nullptr, changes.get(), nullptr)));
    // The header's recursion bit is no part of an update.
    ldns_pkt_set_rd(message.get(), false);
    return message;
}

} // namespace

bool isSupportedKeyAlgorithm(const QString& algorithm)
{
    return !tsigAlgorithmName(algorithm).isEmpty();
}

DnsUpdateResult followRfc2136(const DnsRecordSettings& record, const QString& address, int ipVersion,
                              const DnsExchangeContext& context)
{
    const ldns_rr_type type = ipVersion == 6 ? LDNS_RR_TYPE_AAAA : LDNS_RR_TYPE_A;
    const Field wanted(ldns_rdf_new_frm_str(ipVersion == 6 ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A,
                                            address.toLatin1().constData()));
    if (!wanted)
        return retry(u"Adresse ungültig"_s);
    const Field name = dname(record.name);
    if (!name)
        return refused(u"Name ungültig"_s);

    TsigExchange exchange(record, context);
    if (std::optional<DnsUpdateResult> failed = failure(exchange.findServer()))
        return *failed;

    Field zone;
    if (!record.zone.isEmpty()) {
        zone = dname(record.zone);
        if (!zone)
            return refused(u"Zone ungültig"_s);
    } else {
        // Below the apex the SOA of the zone comes in the authority section, also where the
        // name does not exist yet.
        const Reply soa = acceptedReply(exchange, query(name.get(), LDNS_RR_TYPE_SOA).get(), LDNS_RCODE_NXDOMAIN);
        if (soa.failure)
            return *soa.failure;
        if (cnameAt(soa.packet.get(), name.get()))
            return refused(u"CNAME"_s);
        const ldns_rdf* owner = soaOwner(ldns_pkt_answer(soa.packet.get()));
        if (!owner)
            owner = soaOwner(ldns_pkt_authority(soa.packet.get()));
        if (!owner) {
            const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(soa.packet.get());
            return refused(rcode == LDNS_RCODE_NXDOMAIN ? rcodeName(rcode) : u"Zone unbekannt"_s);
        }
        zone = cloned(owner);
    }

    // A name that does not exist yet is answered NXDOMAIN: the update makes it.
    const Reply held = acceptedReply(exchange, query(name.get(), type).get(), LDNS_RCODE_NXDOMAIN);
    if (held.failure)
        return *held.failure;
    if (cnameAt(held.packet.get(), name.get()))
        return refused(u"CNAME"_s);
    const RecordSet before = recordSet(held.packet.get(), name.get(), type, wanted.get());
    if (before.count == 1 && before.holdsAddress)
        return {DnsUpdateResult::Kind::AlreadyHeld, {}, {}};

    const Reply update =
        acceptedReply(exchange, updateMessage(std::move(zone), name.get(), type, wanted.get(), record.ttl).get());
    if (update.failure)
        return *update.failure;

    const Reply after = acceptedReply(exchange, query(name.get(), type).get(), LDNS_RCODE_NXDOMAIN);
    if (after.failure)
        return *after.failure;
    if (!recordSet(after.packet.get(), name.get(), type, wanted.get()).holdsAddress)
        return retry(u"nicht übernommen"_s);
    return {DnsUpdateResult::Kind::Updated, {}, {}};
}
