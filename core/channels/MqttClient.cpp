#include "core/channels/MqttClient.h"

#include "core/http/HostLookup.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr int kKeepAliveSeconds = 10;
constexpr auto kConnectLimit = 1000ms;
// As long as the name of an echo page may take: a name server that does not answer costs this,
// not the system resolver's own time-outs.
constexpr auto kLookupLimit = 5000ms;
constexpr auto kHousekeepingInterval = 1000ms;
// A release must not hold the next query cycle up, yet a DISCONNECT still queued should leave.
constexpr auto kReleaseFlushLimit = 200ms;

void initialiseLibraryOnce()
{
    static const int result = mosquitto_lib_init();
    if (result != MOSQ_ERR_SUCCESS)
        throw std::runtime_error(std::string("libmosquitto: ") + mosquitto_strerror(result));
}

[[noreturn]] void fail(const char* what, int result)
{
    throw std::runtime_error(std::string(what) + ": " + mosquitto_strerror(result));
}

// Faults that mean "no broker there" rather than a fault of the client itself.
bool brokerUnreachable(int result, int error)
{
    if (result == MOSQ_ERR_EAI)
        return true;
    if (result != MOSQ_ERR_ERRNO)
        return false;
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
        return true;
    default:
        return false;
    }
}

// Looks without taking anything: the end of the stream, or a fault instead of data.
bool peerClosed(int descriptor)
{
    char byte;
    const ssize_t received = recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Whether the broker's side took bytes of ours before the connection ended: one that opened and
// was then reset, not one that was refused.
bool peerTookBytes(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_bytes_acked > 0;
}

} // namespace

void MqttClient::MosquittoDeleter::operator()(mosquitto* handle) const
{
    mosquitto_destroy(handle);
}

MqttClient::MqttClient(const QString& host, int port, QObject* parent)
    : QObject(parent)
    , m_host(host.toUtf8())
    , m_port(port)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectLimit);
    connect(&m_connectTimer, &QTimer::timeout, this, &MqttClient::abandonConnect);
    m_housekeepingTimer.setInterval(kHousekeepingInterval);
    connect(&m_housekeepingTimer, &QTimer::timeout, this, [this] {
        mosquitto_loop_misc(m_handle.get());
        followSocket();
    });
}

MqttClient::~MqttClient()
{
    // A connection that stands is ended with DISCONNECT, acknowledged or not, so the broker
    // sees a client that left rather than one that broke off; one still opening has nobody to
    // say it to. The result does not matter: a connection that is already gone needs none.
    if (m_handle && !m_disconnectRequested && tcpConnectionOpen())
        mosquitto_disconnect(m_handle.get());
    flushBeforeRelease();
    // The notifiers go before the socket is closed with the handle.
    delete m_readNotifier;
    delete m_writeNotifier;
}

void MqttClient::setClientId(const QByteArray& id)
{
    m_clientId = id;
}

void MqttClient::setCredentials(const QByteArray& user, const QByteArray& password)
{
    m_user = user;
    m_password = password;
}

void MqttClient::setProtocol(Protocol protocol)
{
    m_protocol = protocol;
}

void MqttClient::setTls(const MqttTlsFiles& files)
{
    m_tlsFiles = files;
}

bool MqttClient::connectToBroker(const std::atomic<bool>* stop)
{
    initialiseLibraryOnce();
    m_handle.reset();
    m_tls.reset();
    // Before anything goes out: a certificate or key that cannot be used ends the attempt here.
    if (m_tlsFiles)
        m_tls = std::make_unique<MqttTlsContext>(m_host, *m_tlsFiles);
    errno = 0;
    m_handle.reset(mosquitto_new(m_clientId.constData(), true, this));
    // Apart from memory, only the id can make this fail: empty, over 65535 bytes or not UTF-8.
    if (!m_handle)
        throw std::runtime_error(errno == ENOMEM ? "Cannot create the client: out of memory"
                                                 : "Invalid client id");
    mosquitto* handle = m_handle.get();

    int result = mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION,
                                      m_protocol == Protocol::Mqtt311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V31);
    if (result != MOSQ_ERR_SUCCESS)
        fail("Cannot select the MQTT version", result);
    // Our own context, without libmosquitto's defaults (which are on unless turned off): those
    // would check the certificate against the address handed over below, not the configured name.
    if (m_tls) {
        result = mosquitto_void_option(handle, MOSQ_OPT_SSL_CTX, m_tls->handle());
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_int_option(handle, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        if (result != MOSQ_ERR_SUCCESS)
            fail("Cannot use TLS", result);
    }
    // libmosquitto silently drops a password given without a user name;
    // decided here so the rule is visible.
    if (!m_user.isEmpty()) {
        result = mosquitto_username_pw_set(handle, m_user.constData(),
                                           m_password.isEmpty() ? nullptr : m_password.constData());
        if (result != MOSQ_ERR_SUCCESS)
            fail("Cannot set the user name", result);
    }
    mosquitto_connect_callback_set(handle, &MqttClient::onConnack);

    // libmosquitto would look the name up itself, blocking and for as long as the system
    // resolver takes; here the lookup is bounded and gives up when the program ends.
    m_addresses = lookUpHost(m_host, AF_UNSPEC, kLookupLimit, stop);
    m_nextAddress = 0;
    return connectToNextAddress();
}

// Like libmosquitto, the addresses are tried in the resolver's order until one is not refused:
// "localhost" gives ::1 first on many systems, where a broker may listen on 127.0.0.1 alone. Each
// starts the TCP connection without waiting for it; CONNECT is queued and leaves once the socket
// turns writable. A refusal that comes only later brings the next address (takeConnectResult).
bool MqttClient::connectToNextAddress()
{
    mosquitto* handle = m_handle.get();
    int result = MOSQ_ERR_EAI;
    int error = 0;
    while (m_nextAddress < m_addresses.size()) {
        errno = 0;
        result = mosquitto_connect_async(handle, m_addresses.at(m_nextAddress++).constData(), m_port,
                                         kKeepAliveSeconds);
        error = errno;
        if (result == MOSQ_ERR_SUCCESS || !brokerUnreachable(result, error))
            break;
    }
    if (result != MOSQ_ERR_SUCCESS) {
        m_handle.reset();
        if (brokerUnreachable(result, error))
            return false;
        // A broker that answers at once may fail the handshake, or refuse the client's certificate
        // right after it, before the call returns (libmosquitto sends CONNECT at once, and reports
        // what the TLS layer read with it by several codes); that is reported as a later failure
        // would be.
        if (m_tls && result != MOSQ_ERR_INVAL && result != MOSQ_ERR_NOMEM) {
            emitTlsFailed();
            return true;
        }
        if (result == MOSQ_ERR_ERRNO)
            throw std::runtime_error(std::string("Cannot connect: ") + std::strerror(error));
        fail("Cannot connect", result);
    }
    watchSocket(mosquitto_socket(handle));
    // One limit for the whole attempt, whichever address it has come to.
    if (!m_connectTimer.isActive())
        m_connectTimer.start();
    return true;
}

void MqttClient::publish(const QByteArray& topic, const QByteArray& payload, Retain retain)
{
    if (!m_handle)
        return;
    if (payload.size() > qsizetype(MQTT_MAX_PAYLOAD))
        fail("Cannot publish", MOSQ_ERR_PAYLOAD_SIZE);
    const int result = mosquitto_publish(m_handle.get(), nullptr, topic.constData(),
                                         static_cast<int>(payload.size()), payload.constData(),
                                         0, retain == Retain::Yes);
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN)
        fail("Cannot publish", result);
    followSocket();
}

void MqttClient::disconnectFromBroker()
{
    m_disconnectRequested = true;
    if (!m_handle)
        return;
    const int result = mosquitto_disconnect(m_handle.get());
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN)
        fail("Cannot disconnect", result);
    followSocket();
}

// Runs inside mosquitto_loop_read: only start the keep-alive and queue the signal.
void MqttClient::onConnack(mosquitto*, void* self, int)
{
    auto* client = static_cast<MqttClient*>(self);
    client->m_acknowledged = true;
    // Keep-alive only once acknowledged: before that libmosquitto would drop
    // the unanswered connection after the keep-alive, and it is meant to stay
    // until the client is released.
    client->m_housekeepingTimer.start();
    QMetaObject::invokeMethod(client, &MqttClient::connectionAcknowledged, Qt::QueuedConnection);
}

void MqttClient::watchSocket(int descriptor)
{
    m_readNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MqttClient::socketReadable);
    m_writeNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &MqttClient::socketWritable);
}

void MqttClient::socketReadable()
{
    if (!m_tcpOpen && !takeConnectResult())
        return;
    // libmosquitto takes a peer that closes the connection during the handshake for one that has
    // not answered yet, and keeps the socket, which would then be readable for good.
    if (m_tls && !m_tls->handshakeDone() && peerClosed(mosquitto_socket(m_handle.get()))) {
        failHandshake();
        return;
    }
    // A fault closes the socket inside libmosquitto; followSocket() notices.
    mosquitto_loop_read(m_handle.get(), 1);
    noticeTlsFailure();
    followSocket();
}

void MqttClient::socketWritable()
{
    if (!m_tcpOpen && !takeConnectResult())
        return;
    mosquitto_loop_write(m_handle.get(), 1);
    noticeTlsFailure();
    followSocket();
}

// A TLS connection that ends before CONNACK failed in its handshake or was refused right after it:
// unlike a plain connection, that is worth a reason.
void MqttClient::noticeTlsFailure()
{
    if (!m_tls || m_acknowledged || m_disconnectRequested || mosquitto_socket(m_handle.get()) >= 0)
        return;
    stopWatching();
    emitTlsFailed();
}

void MqttClient::failHandshake()
{
    stopWatching();
    m_handle.reset();
    emitTlsFailed();
}

void MqttClient::emitTlsFailed()
{
    QMetaObject::invokeMethod(this, [this, reason = m_tls->failureReason()] { emit tlsFailed(reason); },
                              Qt::QueuedConnection);
}

// The first readiness of the socket tells whether the TCP connection opened. The TLS handshake
// may already have tried to write and taken the socket's error, so a peer is asked for as well.
bool MqttClient::takeConnectResult()
{
    const int descriptor = mosquitto_socket(m_handle.get());
    int error = 0;
    socklen_t length = sizeof error;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0
        || getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        // A connection that opened, took the ClientHello and was reset before this look (the TLS
        // layer may have taken the socket's error already): the broker ended the handshake, as a
        // plain listener does. Without TLS, such a broker counts as unreachable.
        if (m_tls && peerTookBytes(descriptor))
            failHandshake();
        else if (!tryNextAddress())
            abandonConnect();
        return false;
    }
    m_tcpOpen = true;
    m_connectTimer.stop();
    return true;
}

// Also true when the connection opened since the event loop last looked at the socket.
bool MqttClient::tcpConnectionOpen()
{
    if (m_tcpOpen)
        return true;
    pollfd socket{mosquitto_socket(m_handle.get()), POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    m_tcpOpen = socket.fd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & POLLOUT)
                && getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    return m_tcpOpen;
}

// Called after every call into libmosquitto, which may have closed the
// socket or queued packets.
void MqttClient::followSocket()
{
    if (!m_readNotifier)
        return;
    if (mosquitto_socket(m_handle.get()) < 0) {
        stopWatching();
        return;
    }
    m_writeNotifier->setEnabled(!m_tcpOpen || mosquitto_want_write(m_handle.get()));
}

void MqttClient::stopWatching()
{
    m_connectTimer.stop();
    m_housekeepingTimer.stop();
    unwatchSocket();
}

void MqttClient::unwatchSocket()
{
    // Either notifier may be the sender being handled right now.
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
}

// The connection to one address was refused after the call: the next one, within the time the
// attempt has left.
bool MqttClient::tryNextAddress()
{
    if (m_nextAddress >= m_addresses.size() || !m_connectTimer.isActive())
        return false;
    unwatchSocket();
    try {
        if (!connectToNextAddress())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // A TLS failure reported at once has ended the attempt.
    if (!m_handle)
        m_connectTimer.stop();
    return true;
}

void MqttClient::abandonConnect()
{
    stopWatching();
    m_handle.reset();
    QMetaObject::invokeMethod(this, &MqttClient::connectionFailed, Qt::QueuedConnection);
}

void MqttClient::flushBeforeRelease()
{
    if (!m_handle || !m_tcpOpen)
        return;
    const QDeadlineTimer deadline(kReleaseFlushLimit);
    mosquitto* handle = m_handle.get();
    while (mosquitto_socket(handle) >= 0 && mosquitto_want_write(handle) && !deadline.hasExpired()) {
        pollfd socket{mosquitto_socket(handle), POLLOUT, 0};
        if (poll(&socket, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            return;
        mosquitto_loop_write(handle, 1);
    }
}
