/*
 * Runs a check and turns its exception into a message on stderr and an abort; otherwise returns 0.
 */
#include "FuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int runFuzzCheck(void (*check)(QByteArrayView input), const uint8_t* data, size_t size)
{
    try {
        check(QByteArrayView(data, qsizetype(size)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    return 0;
}
