#pragma once

#include <QString>

#include <functional>
#include <optional>

// The router's public WAN address as it names it now, or nothing (no router, no answer within the
// limit, or an address that is not public). Callable from any thread, the cycle's among them, at
// the cost of one question on the LAN. Empty where no router is asked.
using RouterAddressQuestion = std::function<std::optional<QString>()>;
