#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <atomic>

// What every exchange of a record's update works within.
struct DnsExchangeContext {
    // The end of the record's time: every wait of the exchange (name lookup, connection, each
    // reply) ends by then, and the attempt counts as a failure that may pass.
    QDeadlineTimer deadline;
    // Set by another thread at the end of the program: the exchange ends within about 50 ms and
    // counts as a failure that may pass. Must outlive the call.
    const std::atomic<bool>* stop = nullptr;
    // For the HTTP protocols.
    bool tlsAvailable = true;
    QString caBundle;  // empty: the system's trusted certificates
};
