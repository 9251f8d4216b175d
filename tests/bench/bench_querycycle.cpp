// CPU time of one query cycle of the main window against one bare libcurl GET of the same
// loopback URL. The cycle runs in a thread of its own and reports back to this one, so both are
// measured on the CPU clock of the whole process: from the start to the window's end of the
// cycle, and around the GET on this thread. The loopback server answers on a thread of this
// process too, in both.
//
// The URL list holds the page under a second host name as well: the cycle asks it only to confirm
// a changed address, so a quiet cycle, with the address unchanged, still makes one request.

#include "BareCurlGet.h"
#include "BenchTiming.h"
#include "CycleWait.h"
#include "EchoPage.h"
#include "UnconfiguredWindow.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWarmUp = 50;
constexpr int kRounds = 20;
constexpr int kPerRound = 100;  // cycles and GETs alternate in blocks of this size
constexpr double kTargetRatio = 1.15;
constexpr int kCycleLimitMs = 10000;  // only ends a hang
const QByteArray kAnswer = "203.0.113.7\n";

struct CycleCpu {
    double process = 0;
    double guiThread = 0;  // the share of this thread: starting the cycle, showing what it reported
};

// Starts a cycle and lets the event loop run until the window has shown what the cycle reported;
// the repaints that follow are outside the cycle. The CPU used in between.
CycleCpu timeCycle(TfrmMain& window)
{
    QEventLoop loop;
    bool ended = false;
    CycleCpu cpu;
    const double start = processCpuMicroseconds();
    const double startOfThread = threadCpuMicroseconds();
    const QMetaObject::Connection connection = QObject::connect(&window.watcher(), &Watcher::cycleEnded, &loop, [&] {
        cpu.process = processCpuMicroseconds() - start;
        cpu.guiThread = threadCpuMicroseconds() - startOfThread;
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(kCycleLimitMs, &loop, &QEventLoop::quit);
    window.watcher().Timer1Timer();
    loop.exec();
    QObject::disconnect(connection);
    if (!ended) {
        std::fprintf(stderr, "a query cycle did not end within %d ms\n", kCycleLimitMs);
        std::exit(1);
    }
    QCoreApplication::processEvents();
    return cpu;
}

double timeBareGet(const std::string& url, bool noSignal)
{
    const double start = processCpuMicroseconds();
    bareCurlGet(url.c_str(), noSignal);
    const double cpu = processCpuMicroseconds() - start;
    QCoreApplication::processEvents();
    return cpu;
}

} // namespace

int main(int argc, char** argv)
{
    UnconfiguredWindow::preferOffscreenPlatform();
    QApplication app(argc, argv);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const EchoPage echoPage(kAnswer);
    const std::string url = echoPage.url().toStdString();

    QString secondHost = echoPage.endpoint();
    secondHost.replace(u"127.0.0.1"_s, u"localhost"_s);
    UnconfiguredWindow bench({echoPage.endpoint(), secondHost});
    TfrmMain& window = bench.window();
    bench.showWithoutTimer();  // its first cycle takes the answer as a change, confirmed by the second host
    QCoreApplication::processEvents();
    const int requestsOfTheChange = echoPage.requestCount();

    if (window.watcher().lastCycle().sAnswer != u"203.0.113.7"_s || bareCurlGet(url.c_str()) != kAnswer.toStdString()) {
        std::fprintf(stderr, "the loopback URL does not answer as expected\n");
        return 1;
    }

    for (int i = 0; i < kWarmUp; ++i) {
        timeCycle(window);
        timeBareGet(url, false);
        timeBareGet(url, true);
    }
    std::vector<double> cycles;
    std::vector<double> cyclesOnThisThread;
    std::vector<double> gets;
    std::vector<double> quietGets;
    int requestsOfTheCycles = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int requestsBefore = echoPage.requestCount();
        for (int i = 0; i < kPerRound; ++i) {
            const CycleCpu cpu = timeCycle(window);
            cycles.push_back(cpu.process);
            cyclesOnThisThread.push_back(cpu.guiThread);
        }
        requestsOfTheCycles += echoPage.requestCount() - requestsBefore;
        for (int i = 0; i < kPerRound; ++i)
            gets.push_back(timeBareGet(url, false));
        for (int i = 0; i < kPerRound; ++i)
            quietGets.push_back(timeBareGet(url, true));
    }

    if (!waitForCycleEnd(window) || !window.watcher().lastCycle().bOnline || window.watcher().lastCycle().sAnswer != u"203.0.113.7"_s) {
        std::fprintf(stderr, "the window lost the answer during the run\n");
        return 1;
    }

    const Summary cycle = summarise(cycles);
    const Summary cycleOnThisThread = summarise(cyclesOnThisThread);
    const Summary get = summarise(gets);
    const Summary quietGet = summarise(quietGets);
    std::printf("query cycle vs bare libcurl GET, %d samples each, CPU of the whole process\n", kRounds * kPerRound);
    std::printf("  query cycle CPU:  mean %7.1f us, median %7.1f us (min %.1f, max %.1f)\n", cycle.mean, cycle.median,
                cycle.min, cycle.max);
    std::printf("    of which the GUI thread: mean %7.1f us, median %7.1f us\n", cycleOnThisThread.mean,
                cycleOnThisThread.median);
    std::printf("  bare curl GET CPU: mean %7.1f us, median %7.1f us (min %.1f, max %.1f)\n", get.mean, get.median,
                get.min, get.max);
    std::printf("  ratio (mean) %.2f, ratio (median) %.2f (target <= %.2f)\n", cycle.mean / get.mean,
                cycle.median / get.median, kTargetRatio);
    std::printf("  requests per quiet cycle: %.2f (target 1), of the first cycle's confirmed change: %d\n",
                double(requestsOfTheCycles) / double(kRounds * kPerRound), requestsOfTheChange);
    std::printf("  for reference, bare curl GET + CURLOPT_NOSIGNAL CPU: mean %7.1f us, median %7.1f us; "
                "cycle ratio to it (mean) %.2f, (median) %.2f\n",
                quietGet.mean, quietGet.median, cycle.mean / quietGet.mean, cycle.median / quietGet.median);
    return 0;
}
