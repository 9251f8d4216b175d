#include "core/system/NetworkState.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// A routing socket, closed when it goes out of scope.
class RoutingSocket {
public:
    RoutingSocket()
        : m_descriptor(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        // The kernel answers a dump at once; the limit only guards against a socket that stays silent.
        const timeval limit{1, 0};
        if (m_descriptor >= 0)
            setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RoutingSocket()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    RoutingSocket(const RoutingSocket&) = delete;
    RoutingSocket& operator=(const RoutingSocket&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

template <typename Header>
struct DumpRequest {
    nlmsghdr head;
    Header body;
};

// Calls take(message) for every message of the dump; false when the dump did not end properly.
template <typename Header, typename Take>
bool dump(const RoutingSocket& routing, quint16 type, quint32 sequence, Take take)
{
    DumpRequest<Header> request{};
    request.head.nlmsg_len = NLMSG_LENGTH(sizeof(Header));
    request.head.nlmsg_type = type;
    request.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.head.nlmsg_seq = sequence;
    // The family field leads both headers: AF_UNSPEC asks for IPv4 and IPv6 alike.
    if (send(routing.descriptor(), &request, request.head.nlmsg_len, 0) < 0)
        return false;

    // Large enough for the biggest part of a dump the kernel sends at once.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t length = recv(routing.descriptor(), buffer.data(), buffer.size(), 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        for (const char* at = buffer.data(); buffer.data() + length - at >= std::ptrdiff_t(sizeof(nlmsghdr));) {
            const auto* message = reinterpret_cast<const nlmsghdr*>(at);
            if (message->nlmsg_len < sizeof(nlmsghdr) || std::ptrdiff_t(message->nlmsg_len) > buffer.data() + length - at)
                return false;
            at += NLMSG_ALIGN(message->nlmsg_len);
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            // An interrupted dump (the tables changed meanwhile) or an error: asked again later.
            if (message->nlmsg_type == NLMSG_ERROR || (message->nlmsg_flags & NLM_F_DUMP_INTR) != 0)
                return false;
            take(message);
        }
    }
}

// The header that follows the message's own, when the message is long enough to hold it. (The C
// macros for this cast away const.)
template <typename Header>
const Header* payload(const nlmsghdr* message)
{
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(Header)))
        return nullptr;
    return reinterpret_cast<const Header*>(reinterpret_cast<const char*>(message) + NLMSG_HDRLEN);
}

// Calls visit(attribute) for each attribute after the header, up to the message's end.
template <typename Header, typename Visit>
void forEachAttribute(const nlmsghdr* message, Visit visit)
{
    const char* at = reinterpret_cast<const char*>(message) + NLMSG_LENGTH(NLMSG_ALIGN(sizeof(Header)));
    const char* const end = reinterpret_cast<const char*>(message) + message->nlmsg_len;
    while (end - at >= std::ptrdiff_t(sizeof(rtattr))) {
        const auto* attribute = reinterpret_cast<const rtattr*>(at);
        if (attribute->rta_len < sizeof(rtattr) || std::ptrdiff_t(attribute->rta_len) > end - at)
            return;
        visit(attribute);
        at += RTA_ALIGN(attribute->rta_len);
    }
}

QByteArray attributeBytes(const rtattr* attribute)
{
    return QByteArray(reinterpret_cast<const char*>(attribute) + RTA_LENGTH(0), int(attribute->rta_len - RTA_LENGTH(0)));
}

quint32 attributeNumber(const rtattr* attribute)
{
    quint32 value = 0;
    if (attribute->rta_len >= RTA_LENGTH(sizeof value))
        std::memcpy(&value, reinterpret_cast<const char*>(attribute) + RTA_LENGTH(0), sizeof value);
    return value;
}

QByteArray numberBytes(quint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

void takeAddress(const nlmsghdr* message, unsigned int loopbackIndex, NetworkState& state)
{
    const auto* header = payload<ifaddrmsg>(message);
    if (message->nlmsg_type != RTM_NEWADDR || !header)
        return;
    if (header->ifa_scope != RT_SCOPE_UNIVERSE || header->ifa_index == loopbackIndex)
        return;
    quint32 flags = header->ifa_flags;
    QByteArray address;
    QByteArray local;
    forEachAttribute<ifaddrmsg>(message, [&](const rtattr* attribute) {
        if (attribute->rta_type == IFA_ADDRESS)
            address = attributeBytes(attribute);
        else if (attribute->rta_type == IFA_LOCAL)
            local = attributeBytes(attribute);
        else if (attribute->rta_type == IFA_FLAGS)
            flags = attributeNumber(attribute);  // the full set; the header holds only the low 8 bits
    });
    // Not yet usable, or never: the machine does not send from such an address.
    if ((flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0)
        return;
    // On a point-to-point link IFA_ADDRESS names the peer; IFA_LOCAL is the machine's own.
    const QByteArray own = local.isEmpty() ? address : local;
    if (own.isEmpty())
        return;
    state.addresses.insert(QByteArray(1, char(header->ifa_family)) + numberBytes(header->ifa_index) + own
                           + char(header->ifa_prefixlen));
}

void takeRoute(const nlmsghdr* message, NetworkState& state)
{
    const auto* header = payload<rtmsg>(message);
    if (message->nlmsg_type != RTM_NEWROUTE || !header)
        return;
    if (header->rtm_dst_len != 0 || header->rtm_type != RTN_UNICAST)
        return;
    quint32 table = header->rtm_table;
    QByteArray way;
    forEachAttribute<rtmsg>(message, [&](const rtattr* attribute) {
        if (attribute->rta_type == RTA_TABLE)
            table = attributeNumber(attribute);
        else if (attribute->rta_type == RTA_OIF || attribute->rta_type == RTA_GATEWAY
                 || attribute->rta_type == RTA_MULTIPATH)
            way += char(attribute->rta_type) + attributeBytes(attribute);
    });
    // The local table holds the machine's own addresses, never a way out.
    if (table == RT_TABLE_LOCAL)
        return;
    state.defaultRoutes.insert(QByteArray(1, char(header->rtm_family)) + numberBytes(table) + way);
}

} // namespace

std::optional<NetworkState> readNetworkState()
{
    const RoutingSocket routing;
    if (!routing.isOpen())
        return std::nullopt;
    const unsigned int loopbackIndex = if_nametoindex("lo");
    NetworkState state;
    const bool complete =
        dump<ifaddrmsg>(routing, RTM_GETADDR, 1,
                        [&](const nlmsghdr* message) { takeAddress(message, loopbackIndex, state); })
        && dump<rtmsg>(routing, RTM_GETROUTE, 2, [&](const nlmsghdr* message) { takeRoute(message, state); });
    if (!complete)
        return std::nullopt;
    return state;
}
