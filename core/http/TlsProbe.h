#pragma once

#include <QString>

// Whether OpenSSL 3 can be loaded in this process, and the version text it reports.
struct TlsInfo {
    bool available = false;
    QString version;
};

// Loads libcrypto.so.3 and libssl.so.3 through the system's library search. Decided once at
// program start; the libraries stay loaded for the life of the process when both are found.
TlsInfo probeTls();
