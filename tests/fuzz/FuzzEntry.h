#pragma once

#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>

// Runs one check on one libFuzzer input; a broken rule prints its name and aborts, which
// libFuzzer records as a crash together with the input.
int runFuzzCheck(void (*check)(QByteArrayView input), const uint8_t* data, size_t size);
