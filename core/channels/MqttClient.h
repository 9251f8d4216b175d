#pragma once

#include "core/channels/MqttTlsContext.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

struct mosquitto;
class QSocketNotifier;

// One connection to an MQTT broker (MQTT 3.1 or 3.1.1, over plain TCP or TLS), driven by the
// event loop of the thread that owns it: no thread of its own. Both signals
// travel through the event queue to this object, so they never run inside the
// code that received the packet, and a client deleted before delivery emits
// nothing.
class MqttClient : public QObject {
    Q_OBJECT
public:
    MqttClient(const QString& host, int port, QObject* parent = nullptr);
    // Sends DISCONNECT first when the TCP connection is open and no disconnect
    // was asked for, whether or not the broker has acknowledged it; a
    // connection still opening is just closed. Waits at most a moment for
    // unwritten packets.
    ~MqttClient() override;
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void setClientId(const QByteArray& id);
    // The user name goes out only when not empty, the password only with a user name.
    void setCredentials(const QByteArray& user, const QByteArray& password);
    enum class Protocol { Mqtt31, Mqtt311 };
    void setProtocol(Protocol protocol);  // MQTT 3.1 unless set
    // Speaks TLS, and nothing but TLS, with the broker, whose certificate must name the host given
    // at construction.
    void setTls(const MqttTlsFiles& files);

    // Starts the connection (clean session, keep-alive 10, no will) and hands
    // CONNECT over for sending. False when the broker cannot be reached at
    // once (name lookup fails, connection refused on the spot). A TLS
    // handshake that fails, even at once, ends in tlsFailed. The name is
    // looked up within 5 s, and given up at once when stop (if given) is set
    // meanwhile; either also gives false. Throws std::runtime_error for any
    // other fault while configuring or connecting; with TLS, its text begins "TLS-Fehler: " when
    // a certificate or key file cannot be used.
    bool connectToBroker(const std::atomic<bool>* stop = nullptr);
    // QoS 0; the payload goes out byte for byte. With retain, the broker keeps
    // it as the topic's last message for every later subscriber. Does nothing
    // once the connection is gone (e.g. the broker refused it in CONNACK).
    enum class Retain { No, Yes };
    void publish(const QByteArray& topic, const QByteArray& payload, Retain retain = Retain::No);
    // Sends DISCONNECT, then the socket is closed once everything queued is written.
    void disconnectFromBroker();

signals:
    void connectionAcknowledged();  // CONNACK arrived, whatever its return code
    void connectionFailed();        // the TCP connection was refused or not open within 1000 ms
    // With TLS: the connection ended before CONNACK; the reason in German words. Nothing was sent.
    void tlsFailed(const QString& reason);

private:
    struct MosquittoDeleter {
        void operator()(mosquitto* handle) const;
    };

    static void onConnack(mosquitto* handle, void* self, int returnCode);

    void watchSocket(int descriptor);
    void socketReadable();
    void socketWritable();
    void noticeTlsFailure();
    void failHandshake();
    void emitTlsFailed();
    bool takeConnectResult();
    bool tcpConnectionOpen();
    void followSocket();
    void stopWatching();
    void unwatchSocket();
    bool connectToNextAddress();
    bool tryNextAddress();
    void abandonConnect();
    void flushBeforeRelease();

    QByteArray m_host;
    int m_port;
    QByteArray m_clientId;
    QByteArray m_user;
    QByteArray m_password;
    Protocol m_protocol = Protocol::Mqtt31;
    std::optional<MqttTlsFiles> m_tlsFiles;
    // Outlives the handle, whose connection calls into it.
    std::unique_ptr<MqttTlsContext> m_tls;
    std::unique_ptr<mosquitto, MosquittoDeleter> m_handle;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_connectTimer;
    QTimer m_housekeepingTimer;
    QList<QByteArray> m_addresses;  // the broker's, in the resolver's order
    qsizetype m_nextAddress = 0;
    bool m_tcpOpen = false;
    bool m_acknowledged = false;
    bool m_disconnectRequested = false;
};
