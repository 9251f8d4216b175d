/*
 * Ties each harness name to its check in one constant table; the span handed out stays valid for
 * the whole run.
 */
#include "FuzzChecks.h"

namespace {

constexpr FuzzCheck kChecks[] = {
    {"fuzz_inifile", &checkIniFile},
    {"fuzz_arguments", &checkArguments},
    {"fuzz_answer", &checkAnswer},
    {"fuzz_telegram", &checkTelegram},
    {"fuzz_sqlliteral", &checkSqlLiteral},
    {"fuzz_helpcontents", &checkHelpContents},
    {"fuzz_aliasmap", &checkAliasMap},
    {"fuzz_resolveref", &checkResolveRef},
};

} // namespace

std::span<const FuzzCheck> fuzzChecks()
{
    return kChecks;
}
