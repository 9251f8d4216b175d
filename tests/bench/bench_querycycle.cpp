// CPU time of one query cycle of the main window against one bare libcurl GET of the same
// loopback URL. Both run on this thread; the server answers on its own thread, which the thread
// CPU clock leaves out.

#include "BenchTiming.h"
#include "LoopbackHttpServer.h"

#include "app/fMain.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWarmUp = 50;
constexpr int kRounds = 20;
constexpr int kPerRound = 100;  // cycles and GETs alternate in blocks of this size
constexpr double kTargetRatio = 1.15;
const QByteArray kAnswer = "203.0.113.7\n";

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t collectBody(char* data, size_t size, size_t count, void* buffer)
{
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

// The least a client does for this request: a fresh handle, the URL, a buffer for the body.
// Without CURLOPT_NOSIGNAL libcurl swaps the SIGPIPE handler around each step, about 16
// sigaction calls a transfer; the window's client sets it, so that variant is measured too.
std::string bareGet(const char* url, bool noSignal = false)
{
    std::string body;
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url);
    if (noSignal)
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        body.clear();
    return body;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The first cycle writes the daily log file into the working directory.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::fprintf(stderr, "cannot make a working directory\n");
        return 1;
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply reply;
    reply.body = kAnswer;
    server.setReply("/ip", reply);
    const std::string url = server.url("/ip").toStdString();

    MainWindowSeams seams;
    seams.tls.available = false;
    seams.echoEndpoints = {u"127.0.0.1:"_s + QString::number(server.port()) + u"/ip"_s};
    seams.iniFile = workDir.filePath(u"none.ini"_s);
    seams.showMessage = [](QWidget*, const QString&) {};
    TfrmMain window(std::move(seams));
    window.show();  // runs the first cycle, which takes the answer as a change
    window.Timer1->stop();  // from here on cycles run only when called below
    QCoreApplication::processEvents();

    if (window.sAnswer != u"203.0.113.7"_s || bareGet(url.c_str()) != kAnswer.toStdString()) {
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
        bareGet(url.c_str(), noSignal);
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
