#pragma once

#include "core/dns/DnsExchangeContext.h"
#include "core/dns/DnsRecordSettings.h"
#include "core/dns/LdnsHandles.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <ldns/ldns.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// ldns's own name of the algorithm; empty for one it cannot sign with.
QByteArray tsigAlgorithmName(const QString& algorithm);

// One record's exchanges with its server: the address it is reached at, the key every message is
// signed with, and the bounds every wait keeps. Every wait is cut into 50 ms slices, so that a
// stop is seen within one; none lasts beyond the context's deadline.
class TsigExchange {
public:
    enum class Fault {
        None,
        UnusableKey,   // the key's algorithm or secret cannot sign
        UnknownName,   // the server's name has no address
        NoReply,       // none by the deadline, or the server closed its connection without one
        NoConnection,  // the server cannot be reached at all
        Stopped,       // the stop flag was set
    };
    // The reply to one request as it came: its response code and signature not yet looked at.
    struct Received {
        Fault fault = Fault::None;
        QByteArray wire;
        Packet packet;  // none where there was a fault
    };

    TsigExchange(const DnsRecordSettings& record, const DnsExchangeContext& context);
    ~TsigExchange();

    // Looks the server up where it is given by name. A fault where no address of it is found.
    Fault findServer();
    // Gives the request a new id, signs it, sends it over UDP (over TCP where the reply comes back
    // truncated) and reads the reply to it.
    Received ask(ldns_pkt* request);
    // Whether the reply carries the server's signature with our key, over the one ask() gave the
    // request.
    bool isSignedByServer(const Received& reply, const ldns_pkt* request) const;

private:
    struct ServerAddress;
    enum class Waited { Ready, TimeUp, Stopped };

    static std::optional<ServerAddress> serverAddress(const QByteArray& text, int port);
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
    std::vector<ServerAddress> m_servers;
    size_t m_current = 0;  // the server address that answered last, or the next to try
};
