/*
 * Turns a false condition into an exception whose text carries the rule.
 */
#include "InvariantCheck.h"

#include <stdexcept>
#include <string>

void expectThat(bool holds, const char* rule)
{
    if (!holds)
        throw std::runtime_error(std::string("Rule broken: ") + rule);
}
