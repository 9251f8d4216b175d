#pragma once

#include <QString>

// Whether a WAN address that a router names is one the internet can reach: a dotted IPv4 address
// outside the ranges that never are, namely "this network" (0.0.0.0/8, the empty address among
// them), private (10/8, 172.16/12, 192.168/16), carrier-grade NAT (100.64.0.0/10), loopback,
// link-local, the protocol assignments (192.0.0.0/24), the documentation ranges (192.0.2/24,
// 198.51.100/24, 203.0.113/24), benchmarking (198.18.0.0/15), multicast and the reserved rest
// above 240.0.0.0. An empty text or anything but four decimal parts is not public either.
bool isPublicIPv4Address(const QString& address);
