// Ten years of hourly changes (87,600 periods) in the history file: how long the history window
// takes from the request until it has read the file and painted, and how long
// `quorix --history --format=json` takes to print it all.

#include "BenchTiming.h"

#include "core/history/HistoryFile.h"
#include "core/watch/Watcher.h"
#include "gui/history/fVerlauf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// 87,600 hours are 3,650 days of 24 hours, so the last period ends at 2026-11-29 00:00 UTC.
constexpr int kPeriods = 87600;
constexpr int kWindowRuns = 10;
constexpr int kPrintRuns = 5;
const QDateTime kFirstChange(QDate(2016, 12, 1), QTime(0, 0), QTimeZone::utc());

// A fixed clock: the end of the last period, whatever the day of the run. Filling the file and
// opening the window both use it, so the data never ages.
QDateTime now()
{
    return kFirstChange.addSecs(qint64(kPeriods) * 3600);
}

// The periods as the recorder leaves them, written in one transaction.
void fillHistory(const QString& folder, const QString& iniFile)
{
    HistoryFile file(folder, {iniFile, 4}, now(), [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    HistoryTransaction write(file.connection());
    for (int i = 0; i < kPeriods; ++i) {
        // Each period starts where the one before it ends, so the hours follow one another without
        // a gap.
        const qint64 from = kFirstChange.toSecsSinceEpoch() + qint64(i) * 3600;
        // Only the last period stays open, with a null toTime. Its lastSeen is 59 minutes after
        // its start, one minute before now().
        const bool last = i == kPeriods - 1;
        write.insert(u"INSERT INTO periods (watcher, address, fromTime, toTime, lastSeen) VALUES (?, ?, ?, ?, ?)"_s,
                     {file.watcherId(), u"198.51.%1.%2"_s.arg((i / 250) % 250).arg(i % 250 + 1), from,
                      last ? QVariant() : QVariant(from + 3600), from + 3540});
    }
    write.commit();
}

// Returns milliseconds. The clock covers the window's construction as well, but not its
// destruction, as the result is computed before the locals go.
double openWindowOnce(const Watcher& watcher, const QString& folder, const QString& iniFile)
{
    HistoryWindowSeams seams;
    seams.folder = folder;
    // The same pair as in fillHistory, which the rows were written under; the two must stay alike.
    seams.watcher = {iniFile, 4};
    seams.now = [] { return now(); };
    const double start = wallMicroseconds();
    TfrmVerlauf window(watcher, seams, [](const QString& message) { std::fprintf(stderr, "E: %s\n", qPrintable(message)); });
    bool shown = false;
    // Connected before showHistory, so that the signal is not missed however early it comes.
    QObject::connect(&window, &TfrmVerlauf::historyShown, &window, [&shown] { shown = true; });
    window.showHistory();
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Painted: the timeline, the summary and the first rows of the tables.
    window.grab();
    return (wallMicroseconds() - start) / 1e3;
}

// Returns the wall time in milliseconds from the start of the process until its output has been
// read, and puts the number of printed lines into *lines.
double printJsonOnce(const QString& iniFile, const QString& stateHome, qsizetype* lines)
{
    QProcess quorix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Leads the program to the folder main filled, quorix/ten-years below this directory.
    environment.insert(u"XDG_STATE_HOME"_s, stateHome);
    environment.remove(u"DISPLAY"_s);
    quorix.setProcessEnvironment(environment);
    const double start = wallMicroseconds();
    quorix.start(QStringLiteral(QUORIX_EXECUTABLE), {u"--history"_s, u"--format=json"_s, u"--config"_s, iniFile});
    QByteArray output;
    // The pipe is emptied while the program runs, since a full one would block its printing. A
    // wait that times out ends the loop only if the program is no longer running.
    while (quorix.waitForReadyRead(10000) || quorix.state() == QProcess::Running)
        output += quorix.readAllStandardOutput();
    quorix.waitForFinished(10000);
    // Takes what arrived after the loop's last read.
    output += quorix.readAllStandardOutput();
    const double took = (wallMicroseconds() - start) / 1e3;
    if (quorix.exitStatus() != QProcess::NormalExit || quorix.exitCode() != 0)
        throw std::runtime_error("quorix --history failed: " + quorix.readAllStandardError().toStdString());
    *lines = output.count('\n');
    return took;
}

void print(const char* what, const Summary& summary)
{
    std::printf("  %s: median %.1f ms, mean %.1f, min %.1f, max %.1f\n", what, summary.median, summary.mean,
                summary.min, summary.max);
}
} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication, which picks its platform when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        QTemporaryDir dir;
        const QString iniFile = dir.filePath(u"ten-years.ini"_s);
        QFile ini(iniFile);
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[Prog]\nRouter=0\n") < 0)
            throw std::runtime_error("cannot write the INI file");
        // Puts the buffered text on disk before another reader opens the file.
        ini.close();
        const QString stateHome = dir.filePath(u"state"_s);
        const QString folder = stateHome + u"/quorix/ten-years"_s;
        QDir().mkpath(folder);
        // Filled once and outside the timings; all runs read the same file.
        fillHistory(folder, iniFile);
        std::printf("history of %d periods, %.1f MiB\n", kPeriods,
                    double(QFile(folder + u"/history.sqlite"_s).size()) / (1024 * 1024));

        Watcher watcher({});
        std::vector<double> window;
        for (int run = 0; run < kWindowRuns; ++run)
            window.push_back(openWindowOnce(watcher, folder, iniFile));
        print("history window opened and painted", summarise(window));

        std::vector<double> json;
        qsizetype lines = 0;
        for (int run = 0; run < kPrintRuns; ++run)
            json.push_back(printJsonOnce(iniFile, stateHome, &lines));
        print("quorix --history --format=json", summarise(json));
        std::printf("  (%lld lines printed)\n", static_cast<long long>(lines));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
