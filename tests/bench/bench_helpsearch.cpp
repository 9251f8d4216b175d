// The help window on the shipped help package: the first ShowHelp of a run, and one full search as
// the search button runs it. The window reads every page for the search in the background once
// it is shown; a search that comes before that is through reads the rest at once. Both are
// measured: searches after a moment as the user takes to type a word, and the first search
// right after the show.

#include "BenchTiming.h"

#include "gui/help/fHilfe.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QResource>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFreshWindows = 20;
constexpr int kSearches = 50;
constexpr double kTargetSearchMs = 10.0;
// About as long as typing a word takes.
constexpr int kTypingMs = 500;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void typeAWord()
{
    const double until = wallMicroseconds() + kTypingMs * 1e3;
    while (wallMicroseconds() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct ShowHelpTimes {
    double create = 0;    // the window with its package reader and alias map
    double showHelp = 0;  // contents tree, start page, window shown
    double painted = 0;   // until the events of the first show are through
};

ShowHelpTimes firstShowHelp(QWidget& mainWindow, std::unique_ptr<TfrmHilfe>& window)
{
    ShowHelpTimes times;
    const double start = wallMicroseconds();
    window = std::make_unique<TfrmHilfe>(&mainWindow, [](const QString& message) {
        std::fprintf(stderr, "E: %s\n", qPrintable(message));
    });
    times.create = wallMicroseconds() - start;
    window->ShowHelp(100);
    times.showHelp = wallMicroseconds() - start;
    settle();
    times.painted = wallMicroseconds() - start;
    return times;
}

void printSummary(const char* what, const std::vector<double>& samples, const char* unit, double scale)
{
    const Summary s = summarise(samples);
    std::printf("  %s: median %.2f %s, mean %.2f, min %.2f, max %.2f\n", what, s.median / scale, unit, s.mean / scale,
                s.min / scale, s.max / scale);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QResource package(u":/help/Hilfe.zip"_s);
    if (!package.isValid()) {
        std::fprintf(stderr, "the help package :/help/Hilfe.zip is not embedded in this build\n");
        return 1;
    }

    QWidget mainWindow;
    mainWindow.setGeometry(338, 134, 538, 240);
    mainWindow.show();
    settle();

    std::unique_ptr<TfrmHilfe> window;
    ShowHelpTimes first;
    try {
        first = firstShowHelp(mainWindow, window);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot open the help window: %s\n", error.what());
        return 1;
    }
    std::vector<double> creates;
    std::vector<double> showHelps;
    std::vector<double> painteds;
    std::vector<double> searchesAtOnce;
    for (int i = 0; i < kFreshWindows; ++i) {
        std::unique_ptr<TfrmHilfe> fresh;
        const ShowHelpTimes times = firstShowHelp(mainWindow, fresh);
        creates.push_back(times.create);
        showHelps.push_back(times.showHelp);
        painteds.push_back(times.painted);
        fresh->findChild<QLineEdit*>(u"edSuche"_s)->setText(u"Quorix"_s);
        const double start = wallMicroseconds();
        fresh->spSucheClick();
        searchesAtOnce.push_back(wallMicroseconds() - start);
    }
    typeAWord();

    auto* field = window->findChild<QLineEdit*>(u"edSuche"_s);
    auto* results = window->findChild<QListWidget*>(u"lstSuche"_s);

    std::printf("help window on the shipped package (%lld bytes, platform %s)\n", qlonglong(package.size()),
                qPrintable(QGuiApplication::platformName()));
    std::printf("  first ShowHelp of the run: window %.1f ms, ShowHelp done %.1f ms, first show through %.1f ms\n",
                first.create / 1e3, first.showHelp / 1e3, first.painted / 1e3);
    std::printf("  ShowHelp on %d further fresh windows:\n", kFreshWindows);
    printSummary("  window created", creates, "ms", 1e3);
    printSummary("  ShowHelp done", showHelps, "ms", 1e3);
    printSummary("  first show through", painteds, "ms", 1e3);
    std::printf("  a search for \"Quorix\" right after the show, before the pages are read (%d windows):\n",
                kFreshWindows);
    printSummary("  wall, reading the pages too", searchesAtOnce, "ms", 1e3);

    // A word on most pages, one on a few, one on none: each press builds the list anew, since no
    // result has been opened.
    for (const QString& word : {u"Quorix"_s, u"Telegram"_s, u"Zzyzx"_s}) {
        field->setText(word);
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int i = 0; i < kSearches; ++i) {
            const double start = wallMicroseconds();
            const double startCpu = threadCpuMicroseconds();
            window->spSucheClick();
            cpu.push_back(threadCpuMicroseconds() - startCpu);
            wall.push_back(wallMicroseconds() - start);
        }
        std::printf("  full search for \"%s\" (%d results), %d searches once the pages are read (target <= %.0f ms):\n",
                    qPrintable(word),
                    int(results->count()),
                    kSearches, kTargetSearchMs);
        printSummary("  wall", wall, "ms", 1e3);
        printSummary("  CPU of this thread", cpu, "ms", 1e3);
    }
    return 0;
}
