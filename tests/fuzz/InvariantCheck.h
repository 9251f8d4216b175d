#pragma once

// Stops a fuzz check with std::runtime_error naming the rule when it does not hold.
void expectThat(bool holds, const char* rule);
