/*
 * Turns datagrams on the announcement port into the announced signal. The constructor opens a
 * non-blocking UDP socket and ties a read notifier to it, so the event loop calls
 * readAnnouncements, which drops whatever is not a successful answer from the named router. Where
 * socket or bind fails, there is no notifier and no signal.
 */
#include "core/router/NatPmpAnnouncements.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint16 kAnnouncementPort = 5350;
constexpr char kAllHosts[] = "224.0.0.1";
// Version 0, opcode 128 (public-address answer), result 0, seconds since start, the address.
constexpr int kAnnouncementSize = 12;

} // namespace

NatPmpAnnouncements::NatPmpAnnouncements(const QString& routerAddress, QObject* parent)
    : QObject(parent)
    , m_routerAddress(routerAddress)
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0)
        return;
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kAnnouncementPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(m_socket);
        // isListening reads this -1, and it keeps the destructor from closing the descriptor
        // again.
        m_socket = -1;
        return;
    }
    // Every interface is a member of the all-hosts group already; joining it names the group for
    // this socket too, and a refusal changes nothing.
    ip_mreq membership{};
    inet_pton(AF_INET, kAllHosts, &membership.imr_multiaddr);
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);

    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NatPmpAnnouncements::readAnnouncements);
}

NatPmpAnnouncements::~NatPmpAnnouncements()
{
    // Deleted here, not left to QObject's child clean-up, which runs only after the descriptor is
    // closed.
    delete m_notifier;
    if (m_socket >= 0)
        close(m_socket);
}

bool NatPmpAnnouncements::isListening() const
{
    return m_socket >= 0;
}

void NatPmpAnnouncements::readAnnouncements()
{
    unsigned char datagram[64];
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t size;
    // Empties the queue in one call; once nothing waits, the non-blocking socket returns -1 and
    // ends the loop.
    while ((size = recvfrom(m_socket, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize))
           >= 0) {
        char senderText[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, senderText, sizeof senderText);
        senderSize = sizeof sender;
        // Compared as text, so the router's address must be in the plain dotted form that
        // inet_ntop writes.
        if (QString::fromLatin1(senderText) != m_routerAddress)
            continue;
        if (size < kAnnouncementSize || datagram[0] != 0 || datagram[1] != 128 || datagram[2] != 0 || datagram[3] != 0)
            continue;
        char wanText[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, datagram + 8, wanText, sizeof wanText);
        emit announced(QString::fromLatin1(wanText));
    }
}
