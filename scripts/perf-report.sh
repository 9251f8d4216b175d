#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench or the directory QUORIX_BENCH_BUILD_DIR names),
# runs every one of tests/bench and prints each figure beside its anchor from the same run and
# its target, then a summary. The full output is also kept in perf-report.txt there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The benchmarks run the test fixtures' peers, a PostgreSQL server among them.
bash scripts/install-packages.sh --tests
build="${QUORIX_BENCH_BUILD_DIR:-build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_TESTS=ON -DQUORIX_BUILD_BENCHMARKS=ON \
      "${launcher[@]}" >/dev/null
# Each benchmark is the program of the same name as its source file.
mapfile -t benchmarks < <(basename -s .cpp tests/bench/bench_*.cpp)
cmake --build "$build" -j"$(nproc)" --target "${benchmarks[@]}"

report="$build"/perf-report.txt
{
    echo "Quorix performance report, $(date '+%Y-%m-%d %H:%M'), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "$(nproc) CPUs, load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$report"
for benchmark in "${benchmarks[@]}"; do
    echo | tee -a "$report"
    echo "== $benchmark" | tee -a "$report"
    # Qt's notes about the offscreen platform go to stderr and are left out of the report. A
    # benchmark that fails says so there and the others still run. Nothing leaves loopback.
    bash scripts/on-loopback.sh "$build"/tests/bench/"$benchmark" 2>/dev/null | tee -a "$report" \
        || echo "$benchmark failed with exit code ${PIPESTATUS[0]}" | tee -a "$report"
done
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$report"

# The summary takes the medians of the lines above; a figure that misses its target says so.
awk '
function verdict(value, target) { return value <= target ? "met" : "MISSED" }
# The number after the nth (default: first) field that equals word.
function after(word, nth,    i) {
    for (i = 1; i < NF; i++)
        if ($i == word && --nth <= 0)
            return $(i + 1) + 0
    return 0
}
/^== / { bench = $2; section = ""; next }
bench == "bench_querycycle" && /query cycle CPU:/ { cycle = after("median") }
bench == "bench_history" && /history window opened and painted:/ { historyWindow = after("median") }
bench == "bench_history" && /quorix --history --format=json:/ { historyJson = after("median") }
bench == "bench_querycycle" && /bare curl GET CPU:/ { get = after("median") }
bench == "bench_querycycle" && /requests per quiet cycle:/ { quietRequests = after("cycle:") }
bench == "bench_addlog" && /AddLog to end of next paint/ { paint = after("median") }
bench == "bench_addlog" && /of which CPU of this thread/ { paintCpu = after("median") }
bench == "bench_addlog" && /memory per entry:/ { perEntry = after("entry:") }
bench == "bench_startup" && /^start-up:/ { section = "start" }
bench == "bench_startup" && /^resident memory at the end/ { section = "memory" }
bench == "bench_startup" && /^  [0-9]+ ms later, the window painted:/ { section = "painted" }
bench == "bench_startup" && /^idle between cycles/ { section = "idle" }
bench == "bench_startup" && section == "start" && /^  quorix:/ { startQ = after("median") }
bench == "bench_startup" && section == "start" && /^  bare window:/ { startB = after("median") }
bench == "bench_startup" && /^  CPU until then/ { startCpuQ = after("median"); startCpuB = after("median", 2) }
bench == "bench_startup" && /^  CPU until [0-9]+ ms later/ { paintedCpuQ = after("median"); paintedCpuB = after("median", 2) }
bench == "bench_startup" && section == "memory" && /^  quorix:/ { rssQ = after("VmRSS") }
bench == "bench_startup" && section == "memory" && /^  bare window:/ { rssB = after("VmRSS") }
bench == "bench_startup" && section == "painted" && /^  quorix:/ { paintedQ = after("VmRSS") }
bench == "bench_startup" && section == "painted" && /^  bare window:/ { paintedB = after("VmRSS") }
bench == "bench_startup" && section == "idle" && /^  quorix:/ { idleQ = after("CPU"); wakeQ = after("minute,") }
bench == "bench_startup" && section == "idle" && /^  bare window:/ { idleB = after("CPU"); wakeB = after("minute,") }
bench == "bench_helpsearch" && /full search for/ { word = $4 }
bench == "bench_helpsearch" && /^ +wall, reading the pages too: median/ { searchAtOnce = after("median") }
bench == "bench_helpsearch" && /^ +wall: median/ { wall = after("median") }
bench == "bench_helpsearch" && /^ +CPU of this thread: median/ {
    if (wall > search) { search = wall; searchCpu = after("median"); searchWord = word }
}
bench == "bench_guistall" && /^[^ ].* \([0-9]+ cycles, / { stallCase = substr($0, 1, index($0, " (") - 1); stallCases[++stallCount] = stallCase }
bench == "bench_guistall" && /^  quorix window: longest/ { stall[stallCase] = after("longest") }
bench == "bench_guistall" && /^  bare loop: +longest/ { stallBare[stallCase] = after("longest") }
bench == "bench_guistall" && /^[^ ].*: (skipped|failed) \(/ {
    stallCase = substr($0, 1, index($0, ": ") - 1); stallCases[++stallCount] = stallCase
    stallNotRun[stallCase] = $0 ~ /: skipped \(/ ? "skipped" : "failed"
}
bench == "bench_routeridle" && /^  (no router|NAT-PMP router|UPnP-only router) +CPU/ {
    label = $0; sub(/^  /, "", label); sub(/ +CPU.*/, "", label)
    routerLabels[++routerCount] = label; routerCpu[label] = after("CPU"); routerWake[label] = after("minute,")
}
/^load average after the run:/ { load = $6 + 0 }
END {
    print ""
    print "Summary (medians of this run; a GUI stall is the longest of its cycles)"
    printf "  %-44s %12s %14s %8s  %-9s %s\n", "figure", "quorix", "anchor", "value", "target", ""
    if (get > 0)
        printf "  %-44s %9.1f us %11.1f us %8.2f  %-9s %s\n", "query cycle CPU / bare libcurl GET", cycle, get,
               cycle / get, "<= 1.15", verdict(cycle / get, 1.15)
    if (quietRequests > 0)
        printf "  %-44s %12.2f %14s %8s  %-9s %s\n", "requests of a quiet cycle (two hosts listed)", quietRequests, "-", "",
               "<= 1", verdict(quietRequests, 1)
    if (startB > 0)
        printf "  %-44s %9.1f ms %11.1f ms %8.2f  %-9s %s\n", "start to end of first cycle / bare window", startQ,
               startB, startQ / startB, "<= 1.10", verdict(startQ / startB, 1.10)
    if (startCpuB > 0)
        printf "  %-44s %9.1f ms %11.1f ms %8.2f\n", "  (CPU until then)", startCpuQ, startCpuB, startCpuQ / startCpuB
    if (paintedCpuB > 0)
        printf "  %-44s %9.1f ms %11.1f ms %8.2f\n", "  (CPU until the window painted)", paintedCpuQ, paintedCpuB,
               paintedCpuQ / paintedCpuB
    if (rssB > 0)
        printf "  %-44s %8.1f MiB %10.1f MiB %8.2f  %-9s %s\n", "VmRSS at end of first cycle / bare window", rssQ,
               rssB, rssQ / rssB, "<= 1.15", verdict(rssQ / rssB, 1.15)
    if (paintedB > 0)
        printf "  %-44s %8.1f MiB %10.1f MiB %8.2f  %-9s %s\n", "  (VmRSS once the window painted)", paintedQ,
               paintedB, paintedQ / paintedB, "", ""
    if (paint > 0)
        printf "  %-44s %9.2f ms %14s %8s  %-9s %s\n", "AddLog at 100,000 entries to the next paint", paint, "-", "",
               "<= 5 ms", verdict(paint, 5)
    if (paintCpu > 0)
        printf "  %-44s %9.2f ms\n", "  (CPU of the GUI thread)", paintCpu
    if (perEntry > 0)
        printf "  %-44s %10.1f B %14s %8s  %-9s %s\n", "event log memory per entry", perEntry, "-", "", "<= 160 B",
               verdict(perEntry, 160)
    if (search > 0)
        printf "  %-44s %9.2f ms %14s %8s  %-9s %s\n", "full help search, slowest word " searchWord, search, "-", "",
               "<= 10 ms", verdict(search, 10)
    if (searchCpu > 0)
        printf "  %-44s %9.2f ms\n", "  (CPU of the GUI thread)", searchCpu
    if (searchAtOnce > 0)
        printf "  %-44s %9.2f ms\n", "  (a search at once after the show)", searchAtOnce
    if (searchCpu <= 0)
        printf "  %-44s %12s\n", "full help search", "not run"
    for (i = 1; i <= stallCount; i++) {
        c = stallCases[i]
        if (c in stallNotRun)
            printf "  %-44s %12s\n", "longest GUI stall, " c, stallNotRun[c]
        else
            printf "  %-44s %9.1f ms %11.1f ms %8s  %-9s %s\n", "longest GUI stall, " c, stall[c], stallBare[c], "",
                   "<= 50 ms", verdict(stall[c], 50)
    }
    if (historyWindow > 0)
        printf "  %-44s %9.1f ms %14s %8s  %-9s %s\n", "history window, 87,600 periods, until painted", historyWindow,
               "-", "", "<= 200 ms", verdict(historyWindow, 200)
    if (historyJson > 0)
        printf "  %-44s %9.1f ms %14s %8s  %-9s %s\n", "--history --format=json of 87,600 periods", historyJson, "-",
               "", "<= 1000 ms", verdict(historyJson, 1000)
    if (startB > 0)
        printf "  %-44s %6.2f ms/min %8.2f ms/min %8s  %-9s (%d and %d wake-ups per minute)\n",
               "CPU while idle between cycles", idleQ, idleB, "", "lowest", wakeQ, wakeB
    for (i = 1; i <= routerCount; i++) {
        r = routerLabels[i]
        most = r == "UPnP-only router" ? 2 : 0
        printf "  %-44s %7.1f /min %14s %8s  %-9s %s\n", "idle wake-ups, " r, routerWake[r], "", "",
               "<= " most, verdict(routerWake[r], most)
        printf "  %-44s %6.2f ms/min\n", "  (CPU)", routerCpu[r]
    }
    if (load > cpus)
        printf "\n  The load average (%.1f) exceeded the %d CPUs: wall-clock figures are inflated, the CPU figures\n" \
               "  in parentheses are the steadier ones.\n", load, cpus
}' cpus="$(nproc)" "$report" | tee -a "$report"
