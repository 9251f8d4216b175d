/*
 * Shows the history window on a real X screen and checks what the user gets to see: band colours
 * by pixel, table cells, the summary, the export and the way the window is opened. Most tests
 * write a history with a recorder, then open the window through shownWindow() with folder, key and
 * clock set. The last one starts from the main window, with a loopback server as the echo service,
 * and changes the replies between cycles. main() starts the X server before the application is
 * created, since the application connects to it on construction.
 */
#include "ContextMenus.h"
#include "CycleWait.h"
#include "LoopbackHttpServer.h"
#include "XvfbDisplay.h"

#include "core/history/HistoryExport.h"
#include "core/history/HistoryRecorder.h"
#include "core/settings/Configuration.h"
#include "core/watch/Watcher.h"
#include "gui/fMain.h"
#include "gui/history/HistoryTimeline.h"
#include "gui/history/fVerlauf.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Noon, so a record a whole number of days back falls on 12:00:00, as the expected texts show.
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0));
// Serves as the key of the records: the recorder and the window must be given the same path and
// family, or the window stays empty.
const QString kIniFile = u"/home/user/.config/quorix/quorix.ini"_s;
const QString kFirst = u"203.0.113.8"_s;
const QString kSecond = u"198.51.100.23"_s;

QDateTime daysAgo(double days)
{
    // Takes fractions, so a test can aim at the middle of a span: 9.5 lies halfway through the
    // outage from 10 to 9 days ago.
    return kNow.addSecs(static_cast<qint64>(-days * 86400));
}

// Daily cycles: the first address for ten days, a day without a line, the second address, four
// days in which nobody watched, and the second address again up to yesterday.
void recordFourWeeks(const QString& folder)
{
    // QFAIL inside a lambda marks the test as failed but returns only from the lambda, so the
    // caller runs on.
    HistoryRecorder recorder(folder, {kIniFile, 4}, [](const QString& line) { QFAIL(qPrintable(line)); });
    const auto cycle = [&](int daysBack, const QString& address) {
        // An empty address makes a failed cycle. The interval of 24 hours fits the daily steps, so
        // only the jump from day 7 to day 3 counts as unwatched.
        recorder.record({daysAgo(daysBack), !address.isEmpty(), false, address, 0ms}, 24h);
    };
    for (int day = 20; day >= 11; --day)
        cycle(day, kFirst);
    cycle(10, {});
    for (int day = 9; day >= 7; --day)
        cycle(day, kSecond);
    for (int day = 3; day >= 1; --day)
        cycle(day, kSecond);
    recorder.finish();
}

QStringList rowTexts(const QAbstractItemModel& model, int row)
{
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
        cells.append(model.index(row, column).data().toString());
    return cells;
}

// The window as the X server shows it: each pixel read back from the screen.
QImage onScreen(QWidget& window)
{
    // Reads the screen and not the widget, so it shows only what has really been painted by then.
    // Callers have to wait for the repaint first.
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}
} // namespace

// The history window on an X server of the test's own, read from the screen and its views.
class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    void init();

    void timelineTablesAndSummaryOfFourWeeks();
    void rangeReachesBackToTheFirstRecord();
    void exportWritesTheWholeHistoryAsCsv();
    void opensFromKeyAndMenuAndFollowsTheWatcher();

private:
    std::unique_ptr<TfrmVerlauf> shownWindow(Watcher& watcher, HistoryWindowSeams seams = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHistoryWindow::init()
{
    // Qt Test calls init() before each test function, so each one starts with an empty folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<TfrmVerlauf> TestHistoryWindow::shownWindow(Watcher& watcher, HistoryWindowSeams seams)
{
    // Folder, key and clock replace whatever the caller put there; other members, such as
    // exportFileName, pass through unchanged.
    seams.folder = m_dir->path();
    seams.watcher = {kIniFile, 4};
    seams.now = [] { return kNow; };
    auto window = std::make_unique<TfrmVerlauf>(watcher, std::move(seams), [](const QString& message) {
        QFAIL(qPrintable(message));
    });
    // Has to exist before showHistory(), or a reading that ends quickly would go unnoticed and the
    // wait below would run out.
    QSignalSpy shown(window.get(), &TfrmVerlauf::historyShown);
    window->showHistory();
    // A null return means that the window did not appear or its reading did not end in time. The
    // callers check for it before they use the window.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // The reading may have ended while the window was being exposed.
    if (shown.isEmpty() && !shown.wait(10000))
        return nullptr;
    // One more turn of the event loop: the views repaint with what was read.
    QTest::qWait(200);
    return window;
}

void TestHistoryWindow::timelineTablesAndSummaryOfFourWeeks()
{
    recordFourWeeks(m_dir->path());
    // Not started, so no cycle adds to the recorded weeks. It is declared before the window and
    // therefore outlives it.
    Watcher watcher({});
    const auto window = shownWindow(watcher);
    QVERIFY(window);
    QVERIFY(window->windowTitle().contains(u"Verlauf"_s));

    auto* timeline = window->findChild<HistoryTimeline*>(u"tlVerlauf"_s);
    // One picture serves all the colour checks, so they refer to the same state of the window.
    const QImage screen = onScreen(*window);
    const auto colourAt = [&](double days) {
        return screen.pixel(timeline->mapTo(window.get(), QPoint(timeline->xForTime(daysAgo(days)), timeline->bandY())));
    };
    QCOMPARE(colourAt(15), HistoryTimeline::addressColour(kFirst).rgb());
    // The first address's period covers this moment too, as it runs until the second was seen 9
    // days ago. The outage has to be drawn over it.
    QCOMPARE(colourAt(9.5), HistoryTimeline::outageColour().rgb());
    QCOMPARE(colourAt(7.5), HistoryTimeline::addressColour(kSecond).rgb());
    // Lies in the gap between the cycles 7 and 3 days ago. The second address's period spans it,
    // but the unwatched colour has to win.
    QCOMPARE(colourAt(5), HistoryTimeline::unwatchedColour().rgb());
    // The second address still holds: its band reaches up to now.
    QCOMPARE(colourAt(0.2), HistoryTimeline::addressColour(kSecond).rgb());
    QVERIFY(HistoryTimeline::addressColour(kFirst).rgb() != HistoryTimeline::addressColour(kSecond).rgb());
    // Four weeks back, before the first record, nothing is drawn.
    QCOMPARE(colourAt(25), window->palette().color(QPalette::Base).rgb());

    // Hovering over the outage names it with its times and how long it lasted.
    const QPoint onOutage(timeline->xForTime(daysAgo(9.5)), timeline->bandY());
    QHelpEvent hover(QEvent::ToolTip, onOutage, timeline->mapToGlobal(onOutage));
    // The event is sent directly, so neither the mouse pointer nor the usual hover delay plays a
    // part.
    QApplication::sendEvent(timeline, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), u"Ausfall\n07.12.2026 12:00:00 \u2013 08.12.2026 12:00:00\n1 Tag 0 Std."_s);

    // Newest first, with durations; the address that holds lasts until now.
    const QAbstractItemModel& periods = *window->findChild<QTableView*>(u"tvPeriods"_s)->model();
    QCOMPARE(periods.rowCount(), 2);
    QCOMPARE(rowTexts(periods, 0), (QStringList{kSecond, u"08.12.2026 12:00:00"_s, u"jetzt"_s, u"9 Tage 0 Std."_s}));
    // From 20 days ago to 9 days ago makes 11 days. The day of the outage is included, because the
    // period lasts until the other address appears.
    QCOMPARE(rowTexts(periods, 1),
             (QStringList{kFirst, u"27.11.2026 12:00:00"_s, u"08.12.2026 12:00:00"_s, u"11 Tage 0 Std."_s}));
    const QAbstractItemModel& outages = *window->findChild<QTableView*>(u"tvOutages"_s)->model();
    QCOMPARE(outages.rowCount(), 1);
    QCOMPARE(rowTexts(outages, 0), (QStringList{u"07.12.2026 12:00:00"_s, u"08.12.2026 12:00:00"_s, u"1 Tag 0 Std."_s}));

    const QString summary = window->findChild<QLabel*>(u"lbSummary"_s)->text();
    // November is not listed: its only period is the first on record, which is no change. The
    // single change is the one on 8 December.
    QCOMPARE(summary, u"Wechsel je Monat: 12.2026: 1\n"
                      "L\u00E4ngste Adresse: 203.0.113.8, 11 Tage 0 Std. (ab 27.11.2026 12:00:00)\n"
                      "Ausf\u00E4lle in den letzten 30 Tagen: 1 Tag 0 Std."_s);
}

void TestHistoryWindow::rangeReachesBackToTheFirstRecord()
{
    HistoryRecorder recorder(m_dir->path(), {kIniFile, 4}, [](const QString& line) { QFAIL(qPrintable(line)); });
    recorder.record({daysAgo(400), true, false, kFirst, 0ms}, 24h);
    recorder.record({daysAgo(399), true, false, kFirst, 0ms}, 24h);
    // The long interval makes the 389 days since the previous cycle count as watched. With 24
    // hours the gap would be unwatched, and the check at 20 days would not find the first
    // address's colour.
    recorder.record({daysAgo(10), true, false, kSecond, 0ms}, 400 * 24h);
    recorder.finish();
    Watcher watcher({});
    const auto window = shownWindow(watcher);
    QVERIFY(window);
    auto* timeline = window->findChild<HistoryTimeline*>(u"tlVerlauf"_s);
    // Takes a new picture on each call, because the range changes between the checks.
    const auto colourAt = [&](double days) {
        return onScreen(*window).pixel(
            timeline->mapTo(window.get(), QPoint(timeline->xForTime(daysAgo(days)), timeline->bandY())));
    };
    QCOMPARE(colourAt(20), HistoryTimeline::addressColour(kFirst).rgb());

    window->findChild<QComboBox*>(u"cbRange"_s)->setCurrentIndex(3);  // "Alles"
    QTest::qWait(200);
    // The axis now begins at the first record, so an earlier time is mapped to the same left edge.
    QCOMPARE(timeline->xForTime(daysAgo(400)), timeline->xForTime(daysAgo(500)));
    QCOMPARE(colourAt(390), HistoryTimeline::addressColour(kFirst).rgb());
    QCOMPARE(colourAt(5), HistoryTimeline::addressColour(kSecond).rgb());
}

void TestHistoryWindow::exportWritesTheWholeHistoryAsCsv()
{
    recordFourWeeks(m_dir->path());
    const QString target = m_dir->filePath(u"export.csv"_s);
    QString suggested;
    HistoryWindowSeams seams;
    // Takes the place of the file dialog, which would otherwise block the test. It notes the
    // suggested name and returns the target in the temporary folder.
    seams.exportFileName = [&](QWidget*, const QString& name) {
        suggested = name;
        return target;
    };
    Watcher watcher({});
    const auto window = shownWindow(watcher, seams);
    QVERIFY(window);
    auto* button = window->findChild<QPushButton*>(u"btExport"_s);
    QCOMPARE(button->text(), u"Exportieren\u2026"_s);
    button->click();

    QCOMPARE(suggested, u"verlauf.csv"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    // The file must hold just what exportHistory() makes of the window's records. The checks after
    // it look at the content itself, which this comparison alone would not prove right.
    QCOMPARE(csv, exportHistory(*window->records(), HistoryFormat::Csv));
    QVERIFY(csv.startsWith(u"kind,address,from,to,lastSeen\nperiod,203.0.113.8,2026-11-27T12:00:00"_s));
    // The leading line break makes the count match only at the start of a line.
    QCOMPARE(csv.count(u"\noutage,"_s), 1);
    QCOMPARE(csv.count(u"\nunwatched,"_s), 1);
}

// Ctrl+H and the event log's menu open the window; it then shows each new address and each lost
// line as the watcher reports them.
void TestHistoryWindow::opensFromKeyAndMenuAndFollowsTheWatcher()
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply reply;
    reply.body = kFirst.toUtf8();
    server.setReply("/ip", reply);

    MainWindowSeams seams;
    seams.askRouter = false;
    // Here the real clock runs, unlike in the other tests, as the cycles really take place.
    seams.now = [] { return QDateTime::currentDateTime(); };
    seams.tls.available = false;
    seams.echoEndpoints = {u"127.0.0.1:%1/ip"_s.arg(server.port())};
    seams.dataWaitLimit = 2s;
    seams.iniFile = m_dir->filePath(u"none.ini"_s);
    seams.dailyLogFolder = m_dir->path();
    TfrmMain main(seams);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The first cycle has to be over before the window opens: its address is the one row expected
    // at first.
    QVERIFY(waitForCycleEnd(main));
    changeSettings(main, [](Configuration& settings) { settings.bConfirm = false; });

    auto* log = main.findChild<QListView*>(u"lstLog"_s);
    QMenu* menu = openContextMenu(log->viewport(), QPoint(5, 5));
    QVERIFY(menu);
    QCOMPARE(menuItemTexts(*menu), (QStringList{u"Kopiere eine Zeile"_s, u"Kopiere alle Zeilen"_s, u"Verlauf\u2026"_s}));
    menu->hide();
    // Index 2 is the history entry, as the comparison of the menu texts has just confirmed.
    menu->actions().at(2)->trigger();
    // The pointer is tested first, as the window may not exist until the entry has been handled.
    QTRY_VERIFY(main.frmVerlauf && main.frmVerlauf->isVisible());
    main.frmVerlauf->close();
    QTRY_VERIFY(!main.frmVerlauf->isVisible());

    // A shortcut only reaches the active window, so the key press waits for that.
    main.activateWindow();
    QTRY_VERIFY(main.isActiveWindow());
    QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
    TfrmVerlauf* window = main.frmVerlauf;
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->windowTitle().contains(u"Verlauf"_s));
    // Both references are kept through the cycles below, so the window has to refill these models
    // and not replace them.
    const QAbstractItemModel& periods = *window->findChild<QTableView*>(u"tvPeriods"_s)->model();
    const QAbstractItemModel& outages = *window->findChild<QTableView*>(u"tvOutages"_s)->model();
    QTRY_COMPARE(periods.rowCount(), 1);
    QCOMPARE(periods.index(0, 0).data().toString(), kFirst);

    reply.body = kSecond.toUtf8();
    server.setReply("/ip", reply);
    QVERIFY(runCycle(main));
    // The row count is awaited because the window rereads the history only after the cycle has
    // ended. The newest period then stands in row 0.
    QTRY_COMPARE(periods.rowCount(), 2);
    QCOMPARE(periods.index(0, 0).data().toString(), kSecond);
    QCOMPARE(periods.index(0, 2).data().toString(), u"jetzt"_s);

    // An error status is no answer, so this cycle opens an outage. Its end reads "jetzt" as long
    // as no later cycle succeeds.
    reply.status = 503;
    reply.reason = "Service Unavailable";
    reply.body = "503 Service Unavailable";
    server.setReply("/ip", reply);
    QVERIFY(runCycle(main));
    QTRY_COMPARE(outages.rowCount(), 1);
    QCOMPARE(outages.index(0, 1).data().toString(), u"jetzt"_s);
    main.close();
}

// The window is read back from an X server's screen: this test's own Xvfb, started before the
// application connects to it.
int main(int argc, char** argv)
{
    // Declared before the application and therefore destroyed after it, so the X server outlives
    // its client. A pointer is used because it is filled inside the try block but needed beyond
    // it.
    std::unique_ptr<XvfbDisplay> display;
    try {
        display = std::make_unique<XvfbDisplay>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // Both variables must be set before QApplication is constructed, as it picks its platform
    // plugin and display then. That is why the usual QTEST_MAIN does not fit here.
    qputenv("DISPLAY", display->name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    TestHistoryWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historywindow.moc"
