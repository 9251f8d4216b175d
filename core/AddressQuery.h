#pragma once

#include "core/HttpGet.h"

#include <QStringList>

struct AddressQueryResult {
    bool answered = false;
    QStringList lines;
};

// Asks the URLs in order until one gives a usable response whose text begins with a digit. The
// last URL's usable response is taken whatever it begins with. Each attempt uses a request of its
// own; an error inside the loop ends it without an answer, and so does options.stop: once it is
// set, the running request ends and no further URL is asked.
AddressQueryResult queryAddress(const QStringList& urls, const HttpGetOptions& options);
