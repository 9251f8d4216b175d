#include "core/dns/Rfc2136Update.h"

#include "core/http/HostLookup.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QRandomGenerator>
#include <QtEndian>

#include <ldns/ldns.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Every wait is cut into slices this long, so that a stop is seen within one.
constexpr std::chrono::milliseconds kSlice{50};
// A datagram may be lost on the way: sent again after this, then after twice as long each time.
constexpr std::chrono::milliseconds kFirstResend{1000};
// The clock difference the server may see in our signature's time, as the usual tools allow.
constexpr uint16_t kFudgeSeconds = 300;
// The largest DNS message; a datagram is read whole into a buffer this large.
constexpr qsizetype kMaxMessage = 65535;

struct LdnsDeleter {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
    void operator()(ldns_rdf* field) const { ldns_rdf_deep_free(field); }
    void operator()(ldns_rr* record) const { ldns_rr_free(record); }
    void operator()(ldns_rr_list* list) const { ldns_rr_list_deep_free(list); }
    void operator()(uint8_t* wire) const { std::free(wire); }
};
template <typename T>
using Ldns = std::unique_ptr<T, LdnsDeleter>;
using Packet = Ldns<ldns_pkt>;
using Field = Ldns<ldns_rdf>;

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

struct ServerAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// An address given as text, with the port; none where the text is no address.
std::optional<ServerAddress> serverAddress(const QByteArray& text, int port)
{
    ServerAddress server;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&server.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&server.storage);
    if (inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        server.length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        server.length = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    return server;
}

// ldns's own name of the algorithm; empty for one it cannot sign with.
QByteArray ldnsAlgorithm(const QString& algorithm)
{
    QString name = algorithm.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"hmac-sha256"_s || name == u"hmac-sha512"_s || name == u"hmac-sha1"_s)
        return name.toLatin1() + '.';
    return {};
}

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

// A reply that passed every check (its response code accepted, its signature verified), or why
// there is none.
struct Reply {
    Packet packet;
    std::optional<DnsUpdateResult> failure;
};

// One record's exchanges with its server: the address it is reached at, the key every message is
// signed with, and the bounds every wait keeps.
class Exchange {
public:
    Exchange(const DnsRecordSettings& record, const DnsExchangeContext& context);

    // Looks the server up where it is given by name. A failure where it cannot be reached at all.
    std::optional<DnsUpdateResult> findServer();
    // Signs the request, sends it and reads its reply. A response code other than NOERROR or
    // `alsoAccepted` is a failure, and so is a reply whose signature does not verify.
    Reply ask(ldns_pkt* request, ldns_pkt_rcode alsoAccepted = LDNS_RCODE_NOERROR);

private:
    enum class Fault { None, NoReply, NoConnection, Stopped };
    enum class Waited { Ready, TimeUp, Stopped };
    struct Received {
        Fault fault = Fault::None;
        QByteArray wire;
        Packet packet;
    };

    bool stopped() const;
    Waited waitFor(int fd, short events, const QDeadlineTimer& until) const;
    Received transmit(const QByteArray& query, uint16_t id);
    Received overUdp(const ServerAddress& server, const QByteArray& query, uint16_t id) const;
    Received overTcp(const ServerAddress& server, const QByteArray& query, uint16_t id) const;
    static bool isReplyTo(const ldns_pkt* reply, uint16_t id);

    const DnsRecordSettings& m_record;
    const DnsExchangeContext& m_context;
    QByteArray m_keyName;
    QByteArray m_keySecret;
    QByteArray m_algorithm;
    QList<ServerAddress> m_servers;
    qsizetype m_current = 0;  // the server address that answered last, or the next to try
};

Exchange::Exchange(const DnsRecordSettings& record, const DnsExchangeContext& context)
    : m_record(record)
    , m_context(context)
    // The signature covers the key's name in its canonical form, which is lower case.
    , m_keyName(record.keyName.toLower().toUtf8())
    , m_keySecret(record.keySecret.toLatin1())
    , m_algorithm(ldnsAlgorithm(record.keyAlgorithm))
{
}

bool Exchange::stopped() const
{
    return m_context.stop && m_context.stop->load();
}

std::optional<DnsUpdateResult> Exchange::findServer()
{
    const QByteArray host = m_record.server.toUtf8();
    QList<QByteArray> addresses{host};
    if (!serverAddress(host, m_record.port)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_context.deadline.remainingTimeAsDuration());
        addresses = lookUpHost(host, AF_UNSPEC, std::min<std::chrono::milliseconds>(left, std::chrono::hours(24)),
                               m_context.stop);
    }
    for (const QByteArray& text : addresses) {
        if (std::optional<ServerAddress> server = serverAddress(text, m_record.port))
            m_servers.append(*server);
    }
    if (!m_servers.isEmpty())
        return std::nullopt;
    if (stopped())
        return retry(u"abgebrochen"_s);
    return retry(m_context.deadline.hasExpired() ? u"keine Antwort"_s : u"Name unbekannt"_s);
}

Reply Exchange::ask(ldns_pkt* request, ldns_pkt_rcode alsoAccepted)
{
    const auto id = static_cast<uint16_t>(QRandomGenerator::system()->bounded(0x10000));
    ldns_pkt_set_id(request, id);
    if (m_algorithm.isEmpty()
        || ldns_pkt_tsig_sign(request, m_keyName.constData(), m_keySecret.constData(), kFudgeSeconds,
                              m_algorithm.constData(), nullptr)
               != LDNS_STATUS_OK)
        return {nullptr, refused(u"Schlüssel unbrauchbar"_s)};

    uint8_t* wireData = nullptr;
    size_t wireSize = 0;
    if (ldns_pkt2wire(&wireData, request, &wireSize) != LDNS_STATUS_OK)
        throw std::runtime_error("ldns: cannot write a DNS message");
    const Ldns<uint8_t> wire(wireData);

    Received received = transmit(QByteArray(reinterpret_cast<const char*>(wire.get()), qsizetype(wireSize)), id);
    switch (received.fault) {
    case Fault::None: break;
    case Fault::NoReply: return {nullptr, retry(u"keine Antwort"_s)};
    case Fault::NoConnection: return {nullptr, retry(u"keine Verbindung"_s)};
    case Fault::Stopped: return {nullptr, retry(u"abgebrochen"_s)};
    }

    // A refusal carries its reason in the response code and TSIG error, and is not signed where
    // the server could not check our signature: those are read before the signature.
    if (const uint16_t error = tsigError(received.packet.get())) {
        const QString reason = tsigErrorName(error);
        return {nullptr, error == kBadTime ? retry(reason) : refused(reason)};
    }
    const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(received.packet.get());
    if (rcode != LDNS_RCODE_NOERROR && rcode != alsoAccepted)
        return {nullptr, rcode == LDNS_RCODE_SERVFAIL ? retry(rcodeName(rcode)) : refused(rcodeName(rcode))};

    const ldns_rr* sent = ldns_pkt_tsig(request);
    if (!ldns_pkt_tsig_verify(received.packet.get(), reinterpret_cast<const uint8_t*>(received.wire.constData()),
                              size_t(received.wire.size()), m_keyName.constData(), m_keySecret.constData(),
                              ldns_rr_rdf(sent, 3)))
        return {nullptr, refused(u"BADSIG"_s)};
    return {std::move(received.packet), std::nullopt};
}

Exchange::Waited Exchange::waitFor(int fd, short events, const QDeadlineTimer& until) const
{
    const QDeadlineTimer end = std::min(until, m_context.deadline);
    for (;;) {
        if (stopped())
            return Waited::Stopped;
        if (end.hasExpired())
            return Waited::TimeUp;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end.remainingTimeAsDuration());
        pollfd watched{fd, events, 0};
        if (::poll(&watched, 1, int(std::min(left, kSlice).count())) > 0)
            return Waited::Ready;
    }
}

bool Exchange::isReplyTo(const ldns_pkt* reply, uint16_t id)
{
    return reply && ldns_pkt_qr(reply) && ldns_pkt_id(reply) == id;
}

Exchange::Received Exchange::transmit(const QByteArray& query, uint16_t id)
{
    for (;;) {
        const ServerAddress& server = m_servers.at(m_current);
        Received received = overUdp(server, query, id);
        // Another address of the server's name may answer where this one does not listen.
        if (received.fault == Fault::NoConnection && m_current + 1 < m_servers.size()) {
            ++m_current;
            continue;
        }
        if (received.fault == Fault::None && ldns_pkt_tc(received.packet.get()))
            return overTcp(server, query, id);
        return received;
    }
}

Exchange::Received Exchange::overUdp(const ServerAddress& server, const QByteArray& query, uint16_t id) const
{
    const Socket socket(::socket(server.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Connected, the socket takes datagrams from the server's address alone, and learns of a
    // port where nothing listens.
    if (socket.fd() < 0 || ::connect(socket.fd(), server.address(), server.length) != 0)
        return {Fault::NoConnection, {}, nullptr};

    std::chrono::milliseconds resendAfter = kFirstResend;
    QDeadlineTimer resend(0);
    QByteArray datagram(kMaxMessage, Qt::Uninitialized);
    for (;;) {
        if (resend.hasExpired()) {
            if (::send(socket.fd(), query.constData(), size_t(query.size()), 0) < 0 && errno != EAGAIN)
                return {Fault::NoConnection, {}, nullptr};
            resend.setRemainingTime(resendAfter);
            resendAfter *= 2;
        }
        switch (waitFor(socket.fd(), POLLIN, resend)) {
        case Waited::Stopped: return {Fault::Stopped, {}, nullptr};
        case Waited::TimeUp:
            if (m_context.deadline.hasExpired())
                return {Fault::NoReply, {}, nullptr};
            continue;
        case Waited::Ready: break;
        }
        const ssize_t size = ::recv(socket.fd(), datagram.data(), size_t(datagram.size()), 0);
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return {Fault::NoConnection, {}, nullptr};
        }
        ldns_pkt* parsed = nullptr;
        if (ldns_wire2pkt(&parsed, reinterpret_cast<const uint8_t*>(datagram.constData()), size_t(size))
            != LDNS_STATUS_OK)
            continue;  // not a DNS message: a stray datagram
        Packet reply(parsed);
        if (isReplyTo(reply.get(), id))
            return {Fault::None, datagram.left(size), std::move(reply)};
    }
}

Exchange::Received Exchange::overTcp(const ServerAddress& server, const QByteArray& query, uint16_t id) const
{
    const Socket socket(::socket(server.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0
        || (::connect(socket.fd(), server.address(), server.length) != 0 && errno != EINPROGRESS))
        return {Fault::NoConnection, {}, nullptr};

    const QDeadlineTimer noEarlierEnd(QDeadlineTimer::Forever);
    const auto wait = [&](short events) -> std::optional<Received> {
        switch (waitFor(socket.fd(), events, noEarlierEnd)) {
        case Waited::Ready: return std::nullopt;
        case Waited::Stopped: return Received{Fault::Stopped, {}, nullptr};
        case Waited::TimeUp: break;
        }
        return Received{Fault::NoReply, {}, nullptr};
    };

    if (std::optional<Received> failed = wait(POLLOUT))
        return std::move(*failed);
    int error = 0;
    socklen_t errorSize = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0)
        return {Fault::NoConnection, {}, nullptr};

    // On a stream every message is preceded by its length, two bytes in network order.
    QByteArray pending(2, Qt::Uninitialized);
    qToBigEndian(quint16(query.size()), pending.data());
    pending += query;
    while (!pending.isEmpty()) {
        const ssize_t sent = ::send(socket.fd(), pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return {Fault::NoConnection, {}, nullptr};
        if (sent > 0)
            pending.remove(0, sent);
        else if (std::optional<Received> failed = wait(POLLOUT))
            return std::move(*failed);
    }

    QByteArray stream;
    char chunk[4096];
    for (;;) {
        while (stream.size() >= 2) {
            const qsizetype length = qFromBigEndian<quint16>(stream.constData());
            if (stream.size() < 2 + length)
                break;
            const QByteArray message = stream.mid(2, length);
            stream.remove(0, 2 + length);
            ldns_pkt* parsed = nullptr;
            if (ldns_wire2pkt(&parsed, reinterpret_cast<const uint8_t*>(message.constData()), size_t(message.size()))
                != LDNS_STATUS_OK)
                continue;
            Packet reply(parsed);
            if (isReplyTo(reply.get(), id))
                return {Fault::None, message, std::move(reply)};
        }
        if (std::optional<Received> failed = wait(POLLIN))
            return std::move(*failed);
        const ssize_t size = ::recv(socket.fd(), chunk, sizeof chunk, 0);
        if (size == 0)
            return {Fault::NoReply, {}, nullptr};  // closed by the server without a reply
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return {Fault::NoConnection, {}, nullptr};
        }
        stream.append(chunk, size);
    }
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
    return !ldnsAlgorithm(algorithm).isEmpty();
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

    Exchange exchange(record, context);
    if (std::optional<DnsUpdateResult> failure = exchange.findServer())
        return *failure;

    Field zone;
    if (!record.zone.isEmpty()) {
        zone = dname(record.zone);
        if (!zone)
            return refused(u"Zone ungültig"_s);
    } else {
        // Below the apex the SOA of the zone comes in the authority section, also where the
        // name does not exist yet.
        const Reply soa = exchange.ask(query(name.get(), LDNS_RR_TYPE_SOA).get(), LDNS_RCODE_NXDOMAIN);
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
    const Reply held = exchange.ask(query(name.get(), type).get(), LDNS_RCODE_NXDOMAIN);
    if (held.failure)
        return *held.failure;
    if (cnameAt(held.packet.get(), name.get()))
        return refused(u"CNAME"_s);
    const RecordSet before = recordSet(held.packet.get(), name.get(), type, wanted.get());
    if (before.count == 1 && before.holdsAddress)
        return {DnsUpdateResult::Kind::AlreadyHeld, {}, {}};

    const Reply update = exchange.ask(updateMessage(std::move(zone), name.get(), type, wanted.get(), record.ttl).get());
    if (update.failure)
        return *update.failure;

    const Reply after = exchange.ask(query(name.get(), type).get(), LDNS_RCODE_NXDOMAIN);
    if (after.failure)
        return *after.failure;
    if (!recordSet(after.packet.get(), name.get(), type, wanted.get()).holdsAddress)
        return retry(u"nicht übernommen"_s);
    return {DnsUpdateResult::Kind::Updated, {}, {}};
}
