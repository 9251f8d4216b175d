#include "core/channels/MqttTlsContext.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

bool isAddress(const QByteArray& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.constData(), address) == 1 || inet_pton(AF_INET6, host.constData(), address) == 1;
}

QString alertName(int alert)
{
    return QString::fromLatin1(SSL_alert_desc_string_long(alert));
}

int contextIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

[[noreturn]] void fail(const QString& reason)
{
    ERR_clear_error();
    throw std::runtime_error((u"TLS-Fehler: "_s + reason).toStdString());
}

// A file that cannot be read is named as such; one that can, but holds nothing usable, by what it
// lacks.
[[noreturn]] void failOnFile(const QString& key, const QString& path, const QString& lacking)
{
    if (!QFileInfo(path).isReadable())
        fail(u"%1 %2 nicht lesbar"_s.arg(key, path));
    fail(u"%1 %2 enthält %3"_s.arg(key, path, lacking));
}

QString certificateFault(int error, const QByteArray& host)
{
    switch (error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return u"Zertifikat gilt nicht für %1"_s.arg(QString::fromUtf8(host));
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return u"Zertifikat abgelaufen"_s;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return u"Zertifikat noch nicht gültig"_s;
    case X509_V_ERR_CERT_REVOKED:
        return u"Zertifikat widerrufen"_s;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return u"Zertifikat nicht vertrauenswürdig"_s;
    default:
        return u"Zertifikat ungültig (%1)"_s.arg(QString::fromUtf8(X509_verify_cert_error_string(error)));
    }
}

} // namespace

void MqttTlsContext::ContextDeleter::operator()(ssl_ctx_st* context) const
{
    SSL_CTX_free(context);
}

MqttTlsContext::MqttTlsContext(const QByteArray& host, const MqttTlsFiles& files)
    : m_host(host)
    , m_hostIsAddress(isAddress(host))
    , m_context(SSL_CTX_new(TLS_client_method()))
{
    SSL_CTX* context = m_context.get();
    if (!context || contextIndex() < 0 || !SSL_CTX_set_ex_data(context, contextIndex(), this)
        || !SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION))
        fail(u"OpenSSL nicht nutzbar"_s);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &MqttTlsContext::verifyPeer);
    SSL_CTX_set_info_callback(context, &MqttTlsContext::followHandshake);
    // OpenSSL would ask for the pass phrase of an encrypted key on the terminal, and a service or
    // a desktop program has nobody there.
    SSL_CTX_set_default_passwd_cb(context, &MqttTlsContext::refusePassword);
    SSL_CTX_set_default_passwd_cb_userdata(context, this);
    loadFiles(files);
    // Every connection made from this context checks the name; followHandshake() sets it again on
    // the connection, after libmosquitto has set up its own.
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int named = m_hostIsAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, m_host.constData())
                                      : X509_VERIFY_PARAM_set1_host(check, m_host.constData(), 0);
    if (!named)
        fail(u"Name %1 nicht prüfbar"_s.arg(QString::fromUtf8(m_host)));
}

MqttTlsContext::~MqttTlsContext() = default;

ssl_ctx_st* MqttTlsContext::handle() const
{
    return m_context.get();
}

void MqttTlsContext::loadFiles(const MqttTlsFiles& files)
{
    SSL_CTX* context = m_context.get();
    if (files.caFile.isEmpty()) {
        if (!SSL_CTX_set_default_verify_paths(context))
            fail(u"keine vertrauenswürdigen CAs im System"_s);
    } else if (!SSL_CTX_load_verify_locations(context, QFile::encodeName(files.caFile).constData(), nullptr)) {
        failOnFile(u"CAFile"_s, files.caFile, u"kein Zertifikat"_s);
    }
    if (files.certFile.isEmpty())
        return;
    m_clientCertificate = true;
    // The key before the certificate: OpenSSL refuses a key that does not match a certificate
    // already there in the same words as no key at all, and only the check below tells them apart.
    const bool keyApart = !files.keyFile.isEmpty();
    const QString keyName = keyApart ? u"KeyFile"_s : u"CertFile"_s;
    const QString keyPath = keyApart ? files.keyFile : files.certFile;
    if (!SSL_CTX_use_PrivateKey_file(context, QFile::encodeName(keyPath).constData(), SSL_FILETYPE_PEM)) {
        if (m_passwordAsked)
            fail(u"%1 %2 ist verschlüsselt; ein Kennwort wird nicht abgefragt"_s.arg(keyName, keyPath));
        failOnFile(keyName, keyPath, u"keinen Schlüssel"_s);
    }
    if (!SSL_CTX_use_certificate_chain_file(context, QFile::encodeName(files.certFile).constData()))
        failOnFile(u"CertFile"_s, files.certFile, u"kein Zertifikat"_s);
    if (!SSL_CTX_check_private_key(context))
        fail(u"%1 %2 passt nicht zu CertFile"_s.arg(keyName, keyPath));
}

bool MqttTlsContext::handshakeDone() const
{
    return m_handshakeDone;
}

QString MqttTlsContext::failureReason() const
{
    if (m_verifyError != X509_V_OK)
        return certificateFault(m_verifyError, m_host);
    // Under TLS 1.3 the broker checks the client's certificate after the client has finished its
    // handshake; its refusal is a connection closed before CONNACK, with an alert that may or may
    // not be read before the reset.
    if (m_handshakeDone)
        return m_clientCertificate
                   ? u"Verbindung gleich nach dem Handshake geschlossen (Client-Zertifikat abgelehnt?)"_s
                   : u"Verbindung gleich nach dem Handshake geschlossen (Broker verlangt ein Client-Zertifikat?)"_s;
    if (m_alert >= 0)
        return u"Broker bricht den Handshake ab (%1)"_s.arg(alertName(m_alert));
    return u"Handshake gescheitert (kein TLS an diesem Port?)"_s;
}

MqttTlsContext* MqttTlsContext::of(const SSL* connection)
{
    return static_cast<MqttTlsContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), contextIndex()));
}

int MqttTlsContext::verifyPeer(int preverified, X509_STORE_CTX* store)
{
    const auto* connection = static_cast<const SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    MqttTlsContext* self = of(connection);
    if (!preverified && self->m_verifyError == X509_V_OK)
        self->m_verifyError = X509_STORE_CTX_get_error(store);
    return preverified;
}

void MqttTlsContext::followHandshake(const SSL* connection, int where, int value)
{
    MqttTlsContext* self = of(connection);
    // libmosquitto names the server by the address it was given, just before the first handshake
    // message is written; this comes after that and before the message.
    if ((where & SSL_CB_HANDSHAKE_START) && SSL_in_before(connection))
        self->nameTheBroker(const_cast<SSL*>(connection));
    if (where & SSL_CB_HANDSHAKE_DONE)
        self->m_handshakeDone = true;
    // Alerts this side sends share the alert bit.
    if ((where & SSL_CB_ALERT) && (where & SSL_CB_READ))
        self->m_alert = value & 0xff;
}

void MqttTlsContext::nameTheBroker(SSL* connection) const
{
    // An address is never a server name; a name is sent as it was configured. (The call behind
    // SSL_set_tlsext_host_name, whose macro casts the const away in the old style.)
    SSL_ctrl(connection, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             m_hostIsAddress ? nullptr : const_cast<char*>(m_host.constData()));
    X509_VERIFY_PARAM* check = SSL_get0_param(connection);
    if (m_hostIsAddress)
        X509_VERIFY_PARAM_set1_ip_asc(check, m_host.constData());
    else
        X509_VERIFY_PARAM_set1_host(check, m_host.constData(), 0);
}

int MqttTlsContext::refusePassword(char*, int, int, void* self)
{
    static_cast<MqttTlsContext*>(self)->m_passwordAsked = true;
    return -1;
}
