#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>

// The limits every request of the program works within: a server that cannot be reached,
// stops sending or sends too much must not hold the query cycle for long nor fill its memory.
inline constexpr std::chrono::milliseconds kHttpConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kHttpDataWaitLimit{90000};  // longest wait for the next bytes
// Counted from the moment the request goes out: a server that trickles its answer byte by byte
// never lets one wait run out, yet must not hold the query cycle past this.
inline constexpr std::chrono::milliseconds kHttpAttemptLimit{90000};
inline constexpr qsizetype kHttpMaxBodyBytes = 1024 * 1024;
// Status line and header lines together; an echo page or the Bot API sends well under 1 KiB.
inline constexpr qsizetype kHttpMaxHeadBytes = 64 * 1024;

struct HttpResponse {
    bool received = false;   // a complete response arrived (false on any network/TLS fault, time-out, or over-size head or body)
    long status = 0;
    QByteArray body;
    // The wait a Retry-After header asked for (its seconds, or the time until its date); zero
    // where the response has none.
    std::chrono::seconds retryAfter{0};
};

// Which addresses a request looks up and connects to.
enum class AddressFamily {
    Any,   // both families, as libcurl chooses among them: IPv6 first where a name has both
    IPv4,
    IPv6,
};

// One request as the program makes them all: HTTP/1.1, no redirects followed, TLS with peer
// and host-name verification. The caller says what differs between the address query and
// the notifications.
struct HttpRequest {
    enum class Method {
        Get,
        PostWithoutBody,  // the method is POST, yet no body and no Content-Length go out
    };

    Method method = Method::Get;
    QByteArray url;                           // without a scheme it is taken as http
    QByteArray allowedSchemes = "http,https";
    QList<QByteArray> headers;                // "Name: value" lines, in this order after the client's own
                                              // Host and Accept (an Accept line here replaces that one)
    QString caBundle;                         // empty: the system's trusted certificates
    std::chrono::milliseconds connectTimeout = kHttpConnectTimeout;
    std::chrono::milliseconds dataWaitLimit = kHttpDataWaitLimit;
    std::chrono::milliseconds attemptLimit = kHttpAttemptLimit;
    qsizetype maxBodyBytes = kHttpMaxBodyBytes;
    // The name lookup (bounded by connectTimeout, ended by stop) asks for this family's addresses
    // only, and the connection uses no other. An IPv6 request connects from the machine's stable
    // address where the kernel would take a temporary one (privacy extensions).
    AddressFamily family = AddressFamily::Any;
    // Set to true by another thread (the program ends, the cycle is called off): the transfer
    // ends within about 50 ms in any phase, name lookup included, and counts as not received.
    // Already true: nothing goes out. Must outlive the call.
    const std::atomic<bool>* stop = nullptr;
};

// Sends the request with a client of its own (no connection or name of an earlier request is
// reused) and waits for the whole response, blocking the calling thread. Network and TLS faults
// are not errors: they leave the response not received, and so does a stop. Throws
// std::runtime_error only when the client itself cannot be set up or fails; the message never
// contains the URL.
HttpResponse sendHttpRequest(const HttpRequest& request);
