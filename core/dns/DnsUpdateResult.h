#pragma once

#include <QString>

#include <chrono>

// What one attempt to have a record hold the address came to.
struct DnsUpdateResult {
    enum class Kind {
        Updated,      // the record now holds the address (read back where the protocol can)
        AlreadyHeld,  // it held the address already: nothing was changed
        Retry,        // a failure that may pass: try again later
        Refused,      // a refusal that will not pass by itself: no more updates until the settings change
    };

    Kind kind = Kind::Retry;
    // Retry and Refused: the response code or TSIG error by its name ("NOTAUTH", "BADSIG"), the
    // provider's answer word ("badauth", "911"), "HTTP 503", or a short German text for a fault of
    // the connection ("keine Antwort"). Never a secret nor a URL.
    QString reason;
    // Retry: a wait the server asked for (HTTP 429 with Retry-After); zero: the usual back-off.
    std::chrono::seconds retryAfter{0};
};
