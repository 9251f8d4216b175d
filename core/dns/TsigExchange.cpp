/*
 * Signs DNS messages with one key, sends them to a server and hands back the reply as parsed
 * packet and raw bytes. findServer() has to succeed first, because transmit() picks from the
 * addresses it collects. ask() then gives the request its id and signature and passes the bytes to
 * overUdp(), and to overTcp() if that reply is truncated. A found reply is not yet verified: the
 * caller does that with isSignedByServer() and the same request object, which holds the signature.
 * Both transports wait through waitFor(), which applies the stop flag and the deadline.
 */
#include "core/dns/TsigExchange.h"

#include "core/http/HostLookup.h"

#include <QList>
#include <QRandomGenerator>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Owns one descriptor and closes it on each way out of a transport. It accepts -1, so the result
// of socket() can be tested after construction. Copying is off because two owners would close the
// same number twice, by then perhaps another file's.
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

} // namespace

// Holds either address family in one storage. length has to be the size of the structure really
// filled in, as connect() is given it along with address().
struct TsigExchange::ServerAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Lower-cases the name, drops one trailing dot and puts one back on a match: "HMAC-SHA256." and
// "hmac-sha256" both give "hmac-sha256.". An empty result makes ask() report UnusableKey.
QByteArray tsigAlgorithmName(const QString& algorithm)
{
    QString name = algorithm.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"hmac-sha256"_s || name == u"hmac-sha512"_s || name == u"hmac-sha1"_s)
        return name.toLatin1() + '.';
    return {};
}

// An address given as text, with the port; none where the text is no address.
std::optional<TsigExchange::ServerAddress> TsigExchange::serverAddress(const QByteArray& text, int port)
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

// The record and the context are kept as references, so both must outlive the exchange. The key's
// name, secret and algorithm are converted once here and serve signing and verifying alike.
TsigExchange::TsigExchange(const DnsRecordSettings& record, const DnsExchangeContext& context)
    : m_record(record)
    , m_context(context)
    // The signature covers the key's name in its canonical form, which is lower case.
    , m_keyName(record.keyName.toLower().toUtf8())
    , m_keySecret(record.keySecret.toLatin1())
    , m_algorithm(tsigAlgorithmName(record.keyAlgorithm))
{
}

// Defined here because destroying the vector of ServerAddress needs the complete type, which the
// header only declares.
TsigExchange::~TsigExchange() = default;

// A null stop pointer means that the caller offers no way to stop.
bool TsigExchange::stopped() const
{
    return m_context.stop && m_context.stop->load();
}

TsigExchange::Fault TsigExchange::findServer()
{
    const QByteArray host = m_record.server.toUtf8();
    QList<QByteArray> addresses{host};
    // A server given as a numeric address needs no lookup and stays the list's one entry.
    if (!serverAddress(host, m_record.port)) {
        // The lookup may use up what is left of the deadline, but is capped at 24 hours, so that a
        // deadline of "forever" still gives it a finite limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_context.deadline.remainingTimeAsDuration());
        addresses = lookUpHost(host, AF_UNSPEC, std::min<std::chrono::milliseconds>(left, std::chrono::hours(24)),
                               m_context.stop);
    }
    for (const QByteArray& text : addresses) {
        if (std::optional<ServerAddress> server = serverAddress(text, m_record.port))
            m_servers.push_back(*server);
    }
    if (!m_servers.empty())
        return Fault::None;
    if (stopped())
        return Fault::Stopped;
    // With the deadline expired, an empty result does not show that the name has no address, so it
    // counts as NoReply.
    return m_context.deadline.hasExpired() ? Fault::NoReply : Fault::UnknownName;
}

TsigExchange::Received TsigExchange::ask(ldns_pkt* request)
{
    const auto id = static_cast<uint16_t>(QRandomGenerator::system()->bounded(0x10000));
    // The id has to be set before signing, since the signature covers the message with its id.
    ldns_pkt_set_id(request, id);
    if (m_algorithm.isEmpty()
        || ldns_pkt_tsig_sign(request, m_keyName.constData(), m_keySecret.constData(), kFudgeSeconds,
                              m_algorithm.constData(), nullptr)
               != LDNS_STATUS_OK)
        return {Fault::UnusableKey, {}, nullptr};

    uint8_t* wireData = nullptr;
    size_t wireSize = 0;
    if (ldns_pkt2wire(&wireData, request, &wireSize) != LDNS_STATUS_OK)
        throw std::runtime_error("ldns: cannot write a DNS message");
    // ldns allocates the buffer and leaves freeing it to the caller. The QByteArray below copies
    // the bytes before the handle frees them.
    const Ldns<uint8_t> wire(wireData);
    return transmit(QByteArray(reinterpret_cast<const char*>(wire.get()), qsizetype(wireSize)), id);
}

// Checks the bytes as received, because writing the parsed packet out again could compress names
// differently. Field 3 of the request's TSIG record is its signature, which the reply's signature
// also covers, so a reply signed for another request does not verify. The request must have been
// through ask(), and the reply must be free of a fault.
bool TsigExchange::isSignedByServer(const Received& reply, const ldns_pkt* request) const
{
    const ldns_rr* sent = ldns_pkt_tsig(request);
    return ldns_pkt_tsig_verify(reply.packet.get(), reinterpret_cast<const uint8_t*>(reply.wire.constData()),
                                size_t(reply.wire.size()), m_keyName.constData(), m_keySecret.constData(),
                                ldns_rr_rdf(sent, 3));
}

TsigExchange::Waited TsigExchange::waitFor(int fd, short events, const QDeadlineTimer& until) const
{
    // Whichever ends first bounds the wait, so a caller seeing TimeUp must check the deadline
    // itself to tell the two apart.
    const QDeadlineTimer end = std::min(until, m_context.deadline);
    for (;;) {
        if (stopped())
            return Waited::Stopped;
        if (end.hasExpired())
            return Waited::TimeUp;
        // Rounded up so that 0.4 ms left becomes a 1 ms poll; rounded down, it would be 0 and the
        // loop would spin until the end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end.remainingTimeAsDuration());
        pollfd watched{fd, events, 0};
        // An error or hang-up on the socket also counts as Ready; the caller's next socket call
        // then reports it. An interrupted poll just goes round again.
        if (::poll(&watched, 1, int(std::min(left, kSlice).count())) > 0)
            return Waited::Ready;
    }
}

// Takes a null packet as no reply. The QR bit tells a response from a query that carries the same
// id.
bool TsigExchange::isReplyTo(const ldns_pkt* reply, uint16_t id)
{
    return reply && ldns_pkt_qr(reply) && ldns_pkt_id(reply) == id;
}

// m_current outlives the call: if the first of three addresses refuses and the second answers,
// later requests start at the second. NoReply does not move on, as the deadline may already be
// used up.
TsigExchange::Received TsigExchange::transmit(const QByteArray& query, uint16_t id)
{
    for (;;) {
        const ServerAddress& server = m_servers.at(m_current);
        Received received = overUdp(server, query, id);
        // Another address of the server's name may answer where this one does not listen.
        if (received.fault == Fault::NoConnection && m_current + 1 < m_servers.size()) {
            ++m_current;
            continue;
        }
        // The same signed bytes go to the same address over TCP, so the request's signature still
        // fits the reply.
        if (received.fault == Fault::None && ldns_pkt_tc(received.packet.get()))
            return overTcp(server, query, id);
        return received;
    }
}

TsigExchange::Received TsigExchange::overUdp(const ServerAddress& server, const QByteArray& query, uint16_t id) const
{
    const Socket socket(::socket(server.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Connected, the socket takes datagrams from the server's address alone, and learns of a
    // port where nothing listens.
    if (socket.fd() < 0 || ::connect(socket.fd(), server.address(), server.length) != 0)
        return {Fault::NoConnection, {}, nullptr};

    std::chrono::milliseconds resendAfter = kFirstResend;
    // Already expired, so the first pass sends at once. With the doubling, sends fall at about 0,
    // 1, 3 and 7 seconds.
    QDeadlineTimer resend(0);
    QByteArray datagram(kMaxMessage, Qt::Uninitialized);
    for (;;) {
        if (resend.hasExpired()) {
            // A full send buffer (EAGAIN) is treated like a lost datagram: the next resend makes
            // up for it.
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
        // Resends keep the id, so a late reply to an earlier send is accepted too. Anything else
        // is dropped and the wait goes on.
        if (isReplyTo(reply.get(), id))
            return {Fault::None, datagram.left(size), std::move(reply)};
    }
}

TsigExchange::Received TsigExchange::overTcp(const ServerAddress& server, const QByteArray& query, uint16_t id) const
{
    const Socket socket(::socket(server.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0
        || (::connect(socket.fd(), server.address(), server.length) != 0 && errno != EINPROGRESS))
        return {Fault::NoConnection, {}, nullptr};

    // Never ends by itself, which leaves the context's deadline as the one time limit in
    // waitFor().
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
    // A non-blocking connect turns writable on failure as well as on success; SO_ERROR tells which
    // it was.
    int error = 0;
    socklen_t errorSize = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0)
        return {Fault::NoConnection, {}, nullptr};

    // On a stream every message is preceded by its length, two bytes in network order.
    QByteArray pending(2, Qt::Uninitialized);
    // A query of 300 bytes is preceded by 0x01 0x2C.
    qToBigEndian(quint16(query.size()), pending.data());
    pending += query;
    while (!pending.isEmpty()) {
        // MSG_NOSIGNAL makes a connection closed by the server come back as an error instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(socket.fd(), pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return {Fault::NoConnection, {}, nullptr};
        // A send may take just part of the data: that part is removed and the rest tried again,
        // with a wait only when nothing was taken.
        if (sent > 0)
            pending.remove(0, sent);
        else if (std::optional<Received> failed = wait(POLLOUT))
            return std::move(*failed);
    }

    QByteArray stream;
    char chunk[4096];
    for (;;) {
        // One read may bring part of a message or several. With a length of 100 and 60 bytes held,
        // the loop breaks and reads on until 102 are there. Messages already held are used up
        // before waiting, since poll() would not report them again.
        while (stream.size() >= 2) {
            const qsizetype length = qFromBigEndian<quint16>(stream.constData());
            if (stream.size() < 2 + length)
                break;
            const QByteArray message = stream.mid(2, length);
            // Removed before parsing, so that an unreadable or foreign message is passed over and
            // the next length stands at the front.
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
