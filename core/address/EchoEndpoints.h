#pragma once

#include <QStringList>

// The address-echo pages asked after the configured ones, for the watched address family (4 or
// 6): host name and path, no scheme.
QStringList builtInEchoEndpoints(int ipVersion);

// The endpoints as URLs, with https when TLS is available and http otherwise.
QStringList echoEndpointUrls(const QStringList& endpoints, bool tlsAvailable);
