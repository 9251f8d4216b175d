#pragma once

#include <QByteArray>

// Whether libcurl sends a request for this scheme and host through a proxy that the environment
// names, as libcurl reads it: <scheme>_proxy (http_proxy in lower case only, the others in either
// case), else all_proxy or ALL_PROXY; no_proxy or NO_PROXY ("*", or host names and domains
// separated by commas, each also matching its subdomains) lets a host go straight.
bool proxiedByEnvironment(const QByteArray& scheme, const QByteArray& host);
