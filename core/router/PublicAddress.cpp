/*
 * Decides by elimination: the text is parsed strictly into a 32-bit number in host order, which is
 * then compared with each range of a fixed table. What fails to parse or falls into a range is not
 * public.
 */
#include "core/router/PublicAddress.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace {

struct Range {
    std::uint32_t network;
    int prefixLength;
};

constexpr std::uint32_t address(int a, int b, int c, int d)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

// Each network needs zeros below its prefix; with a host bit set, its entry would match nothing.
constexpr std::array kNotPublic{
    Range{address(0, 0, 0, 0), 8},
    Range{address(10, 0, 0, 0), 8},
    Range{address(100, 64, 0, 0), 10},
    Range{address(127, 0, 0, 0), 8},
    Range{address(169, 254, 0, 0), 16},
    Range{address(172, 16, 0, 0), 12},
    Range{address(192, 0, 0, 0), 24},
    Range{address(192, 0, 2, 0), 24},
    Range{address(192, 168, 0, 0), 16},
    Range{address(198, 18, 0, 0), 15},
    Range{address(198, 51, 100, 0), 24},
    Range{address(203, 0, 113, 0), 24},
    Range{address(224, 0, 0, 0), 4},
    Range{address(240, 0, 0, 0), 4},
};

// Four decimal parts of 0 to 255 and nothing else: no sign, no blank, no shortened form.
bool parseDottedQuad(const QString& text, std::uint32_t* value)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    *value = 0;
    for (const QString& part : parts) {
        // Three digits at most keep toInt far from overflow. Leading zeros pass and count as
        // decimal: 010 is 10.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar character : part)
            if (character < u'0' || character > u'9')
                return false;
        const int number = part.toInt();
        if (number > 255)
            return false;
        *value = (*value << 8) | std::uint32_t(number);
    }
    return true;
}

} // namespace

bool isPublicIPv4Address(const QString& text)
{
    std::uint32_t value = 0;
    if (!parseDottedQuad(text, &value))
        return false;
    for (const Range& range : kNotPublic) {
        const std::uint32_t mask = ~std::uint32_t(0) << (32 - range.prefixLength);
        if ((value & mask) == range.network)
            return false;
    }
    return true;
}
