// The event log at 100,000 entries: the cost of one more AddLog, the time until the list shows
// it, and the heap each entry takes.

#include "BenchTiming.h"
#include "UnconfiguredWindow.h"

#include "core/watch/DateTexts.h"
#include "gui/fMain.h"

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 100000;
constexpr int kAppends = 1000;
constexpr int kPaints = 200;
constexpr double kTargetPaintMs = 5.0;
constexpr double kTargetBytesPerEntry = 160.0;

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Heap in use, small blocks and large mapped ones alike (a long list's buffer is mapped).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Lines as the query cycle writes them: a stamp and an address, now and then a lost connection.
QString entryText(int number)
{
    if (number % 50 == 49)
        return u"E: Keine Internetverbindung."_s;
    static const QDateTime start(QDate(2026, 3, 5), QTime(9, 7, 3));
    const QString address = u"%1.%2.%3.%4"_s.arg(number % 3 ? 203 : 198)
                                .arg(number % 3 ? 0 : 51)
                                .arg(number % 3 ? 113 : 100)
                                .arg(1 + number * 37 % 254);
    return queryStamp(start.addSecs(qint64(number) * 3917)) + u": "_s + address;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    UnconfiguredWindow::preferOffscreenPlatform();
    QApplication app(argc, argv);

    // No URLs: the first cycle only logs the lost connection, and nothing else runs.
    UnconfiguredWindow bench({});
    TfrmMain& window = bench.window();
    window.resize(640, 480);
    bench.showWithoutTimer();
    auto* list = window.findChild<QListView*>(u"lstLog"_s);
    QWidget* viewport = list->viewport();
    PaintCounter paints;
    viewport->installEventFilter(&paints);
    settle();

    const double heapBefore = heapInUse();
    for (int i = 0; i < kEntries; ++i)
        window.AddLog(entryText(i));
    settle();  // the view lays the new rows out on the event loop
    const double bytesPerEntry = (heapInUse() - heapBefore) / kEntries;
    if (list->model()->rowCount() != kEntries + 1) {
        std::fprintf(stderr, "the event log holds %d rows, not %d\n", list->model()->rowCount(), kEntries + 1);
        return 1;
    }

    int next = kEntries;
    std::vector<double> appends;
    for (int i = 0; i < kAppends; ++i) {
        const QString text = entryText(next++);
        const double start = wallMicroseconds();
        window.AddLog(text);
        appends.push_back(wallMicroseconds() - start);
        settle();
    }

    // As the program runs: the event loop lays the rows out and paints when it gets to it. It
    // sleeps while nothing is due, so the CPU figure is the work and the wall figure adds the waits.
    std::vector<double> loopPaints;
    std::vector<double> loopPaintsCpu;
    int missedPaints = 0;
    for (int i = 0; i < kPaints; ++i) {
        const QString text = entryText(next++);
        const int before = paints.count;
        QTimer::singleShot(1000, [] {});  // wakes the loop should no paint come
        const double start = wallMicroseconds();
        const double startCpu = threadCpuMicroseconds();
        window.AddLog(text);
        while (paints.count == before && wallMicroseconds() - start < 1e6)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (paints.count == before) {
            ++missedPaints;
        } else {
            loopPaintsCpu.push_back(threadCpuMicroseconds() - startCpu);
            loopPaints.push_back(wallMicroseconds() - start);
        }
        settle();
    }

    // A paint forced straight after the append. The view lays new rows out in a deferred step of
    // the event loop, which repaint() does not run: this is the paint alone, on the old layout.
    std::vector<double> forcedPaints;
    for (int i = 0; i < kPaints; ++i) {
        const QString text = entryText(next++);
        const double start = wallMicroseconds();
        window.AddLog(text);
        viewport->repaint();
        forcedPaints.push_back(wallMicroseconds() - start);
        settle();
    }

    const Summary append = summarise(appends);
    const Summary loopPaint = summarise(loopPaints);
    const Summary loopPaintCpu = summarise(loopPaintsCpu);
    const Summary forcedPaint = summarise(forcedPaints);
    std::printf("event log at %d entries (platform %s)\n", kEntries, qPrintable(QGuiApplication::platformName()));
    std::printf("  AddLog append: mean %.1f us, median %.1f us (max %.1f), %d appends\n", append.mean, append.median,
                append.max, kAppends);
    std::printf("  AddLog to end of next paint, event loop: mean %.2f ms, median %.2f ms (max %.2f) (target <= %.0f ms)\n",
                loopPaint.mean / 1e3, loopPaint.median / 1e3, loopPaint.max / 1e3, kTargetPaintMs);
    std::printf("    of which CPU of this thread: mean %.2f ms, median %.2f ms\n", loopPaintCpu.mean / 1e3,
                loopPaintCpu.median / 1e3);
    if (missedPaints > 0)
        std::printf("    %d of %d appends brought no paint within 1 s\n", missedPaints, kPaints);
    std::printf("  AddLog + forced viewport repaint(), before the deferred row layout: mean %.2f ms, median %.2f ms (max %.2f) (target <= %.0f ms)\n",
                forcedPaint.mean / 1e3, forcedPaint.median / 1e3, forcedPaint.max / 1e3, kTargetPaintMs);
    std::printf("  memory per entry: %.1f bytes (target <= %.0f bytes)\n", bytesPerEntry, kTargetBytesPerEntry);
    return 0;
}
