#pragma once

#include "core/http/HttpTransfer.h"

#include <QString>

#include <atomic>
#include <chrono>

// How one GET request of the query cycle is made. The defaults are the
// production values; tests shorten the waits and point the CA bundle at
// their own test CA.
struct HttpGetOptions {
    bool tlsAvailable = true;                       // from the TLS probe at start-up
    QString caBundle;                               // empty: the system's trusted certificates
    std::chrono::milliseconds connectTimeout = kHttpConnectTimeout; // name lookup, TCP and TLS together
    std::chrono::milliseconds dataWaitLimit = kHttpDataWaitLimit; // longest wait for the next bytes of the response
    std::chrono::milliseconds attemptLimit = kHttpAttemptLimit;   // longest time for the whole response
    qsizetype maxBodyBytes = kHttpMaxBodyBytes;
    AddressFamily family = AddressFamily::Any;      // the watched address's family
    const std::atomic<bool>* stop = nullptr;        // see HttpRequest::stop
};

// Sends one GET request with a client of its own and waits for the whole
// response, blocking the calling thread. Network and TLS faults are not
// errors: they leave the response not received. Throws std::runtime_error
// only when the client itself cannot be set up.
HttpResponse httpGet(const QString& url, const HttpGetOptions& options);

// Received, with a 2xx status and at least one byte of body.
bool isUsable(const HttpResponse& response);
