#pragma once

#include "core/http/HttpGet.h"

#include <QString>
#include <QStringList>

#include <optional>

// The answer of one echo page that begins with an address of the watched family.
struct PageAnswer {
    QStringList lines;
    QString address;  // the address it begins with, as leadingAddress() writes it
};

struct AddressQueryResult {
    bool answered = false;
    QStringList lines;
    QString address;
    qsizetype answeredBy = -1;  // the position in the URL list of the page that answered
    bool disputed = false;      // a changed address was held back: no two pages agreed on it
};

// Asks one page with a request of its own: its answer when the response is usable and begins
// with an address of the family that options.family names (IPv4 unless it names IPv6).
std::optional<PageAnswer> askPage(const QString& url, const HttpGetOptions& options);

// Asks the URLs in order until one answers with an address; a page that answers anything else is
// passed over like one that cannot be reached, the last one too. An error inside the loop ends it
// without an answer, and so does options.stop: once it is set, the running request ends and no
// further URL is asked.
AddressQueryResult queryAddress(const QStringList& urls, const HttpGetOptions& options);
