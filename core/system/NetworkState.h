#pragma once

#include <QByteArray>
#include <QSet>

#include <optional>

// What decides the machine's way out to the internet, as the kernel's routing tables hold it:
// the global addresses on every interface but the loopback, once past duplicate-address
// detection, and the default routes of both families. The kernel repeats its news (an IPv6
// address is announced again at every lifetime refresh of a router advertisement); comparing two
// of these tells a real change from a repetition.
struct NetworkState {
    QSet<QByteArray> addresses;      // family, interface, address and prefix length
    QSet<QByteArray> defaultRoutes;  // family, table, interface, gateway and next hops

    bool operator==(const NetworkState&) const = default;
};

// Asks the kernel over a routing socket of its own; nothing when the kernel does not answer
// (no such socket, or a dump that broke off).
std::optional<NetworkState> readNetworkState();
