// Start-up of the real quorix executable against a bare Qt window that shows a list and does one
// libcurl GET (bare_window): the wall time from spawning the process to the end of its first
// query cycle, the resident memory and CPU time at that moment and again once the window has
// painted, and the CPU each uses afterwards while idle. Both fetch the same loopback echo page,
// on the offscreen platform.
//
// The end of quorix's first cycle is the daily log line: the first answer is a change, and its
// line goes to yymmdd_Log.txt in the working directory as the last step of the cycle. quorix
// runs as a copy in a directory of its own, with a quorix.ini beside it that names the loopback
// page. bare_window marks its end the same way, by writing the answer to a file. Each process
// stays alive until it has been sampled.
//
// Called as `bench_startup [<quorix> <bare_window>]`; without arguments it runs the programs of
// the build it belongs to.
//
// The idle figures come twice for quorix: on this machine as it is, and with a system bus of the
// benchmark's own where a stand-in for logind waits, as on a desktop.

#include "BenchTiming.h"
#include "EchoPage.h"
#include "LogindStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 20;  // of each program, alternating which starts first
constexpr double kTargetStartRatio = 1.10;
constexpr double kTargetMemoryRatio = 1.15;
constexpr auto kDoneWait = 20s;
constexpr auto kPaintedAfter = 500ms;  // the first paint and what the event loop does next are through
constexpr auto kIdleFrom = 2s;         // after the first cycle
constexpr auto kIdleSpan = 10s;
const QByteArray kAnswer = "203.0.113.7\n";

// The memory figures of /proc/<pid>/status in KiB, and the CPU used so far.
struct Snapshot {
    double rss = 0;
    double hwm = 0;
    double anonymous = 0;
    double file = 0;
    double threads = 0;
    double cpuMs = 0;
};

Snapshot readSnapshot(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Snapshot snapshot;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        double value = 0;
        fields >> key >> value;
        if (key == "VmRSS:")
            snapshot.rss = value;
        else if (key == "VmHWM:")
            snapshot.hwm = value;
        else if (key == "RssAnon:")
            snapshot.anonymous = value;
        else if (key == "RssFile:")
            snapshot.file = value;
        else if (key == "Threads:")
            snapshot.threads = value;
    }
    snapshot.cpuMs = readActivity(pid).cpuNs / 1e6;
    return snapshot;
}

// A started program; ended and reaped when it goes out of scope.
class Child {
public:
    Child(const std::string& directory, const std::vector<std::string>& arguments)
    {
        const std::string output = directory + "/output.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int error = posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(error));
    }
    ~Child()
    {
        if (m_running) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }

    bool hasEnded()
    {
        if (m_running && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_running = false;
        return !m_running;
    }

private:
    pid_t m_pid = 0;
    bool m_running = true;
};

// One of the two programs: where it runs, how it is called, and the file that marks its end.
class Subject {
public:
    Subject(const char* label, std::string directory, std::vector<std::string> arguments, std::string doneSuffix)
        : label(label)
        , m_directory(std::move(directory))
        , m_arguments(std::move(arguments))
        , m_doneSuffix(std::move(doneSuffix))
        , m_inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_inotify < 0 || inotify_add_watch(m_inotify, m_directory.c_str(), IN_CLOSE_WRITE) < 0)
            throw std::runtime_error("cannot watch " + m_directory);
    }
    ~Subject() { close(m_inotify); }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    // Starts the program afresh: the marking file of an earlier run is gone first.
    std::unique_ptr<Child> start()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_directory)) {
            if (isDoneFile(entry.path().filename().string()))
                std::filesystem::remove(entry.path());
        }
        takeEvents();
        m_startedAt = wallMicroseconds();
        return std::make_unique<Child>(m_directory, m_arguments);
    }

    // Waits until the started program has closed its marking file; the time since its start in ms.
    double waitUntilDone(Child& child)
    {
        const double deadline = m_startedAt + std::chrono::duration<double, std::micro>(kDoneWait).count();
        while (wallMicroseconds() < deadline) {
            pollfd watched{m_inotify, POLLIN, 0};
            if (poll(&watched, 1, 50) > 0 && takeEvents())
                return (wallMicroseconds() - m_startedAt) / 1e3;
            if (child.hasEnded())
                throw std::runtime_error(std::string(label) + " ended before its first cycle was done" + output());
        }
        throw std::runtime_error(std::string(label) + " did not finish its first cycle in time" + output());
    }

    const char* const label;

private:
    bool isDoneFile(const std::string& name) const
    {
        return name.size() >= m_doneSuffix.size()
            && name.compare(name.size() - m_doneSuffix.size(), m_doneSuffix.size(), m_doneSuffix) == 0;
    }

    // Reads the pending events; whether one of them closed the marking file after writing.
    bool takeEvents()
    {
        alignas(inotify_event) char buffer[4096];
        bool done = false;
        for (ssize_t length; (length = read(m_inotify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && isDoneFile(event->name))
                    done = true;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return done;
    }

    std::string output() const
    {
        std::ifstream file(m_directory + "/output.txt");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.empty() ? std::string() : ", its output:\n" + text;
    }

    std::string m_directory;
    std::vector<std::string> m_arguments;
    std::string m_doneSuffix;
    int m_inotify;
    double m_startedAt = 0;
};

struct StartSample {
    double wallMs = 0;
    Snapshot atDone;
    Snapshot painted;
};

StartSample measureStart(Subject& subject)
{
    const std::unique_ptr<Child> child = subject.start();
    StartSample sample;
    sample.wallMs = subject.waitUntilDone(*child);
    sample.atDone = readSnapshot(child->pid());
    std::this_thread::sleep_for(kPaintedAfter);
    sample.painted = readSnapshot(child->pid());
    return sample;
}

struct StartFigures {
    Summary wallMs;
    Snapshot atDone;   // medians
    Snapshot painted;  // medians
};

StartFigures summariseStarts(const std::vector<StartSample>& samples)
{
    const auto median = [&samples](auto field) {
        std::vector<double> values;
        for (const StartSample& sample : samples)
            values.push_back(field(sample));
        return summarise(values).median;
    };
    const auto medianSnapshot = [&median](Snapshot StartSample::*which) {
        Snapshot snapshot;
        snapshot.rss = median([which](const StartSample& s) { return (s.*which).rss; });
        snapshot.hwm = median([which](const StartSample& s) { return (s.*which).hwm; });
        snapshot.anonymous = median([which](const StartSample& s) { return (s.*which).anonymous; });
        snapshot.file = median([which](const StartSample& s) { return (s.*which).file; });
        snapshot.threads = median([which](const StartSample& s) { return (s.*which).threads; });
        snapshot.cpuMs = median([which](const StartSample& s) { return (s.*which).cpuMs; });
        return snapshot;
    };
    std::vector<double> walls;
    for (const StartSample& sample : samples)
        walls.push_back(sample.wallMs);
    return {summarise(walls), medianSnapshot(&StartSample::atDone), medianSnapshot(&StartSample::painted)};
}

void printMemory(const char* label, const Snapshot& snapshot)
{
    std::printf("  %-12s VmRSS %6.1f MiB (anonymous %5.1f, file-backed %5.1f), VmHWM %6.1f MiB, %.0f threads\n", label,
                snapshot.rss / 1024, snapshot.anonymous / 1024, snapshot.file / 1024, snapshot.hwm / 1024, snapshot.threads);
}

// CPU and wake-ups per minute over an idle span that begins kIdleFrom after the first cycle.
struct IdleFigures {
    double cpuMsPerMinute = 0;
    double wakeUpsPerMinute = 0;
};

std::vector<IdleFigures> measureIdle(const std::vector<Subject*>& subjects)
{
    std::vector<std::unique_ptr<Child>> children;
    for (Subject* subject : subjects) {
        children.push_back(subject->start());
        subject->waitUntilDone(*children.back());
    }
    std::this_thread::sleep_for(kIdleFrom);
    std::vector<Activity> before;
    for (const auto& child : children)
        before.push_back(readActivity(child->pid()));
    const double start = wallMicroseconds();
    std::this_thread::sleep_for(kIdleSpan);
    std::vector<IdleFigures> figures;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Activity after = readActivity(children[i]->pid());
        const double minutes = (wallMicroseconds() - start) / 60e6;
        figures.push_back({(after.cpuNs - before[i].cpuNs) / 1e6 / minutes,
                           (after.wakeUps - before[i].wakeUps) / minutes});
    }
    return figures;
}

std::string prepareDirectory(const QTemporaryDir& base, const QString& name)
{
    const QString path = base.filePath(name);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make " + path.toStdString());
    return path.toStdString();
}

int run(const QString& quorixPath, const QString& bareWindowPath)
{
    const EchoPage echoPage(kAnswer);
    const QString url = echoPage.url();

    QTemporaryDir base;
    if (!base.isValid())
        throw std::runtime_error("cannot make a temporary directory");

    // The INI file lies beside the executable, so the tool runs as a copy with its own.
    const std::string quorixDirectory = prepareDirectory(base, u"quorix"_s);
    const QString quorixCopy = QString::fromStdString(quorixDirectory) + u"/quorix"_s;
    if (!QFile::copy(quorixPath, quorixCopy))
        throw std::runtime_error("cannot copy " + quorixPath.toStdString());
    QFile ini(QString::fromStdString(quorixDirectory) + u"/quorix.ini"_s);
    // The longest interval: no timed cycle falls into the measurement. No router is asked: the
    // benchmark runs on the machine's own network, and a router search would go to the LAN.
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("[Prog]\nIntervall=3600\nRouter=0\n\n[Link]\nURL=" + url.toUtf8() + "\n") < 0 || !ini.flush())
        throw std::runtime_error("cannot write quorix.ini");
    ini.close();

    const std::string bareDirectory = prepareDirectory(base, u"bare"_s);
    Subject quorix("quorix", quorixDirectory, {quorixCopy.toStdString()}, "_Log.txt");
    Subject bare("bare window", bareDirectory, {bareWindowPath.toStdString(), url.toStdString(), "answer.txt"},
                 "answer.txt");

    // The first start of each reads the files from disk; it is left out.
    measureStart(quorix);
    measureStart(bare);
    std::vector<StartSample> quorixStarts;
    std::vector<StartSample> bareStarts;
    for (int i = 0; i < kRuns; ++i) {
        if (i % 2 == 0) {
            quorixStarts.push_back(measureStart(quorix));
            bareStarts.push_back(measureStart(bare));
        } else {
            bareStarts.push_back(measureStart(bare));
            quorixStarts.push_back(measureStart(quorix));
        }
    }
    if (echoPage.requestCount() != 2 * (kRuns + 1))
        throw std::runtime_error("the echo page was not asked once by every start");

    const std::vector<IdleFigures> idle = measureIdle({&quorix, &bare});
    // The same where a system bus is there: the program listens for logind's wake-up on it.
    std::vector<IdleFigures> idleWithBus;
    {
        const LogindStandIn logind;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.busAddress().toUtf8());
        idleWithBus = measureIdle({&quorix});
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    const StartFigures q = summariseStarts(quorixStarts);
    const StartFigures b = summariseStarts(bareStarts);
    std::printf("start-up: spawn to the end of the first query cycle, %d starts each, alternating (platform offscreen)\n",
                kRuns);
    std::printf("  quorix:      median %7.1f ms, mean %7.1f ms (min %.1f, max %.1f)\n", q.wallMs.median, q.wallMs.mean,
                q.wallMs.min, q.wallMs.max);
    std::printf("  bare window: median %7.1f ms, mean %7.1f ms (min %.1f, max %.1f)\n", b.wallMs.median, b.wallMs.mean,
                b.wallMs.min, b.wallMs.max);
    std::printf("  ratio (median) %.2f, ratio (mean) %.2f (target <= %.2f)\n", q.wallMs.median / b.wallMs.median,
                q.wallMs.mean / b.wallMs.mean, kTargetStartRatio);
    std::printf("  CPU until then (its live threads): quorix median %.1f ms, bare window median %.1f ms, ratio %.2f\n",
                q.atDone.cpuMs, b.atDone.cpuMs, q.atDone.cpuMs / b.atDone.cpuMs);
    std::printf("  CPU until %lld ms later, the window painted: quorix median %.1f ms, bare window median %.1f ms, ratio %.2f\n",
                qlonglong(kPaintedAfter.count()), q.painted.cpuMs, b.painted.cpuMs, q.painted.cpuMs / b.painted.cpuMs);

    std::printf("resident memory at the end of the first query cycle (medians of %d starts)\n", kRuns);
    printMemory("quorix:", q.atDone);
    printMemory("bare window:", b.atDone);
    std::printf("  ratio VmRSS %.2f, ratio VmHWM %.2f (target <= %.2f)\n", q.atDone.rss / b.atDone.rss,
                q.atDone.hwm / b.atDone.hwm, kTargetMemoryRatio);
    std::printf("  %lld ms later, the window painted:\n", qlonglong(kPaintedAfter.count()));
    printMemory("quorix:", q.painted);
    printMemory("bare window:", b.painted);
    std::printf("  ratio VmRSS %.2f, ratio VmHWM %.2f\n", q.painted.rss / b.painted.rss, q.painted.hwm / b.painted.hwm);

    std::printf("idle between cycles: %lld s from %lld s after the first cycle (Intervall=3600), live threads\n",
                qlonglong(std::chrono::seconds(kIdleSpan).count()), qlonglong(std::chrono::seconds(kIdleFrom).count()));
    std::printf("  quorix:      CPU %.2f ms per minute, %.0f wake-ups per minute\n", idle[0].cpuMsPerMinute,
                idle[0].wakeUpsPerMinute);
    std::printf("  bare window: CPU %.2f ms per minute, %.0f wake-ups per minute\n", idle[1].cpuMsPerMinute,
                idle[1].wakeUpsPerMinute);
    std::printf("  quorix with a system bus and logind: CPU %.2f ms per minute, %.0f wake-ups per minute\n",
                idleWithBus[0].cpuMsPerMinute, idleWithBus[0].wakeUpsPerMinute);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: bench_startup [<quorix> <bare_window>]\n");
        return 2;
    }
    // The programs run in directories of their own.
    const QString quorixPath = QFileInfo(argc == 3 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUORIX_EXECUTABLE))
                                   .absoluteFilePath();
    const QString bareWindowPath =
        QFileInfo(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(BARE_WINDOW_EXECUTABLE)).absoluteFilePath();
    // Both programs inherit it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        return run(quorixPath, bareWindowPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
