// CPU time of one query cycle of the main window against one bare libcurl GET of the same
// loopback URL. Both run on this thread; the server answers on its own thread, which the thread
// CPU clock leaves out.

#include "BareCurlGet.h"
#include "BenchTiming.h"
#include "EchoPage.h"
#include "UnconfiguredWindow.h"

#include "app/fMain.h"

#include <QApplication>

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWarmUp = 50;
constexpr int kRounds = 20;
constexpr int kPerRound = 100;  // cycles and GETs alternate in blocks of this size
constexpr double kTargetRatio = 1.15;
const QByteArray kAnswer = "203.0.113.7\n";

} // namespace

int main(int argc, char** argv)
{
    UnconfiguredWindow::preferOffscreenPlatform();
    QApplication app(argc, argv);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const EchoPage echoPage(kAnswer);
    const std::string url = echoPage.url().toStdString();

    UnconfiguredWindow bench({echoPage.endpoint()});
    TfrmMain& window = bench.window();
    bench.showWithoutTimer();  // its first cycle takes the answer as a change
    QCoreApplication::processEvents();

    if (window.sAnswer != u"203.0.113.7"_s || bareCurlGet(url.c_str()) != kAnswer.toStdString()) {
        std::fprintf(stderr, "the loopback URL does not answer as expected\n");
        return 1;
    }

    const auto timeCycle = [&window] {
        const double start = threadCpuMicroseconds();
        window.Timer1Timer();
        const double cpu = threadCpuMicroseconds() - start;
        // What the event loop does after a cycle (label repaints) is outside the cycle.
        QCoreApplication::processEvents();
        return cpu;
    };
    const auto timeBareGet = [&url](bool noSignal) {
        const double start = threadCpuMicroseconds();
        bareCurlGet(url.c_str(), noSignal);
        const double cpu = threadCpuMicroseconds() - start;
        QCoreApplication::processEvents();
        return cpu;
    };

    for (int i = 0; i < kWarmUp; ++i) {
        timeCycle();
        timeBareGet(false);
        timeBareGet(true);
    }
    std::vector<double> cycles;
    std::vector<double> gets;
    std::vector<double> quietGets;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPerRound; ++i)
            cycles.push_back(timeCycle());
        for (int i = 0; i < kPerRound; ++i)
            gets.push_back(timeBareGet(false));
        for (int i = 0; i < kPerRound; ++i)
            quietGets.push_back(timeBareGet(true));
    }

    if (!window.bOnline || window.sAnswer != u"203.0.113.7"_s) {
        std::fprintf(stderr, "the window lost the answer during the run\n");
        return 1;
    }

    const Summary cycle = summarise(cycles);
    const Summary get = summarise(gets);
    const Summary quietGet = summarise(quietGets);
    std::printf("query cycle vs bare libcurl GET, %d samples each, CPU of the calling thread\n", kRounds * kPerRound);
    std::printf("  query cycle CPU:  mean %7.1f us, median %7.1f us (min %.1f, max %.1f)\n", cycle.mean, cycle.median,
                cycle.min, cycle.max);
    std::printf("  bare curl GET CPU: mean %7.1f us, median %7.1f us (min %.1f, max %.1f)\n", get.mean, get.median,
                get.min, get.max);
    std::printf("  ratio (mean) %.2f, ratio (median) %.2f (target <= %.2f)\n", cycle.mean / get.mean,
                cycle.median / get.median, kTargetRatio);
    std::printf("  for reference, bare curl GET + CURLOPT_NOSIGNAL CPU: mean %7.1f us, median %7.1f us; "
                "cycle ratio to it (mean) %.2f, (median) %.2f\n",
                quietGet.mean, quietGet.median, cycle.mean / quietGet.mean, cycle.median / quietGet.median);
    return 0;
}
