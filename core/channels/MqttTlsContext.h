#pragma once

#include "core/channels/MqttTlsFiles.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;
struct x509_store_ctx_st;

// The TLS settings of one connection to a broker, handed to libmosquitto as its SSL_CTX. It
// checks the broker's certificate against the host name the user configured and sends that name
// as the server name, whatever address libmosquitto connects to: the name is looked up before
// libmosquitto sees it, so libmosquitto only knows the address. It also follows the handshake,
// so that a connection that ends before CONNACK can say why.
class MqttTlsContext {
public:
    // host: the configured name (or address) of the broker. Throws std::runtime_error, with a
    // text that begins "TLS-Fehler: ", when a file cannot be used; an encrypted key is refused,
    // never asked for.
    MqttTlsContext(const QByteArray& host, const MqttTlsFiles& files);
    ~MqttTlsContext();
    MqttTlsContext(const MqttTlsContext&) = delete;
    MqttTlsContext& operator=(const MqttTlsContext&) = delete;

    ssl_ctx_st* handle() const;
    bool handshakeDone() const;
    // Why a connection with this context ended before the broker acknowledged it, in German words.
    QString failureReason() const;

private:
    struct ContextDeleter {
        void operator()(ssl_ctx_st* context) const;
    };

    static int verifyPeer(int preverified, x509_store_ctx_st* store);
    static void followHandshake(const ssl_st* connection, int where, int value);
    static int refusePassword(char* buffer, int size, int writing, void* self);
    static MqttTlsContext* of(const ssl_st* connection);

    void loadFiles(const MqttTlsFiles& files);
    void nameTheBroker(ssl_st* connection) const;

    QByteArray m_host;
    bool m_hostIsAddress;
    std::unique_ptr<ssl_ctx_st, ContextDeleter> m_context;
    int m_verifyError = 0;      // the first fault of the broker's certificate chain; 0: none
    int m_alert = -1;           // the last alert the broker sent; -1: none
    bool m_handshakeDone = false;
    bool m_passwordAsked = false;
    bool m_clientCertificate = false;
};
