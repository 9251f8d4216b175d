#pragma once

#include <QStringList>

// The address-echo pages asked after the configured ones: host name and path, no scheme.
QStringList builtInEchoEndpoints();

// The endpoints as URLs, with https when TLS is available and http otherwise.
QStringList echoEndpointUrls(const QStringList& endpoints, bool tlsAvailable);
