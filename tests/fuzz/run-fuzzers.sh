#!/usr/bin/env bash
# Runs the libFuzzer harnesses of a fuzzing build, two at a time, and prints what each reached.
#   tests/fuzz/run-fuzzers.sh [build dir] [seconds per harness] [harness...]
# Defaults: build-fuzz, 300 seconds, every harness. New corpus entries and crash inputs go to
# <build dir>/fuzz-work/<harness>/; the seeds in tests/fuzz/corpus stay untouched.
set -euo pipefail

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:-build-fuzz}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))
harnesses=("$@")
if [[ ${#harnesses[@]} -eq 0 ]]; then
    harnesses=(fuzz_inifile fuzz_arguments fuzz_answer fuzz_telegram fuzz_sqlliteral
               fuzz_helpcontents fuzz_aliasmap fuzz_resolveref)
fi

run() {
    local harness=$1 work="$build_dir/fuzz-work/$1"
    mkdir -p "$work/corpus" "$work/crashes"
    "$build_dir/tests/fuzz/$harness" "$work/corpus" "$fuzz_dir/corpus/$harness" \
        -dict="$fuzz_dir/dict/$harness.dict" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/crashes/" >"$work/log" 2>&1
}

for harness in "${harnesses[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge 2 ]]; do
        wait -n || true
    done
    echo "started $harness for $seconds s"
    run "$harness" &
done
wait || true

failed=0
for harness in "${harnesses[@]}"; do
    work="$build_dir/fuzz-work/$harness"
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)
    if [[ -z $done_line ]] || compgen -G "$work/crashes/*" >/dev/null; then
        echo "$harness: FAILED, see $work/log and $work/crashes/"
        failed=1
    else
        echo "$harness: $done_line"
    fi
done
exit $failed
