/*
 * Runs a real TfrmMain against local HTTP pages and reads the outcome from its child widgets, the
 * event log, the daily log file and the server's request counts. init() gives each test a new
 * server, a fixed clock and an empty working directory. A test sets its replies, calls
 * makeWindow(), which normally waits for the first query cycle, and then changes replies or clock
 * and calls runCycle(). Replies needed by the first cycle must be set before makeWindow(). The
 * window reads its time through a lambda over m_clock, so moving that member moves its time.
 */
#include "ContextMenus.h"
#include "CycleWait.h"
#include "EventLogEntries.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"

#include "app/GermanQtTexts.h"
#include "core/watch/Watcher.h"
#include "gui/fMain.h"
#include "gui/help/fHilfe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
using Reply = LoopbackHttpServer::Reply;
// Logged when a cycle ends without an answer, once per loss. A window made with no URLs meets this
// in its first cycle, so the entry is row 0 of the log in those tests.
const QString kOffline = u"E: Keine Internetverbindung."_s;

// Leaves status, headers and timing at the Reply defaults; tests that need a 404, a redirect or a
// delay set those fields on the result.
Reply answer(const QByteArray& body)
{
    Reply reply;
    reply.body = body;
    return reply;
}

// What a message box opened by a double-click showed before its OK button closed it.
struct ShownMessageBox {
    // Stays false when no box came up; the other members then hold only their defaults.
    bool shown = false;
    Qt::TextFormat format = Qt::AutoText;
    QString rendered;  // the text as the label lays it out: markup gone when it was taken as such
    QSize size;
};

// The box is read from a timer because the double-click does not return while the box runs its own
// event loop. Code placed after the click would come too late, so the probe has to be running
// before it.
ShownMessageBox doubleClickAndCloseMessageBox(QListView* view, const QPoint& at)
{
    ShownMessageBox seen;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first tick, so the probe tries again every 10 ms. If none
        // appears, the double-click returns on its own and the probe ends with this function.
        if (!box)
            return;
        // Stopped before the box is read and closed, so that one box is examined once.
        probe.stop();
        seen.shown = true;
        seen.size = box->size();
        // This is the object name Qt itself gives the text label inside a QMessageBox. If it is
        // not found, format and rendered keep their defaults and the callers' comparisons fail.
        if (auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s)) {
            seen.format = label->textFormat();
            // Selecting everything gives the laid-out text: tags that were taken as markup are gone.
            label->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
            QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
            // Selected text has U+2029 where a paragraph ends; turning it into a line feed lets
            // the tables use ordinary strings.
            seen.rendered = label->selectedText().replace(QChar::ParagraphSeparator, u'\n');
        }
        // Ends the box's event loop, which lets the double-click below return.
        box->button(QMessageBox::Ok)->click();
    });
    probe.start();
    // An item view gets its mouse events through its viewport, so both the receiver and the
    // position belong to the viewport.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    return seen;
}
} // namespace

// The main window through its real handlers, against a loopback echo page.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void acceptedAnswerShownStampedAndLogged();
    void fallsBackToTheNextUrl();
    void textWithoutAnAddressIsNoAnswer();
    void lostConnectionReportedOncePerLoss();
    void changeHandling_data();
    void changeHandling();
    void heldBackChangeLeavesTheStandingAnswerShown();
    void dailyLogFileThatCannotBeWritten();
    void commandStartedWithTheFirstLine();
    void commandThatCannotStartKeepsTheDailyLogLine();

    void popupFollowsTheSelection();
    void pressBelowTheLastEntryKeepsTheSelection();
    void copiesOneOrAllLines();
    void doubleClickBelowTheEntriesShowsNothing();
    void messageBoxShowsTheEntryAsItStands_data();
    void messageBoxShowsTheEntryAsItStands();
    void captionAndFirstPlace();
    void typedAnswerFieldKeptUntilTheNextAnswer();
    void longAnswerShowsItsStart();
    void answerFieldMenuSpeaksGerman();
    void newEntryFollowedOnlyFromTheEnd_data();
    void newEntryFollowedOnlyFromTheEnd();
    void errorInQueryButtonCycleGoesToTheExceptionHandler();
    void helpKeyAndButtonOpenTheStartPage();
    void helpLinkRunsTheQueryButton();
    void windowAnswersWhileACycleWaits();
    void nextQuerySoonerWhileTheLineIsDown();
    void earlyCycleFollowsARunningOne();

private:
    // Shown, and by default with its first cycle ended. A path such as "/ip" is asked on 127.0.0.1,
    // "localhost/ip" under that name: the same server as a page of a second host.
    std::unique_ptr<TfrmMain> makeWindow(const QStringList& paths, bool waitForFirstCycle = true);
    // Both widgets are found by object name; renaming one in the window means changing the string
    // here too.
    QLineEdit* edLastDat(TfrmMain& window) { return window.findChild<QLineEdit*>(u"edLastDat"_s); }
    QListView* lstLog(TfrmMain& window) { return window.findChild<QListView*>(u"lstLog"_s); }

    // Shared by all tests because it becomes the current directory once, in initTestCase(); init()
    // empties it between them.
    QTemporaryDir m_workDir;
    std::unique_ptr<LoopbackHttpServer> m_server;
    // Stands still until a test moves it, which is why time stamps can be compared exactly.
    QDateTime m_clock;
    // Makes the window's next look at the clock throw, a simple way to raise an exception inside a
    // cycle.
    bool m_clockBroken = false;
};

// QTest calls this once before the first test and runs no test if a check in it fails.
void TestMainWindow::initTestCase()
{
    // As the program does at its start.
    QVERIFY(useGermanQtTexts(*QCoreApplication::instance()));
    // The daily log file goes to the working directory.
    QVERIFY(QDir::setCurrent(m_workDir.path()));
}

// QTest calls this before each test and also before each row of a table, so rows do not share
// counts, files or time.
void TestMainWindow::init()
{
    // Replacing the server also resets the request counts to zero and drops the replies of the
    // previous test.
    m_server = std::make_unique<LoopbackHttpServer>();
    // With day, month and hour of one digit the formats become visible: the stamp is 5-3-26
    // 09:07:03, with no padding in the date, and the daily log is 260305_Log.txt, with year, month
    // and day padded.
    m_clock = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3));
    m_clockBroken = false;
    // Directories are included because one test puts a directory where the daily log belongs. The
    // bare names resolve against the current directory, which initTestCase() set to this one.
    for (const QString& name : QDir(m_workDir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QFileInfo(name).isDir() ? QDir(name).removeRecursively() : QFile::remove(name));
}

// A window whose URL list is the given paths of the loopback server, with no INI file.
std::unique_ptr<TfrmMain> TestMainWindow::makeWindow(const QStringList& paths, bool waitForFirstCycle)
{
    MainWindowSeams seams;
    seams.askRouter = false;
    // Called whenever the window wants the time, not once at the start, so later changes to
    // m_clock and m_clockBroken take effect in a window that already exists.
    seams.now = [this] {
        if (m_clockBroken)
            throw std::runtime_error("clock stopped");
        return m_clock;
    };
    seams.tls.available = false;
    // Cleared so that only the loopback pages given by the test are asked, whatever the list held
    // by default.
    seams.echoEndpoints.clear();
    for (const QString& path : paths) {
        const qsizetype slash = path.indexOf(u'/');
        const QString host = slash > 0 ? path.first(slash) : u"127.0.0.1"_s;
        seams.echoEndpoints.append(host + u':' + QString::number(m_server->port()) + path.sliced(slash));
    }
    // Bounds how long a silent page can hold a cycle; windowAnswersWhileACycleWaits() has to do
    // its work within these two seconds.
    seams.dataWaitLimit = std::chrono::seconds(2);
    // No test creates this file, so the window runs on its built-in settings, among them the
    // interval of 15 s.
    seams.iniFile = m_workDir.filePath(u"none.ini"_s);
    auto window = std::make_unique<TfrmMain>(std::move(seams));
    window->show();
    // QVERIFY returns without a value and so cannot be used in a function with a result; a first
    // cycle that hangs aborts the whole run instead.
    if (waitForFirstCycle && !waitForCycleEnd(*window))
        qFatal("the first query cycle did not end");
    return window;
}

void TestMainWindow::acceptedAnswerShownStampedAndLogged()
{
    // The line feed that ends the answer must show in neither the field nor the event log. The one
    // expected in the daily log is that file's own line end.
    m_server->setReply("/ip", answer("203.0.113.7\n"));
    auto window = makeWindow({u"/ip"_s});

    QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);
    QCOMPARE(window->findChild<QLabel*>(u"lbLastTime"_s)->text(), u"5-3-26 09:07:03"_s);
    QCOMPARE(window->findChild<QLabel*>(u"lbNextTime"_s)->text(), u"09:07:18"_s);  // no INI: 15 s
    QCOMPARE(eventLogEntries(*window), QStringList{u"5-3-26 09:07:03: 203.0.113.7"_s});
    QCOMPARE(fileContents(u"260305_Log.txt"_s), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
    QVERIFY(window->watcher().lastCycle().bOnline);
    // The timer has to be running again after the cycle, or no further query would follow.
    QVERIFY(window->watcher().Timer1->isActive());
}

void TestMainWindow::fallsBackToTheNextUrl()
{
    // The body contains an address, but inside markup, so the page does not count as an answer and
    // the cycle moves on.
    m_server->setReply("/html", answer("<html>203.0.113.1</html>"));
    Reply notFound = answer("404 Not Found");
    notFound.status = 404;
    notFound.reason = "Not Found";
    m_server->setReply("/missing", notFound);
    Reply redirect = answer("301 Moved Permanently");
    redirect.status = 301;
    redirect.reason = "Moved Permanently";
    redirect.headers = {"Location: /moved"};
    m_server->setReply("/redirect", redirect);
    m_server->setReply("/moved", answer("198.51.100.66"));
    m_server->setReply("/ip", answer("203.0.113.7"));
    // Stands after the page that answers, on the same host; its count of 0 shows that the cycle
    // stopped there.
    m_server->setReply("/unused", answer("198.51.100.9"));

    auto window = makeWindow({u"/html"_s, u"/missing"_s, u"/redirect"_s, u"/ip"_s, u"/unused"_s});

    QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);
    QCOMPARE(m_server->requestCount("/moved"), 0);
    QCOMPARE(m_server->requestCount("/unused"), 0);
}

// A status text, a word or blanks from any page, the last one too, is no address: the cycle goes
// on and, with no page left, has no answer.
void TestMainWindow::textWithoutAnAddressIsNoAnswer()
{
    m_server->setReply("/first", answer("203.0.113.7"));
    auto window = makeWindow({u"/first"_s, u"/last"_s});
    QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);

    // From now on neither page yields an address, so both cycles of the loop run through the whole
    // list.
    m_server->setReply("/first", answer("503 Service Unavailable"));
    for (const QByteArray& last : {QByteArray("error"), QByteArray(" \n")}) {
        m_server->setReply("/last", answer(last));
        QVERIFY(runCycle(*window));
        QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);
        QVERIFY(!window->watcher().lastCycle().bOnline);
    }
    // Two cycles failed, but they belong to one loss and so leave one entry.
    QCOMPARE(eventLogEntries(*window), (QStringList{u"5-3-26 09:07:03: 203.0.113.7"_s, kOffline}));
    // One request per failed cycle; in the first cycle /first answered and this page was not
    // asked.
    QCOMPARE(m_server->requestCount("/last"), 2);
}

void TestMainWindow::lostConnectionReportedOncePerLoss()
{
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/ip"_s});
    Reply notFound;
    notFound.status = 404;
    m_server->setReply("/ip", notFound);
    // The three failed cycles are stamped 09:07:18, 09:07:33 and 09:07:48, yet only the first of
    // them adds an entry.
    for (int cycle = 0; cycle < 3; ++cycle) {
        m_clock = m_clock.addSecs(15);
        QVERIFY(runCycle(*window));
    }
    QCOMPARE(eventLogEntries(*window),
             (QStringList{u"5-3-26 09:07:03: 203.0.113.7"_s, kOffline}));
    QCOMPARE(window->findChild<QLabel*>(u"lbLastTime"_s)->text(), u"5-3-26 09:07:48"_s);
    // The wait after a failure starts at 10 s and doubles, but is capped at the interval: 10, 15,
    // 15. The third failure at 09:07:48 thus gives 09:08:03.
    QCOMPARE(window->findChild<QLabel*>(u"lbNextTime"_s)->text(), u"09:08:03"_s);

    // The same answer after the loss is no change; a new loss is reported again.
    m_server->setReply("/ip", answer("203.0.113.7"));
    QVERIFY(runCycle(*window));
    QVERIFY(window->watcher().lastCycle().bOnline);
    m_server->setReply("/ip", notFound);
    QVERIFY(runCycle(*window));
    // The entries are the first answer and one for each of the two losses; the return of the known
    // address between them adds none.
    QCOMPARE(eventLogEntries(*window).size(), 3);
    QCOMPARE(eventLogEntries(*window).last(), kOffline);
}

// first and second are the bodies of two cycles 60 s apart. The other columns give what the answer
// field, the event log and the daily log file hold after the second.
void TestMainWindow::changeHandling_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QByteArray>("dailyLog");

    const QString s1 = u"5-3-26 09:07:03: "_s;
    const QString s2 = u"5-3-26 09:08:03: "_s;
    QTest::newRow("same answer twice") << QByteArray("203.0.113.7") << QByteArray("203.0.113.7\n")
                                       << u"203.0.113.7"_s << QStringList{s1 + u"203.0.113.7"_s}
                                       << QByteArray("5-3-26 09:07:03: 203.0.113.7\n");
    // The event log reacts to a change anywhere in the answer. The daily log holds first lines
    // only, so uptime 5 after uptime 4 adds nothing to it.
    QTest::newRow("second line only") << QByteArray("203.0.113.7\nuptime 4") << QByteArray("203.0.113.7\nuptime 5")
                                      << u"203.0.113.7"_s
                                      << QStringList{s1 + u"203.0.113.7\nuptime 4"_s, s2 + u"203.0.113.7\nuptime 5"_s}
                                      << QByteArray("5-3-26 09:07:03: 203.0.113.7\n");
    QTest::newRow("first line changes") << QByteArray("203.0.113.7") << QByteArray("203.0.113.8")
                                        << u"203.0.113.8"_s
                                        << QStringList{s1 + u"203.0.113.7"_s, s2 + u"203.0.113.8"_s}
                                        << QByteArray("5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 203.0.113.8\n");
    // A <br> does not end the first line: the field and the daily log show it as text. Only the
    // event log turns it into a line break, written as CR LF.
    QTest::newRow("<br> in the answer") << QByteArray("203.0.113.7") << QByteArray("203.0.113.7<br>link up")
                                        << u"203.0.113.7<br>link up"_s
                                        << QStringList{s1 + u"203.0.113.7"_s, s2 + u"203.0.113.7\r\nlink up"_s}
                                        << QByteArray("5-3-26 09:07:03: 203.0.113.7\n"
                                                      "5-3-26 09:08:03: 203.0.113.7<br>link up\n");
    // The address in the second line makes the answer acceptable, while its first line is empty.
    // The field goes blank, the daily log gets a stamp with nothing after it, and the event log
    // gets no entry.
    QTest::newRow("empty first line") << QByteArray("203.0.113.7") << QByteArray("\n203.0.113.7") << QString()
                                      << QStringList{s1 + u"203.0.113.7"_s}
                                      << QByteArray("5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: \n");
}

void TestMainWindow::changeHandling()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, shown);
    QFETCH(QStringList, log);
    QFETCH(QByteArray, dailyLog);

    m_server->setReply("/ip", answer(first));
    auto window = makeWindow({u"/ip"_s});
    m_server->setReply("/ip", answer(second));
    // Only the clock seen by the window moves, to 09:08:03; the test does not wait a minute.
    m_clock = m_clock.addSecs(60);
    QVERIFY(runCycle(*window));

    QCOMPARE(edLastDat(*window)->text(), shown);
    QCOMPARE(eventLogEntries(*window), log);
    QCOMPARE(fileContents(u"260305_Log.txt"_s), dailyLog);
}

// Two hosts that disagree hold a change back: the field keeps the answer that stands, the event
// log names the disagreement once, and the change goes out once the second host agrees.
void TestMainWindow::heldBackChangeLeavesTheStandingAnswerShown()
{
    m_server->setReply("/a", answer("203.0.113.7"));
    // The text differs from that of /a but the address is the same, and that is what agreement is
    // judged by.
    m_server->setReply("/b", answer("203.0.113.7 b"));
    auto window = makeWindow({u"/a"_s, u"localhost/b"_s});
    QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);

    m_server->setReply("/a", answer("198.51.100.5\nuptime 1"));
    // Two cycles, at 09:08:03 and 09:09:03, so that the single disagreement entry checked below is
    // known not to repeat.
    for (int cycle = 0; cycle < 2; ++cycle) {
        m_clock = m_clock.addSecs(60);
        QVERIFY(runCycle(*window));
        QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);
        // A change held back is not a lost connection: an answer did come, so the cycle still
        // counts as online.
        QVERIFY(window->watcher().lastCycle().bOnline);
    }
    QCOMPARE(window->findChild<QLabel*>(u"lbLastTime"_s)->text(), u"5-3-26 09:09:03"_s);

    m_server->setReply("/b", answer("198.51.100.5 b"));
    m_clock = m_clock.addSecs(60);
    QVERIFY(runCycle(*window));
    QCOMPARE(edLastDat(*window)->text(), u"198.51.100.5"_s);
    // The change is stamped 09:10:03, when the hosts agreed, not 09:08:03, when it was first seen.
    // The logged text is that of /a, including its second line.
    QCOMPARE(eventLogEntries(*window),
             (QStringList{u"5-3-26 09:07:03: 203.0.113.7"_s,
                          u"Q: Keine Einigkeit: 127.0.0.1 198.51.100.5, localhost 203.0.113.7 \u2013 keine \u00C4nderung weitergegeben."_s,
                          u"5-3-26 09:10:03: 198.51.100.5\nuptime 1"_s}));
    QCOMPARE(fileContents(u"260305_Log.txt"_s), QByteArray("5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:10:03: 198.51.100.5\n"));
}

void TestMainWindow::dailyLogFileThatCannotBeWritten()
{
    // A directory of that name makes opening the log for writing fail even for a user whom
    // permission bits do not stop.
    QVERIFY(QDir().mkdir(u"260305_Log.txt"_s));
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/ip"_s});
    const QStringList entries = eventLogEntries(*window);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0), u"5-3-26 09:07:03: 203.0.113.7"_s);
    // Only the prefix and the file name are checked; the reason given in between or after is left
    // open.
    QVERIFY2(entries.at(1).startsWith(u"Log: "_s) && entries.at(1).contains(u"260305_Log.txt"_s),
             qPrintable(entries.at(1)));
    QVERIFY(window->watcher().lastCycle().bOnline);
}

void TestMainWindow::commandStartedWithTheFirstLine()
{
    const QString script = m_workDir.filePath(u"record.sh"_s);
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes each argument followed by a bar into a file named after the script, which shows how
    // the parameter string was split as well as what replaced $IP$.
    file.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\n");
    // Closed before the script is run, since Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    m_server->setReply("/ip", answer("203.0.113.7\nuptime 4"));
    // Starts without pages, so the first cycle gets no answer. The command is then set together
    // with the URL, and the first accepted answer already finds it in place.
    auto window = makeWindow({});
    changeSettings(*window, [&](Configuration& settings) {
        settings.sRunCmd = script;
        settings.sRunParam = u"--ip $IP$"_s;
        settings.slUrls = {m_server->url("/ip")};
    });
    QVERIFY(runCycle(*window));

    // The command runs as a separate process, so its file may not be there yet; the macro polls
    // until the contents match or time runs out.
    QTRY_COMPARE(fileContents(script + u".args"_s), QByteArray("--ip|203.0.113.7|"));
}

void TestMainWindow::commandThatCannotStartKeepsTheDailyLogLine()
{
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({});
    changeSettings(*window, [&](Configuration& settings) {
        settings.sRunCmd = u"quorix-no-such-command -v"_s;
        settings.slUrls = {m_server->url("/ip")};
    });
    QVERIFY(runCycle(*window));

    // The order matters: the answer is logged before the command is tried, so a failed start adds
    // an entry but takes nothing away. The first entry comes from the cycle without pages.
    QCOMPARE(eventLogEntries(*window),
             (QStringList{kOffline, u"5-3-26 09:07:03: 203.0.113.7"_s,
                          u"E: Executable not found: \"quorix-no-such-command -v\""_s}));
    QCOMPARE(fileContents(u"260305_Log.txt"_s), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
    QVERIFY(window->watcher().lastCycle().bOnline);
}

void TestMainWindow::popupFollowsTheSelection()
{
    auto window = makeWindow({});
    window->AddLog(u"a"_s);
    window->AddLog(u"b"_s);
    QListView* view = lstLog(*window);
    auto* pop = window->findChild<QMenu*>(u"pop"_s);
    auto* mnZ1 = window->findChild<QAction*>(u"mnZ1"_s);
    auto* mnZA = window->findChild<QAction*>(u"mnZA"_s);

    // Entries but no selection: both items off.
    const QPoint below(5, view->viewport()->height() - 3);
    // QTest's mouse functions send no context menu event, so it is built by hand, with the global
    // position that a menu needs.
    QContextMenuEvent belowEntries(QContextMenuEvent::Mouse, below, view->viewport()->mapToGlobal(below));
    QApplication::sendEvent(view->viewport(), &belowEntries);
    QVERIFY(pop->isVisible());
    QVERIFY(!mnZ1->isEnabled());
    QVERIFY(!mnZA->isEnabled());
    pop->hide();

    // A right press on an entry selects it before the menu opens.
    const QPoint onB = view->visualRect(view->model()->index(1, 0)).center();
    // Row 0 is the lost connection logged by the first cycle, so row 1 is the entry "a". The press
    // and the menu event are sent one after the other, as a right click would deliver them.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, onB);
    QContextMenuEvent onEntry(QContextMenuEvent::Mouse, onB, view->viewport()->mapToGlobal(onB));
    QApplication::sendEvent(view->viewport(), &onEntry);
    QVERIFY(mnZ1->isEnabled());
    QVERIFY(mnZA->isEnabled());
    QCOMPARE(view->currentIndex().row(), 1);
    pop->hide();
}

void TestMainWindow::pressBelowTheLastEntryKeepsTheSelection()
{
    auto window = makeWindow({});
    window->AddLog(u"a"_s);
    window->AddLog(u"b"_s);
    QListView* view = lstLog(*window);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
    // value(0) of an empty list is an invalid index with row -1, so a lost selection fails the
    // comparison instead of reading past the list.
    QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), 0);
}

void TestMainWindow::copiesOneOrAllLines()
{
    auto window = makeWindow({});  // its first cycle logs the lost connection
    window->AddLog(u"a"_s);
    window->AddLog(u"b"_s);
    window->AddLog(u"c"_s);
    QListView* view = lstLog(*window);
    // The rows are the lost connection, a, b and c, so row 2 is "b". The right press is enough to
    // select it for the copy action.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(view->model()->index(2, 0)).center());

    window->findChild<QAction*>(u"mnZ1"_s)->trigger();
    // A single line is copied without a line end, whereas copying all of them ends every line with
    // one, the last included.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"b"_s);
    window->findChild<QAction*>(u"mnZA"_s)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), kOffline + u"\na\nb\nc\n"_s);
}

void TestMainWindow::doubleClickBelowTheEntriesShowsNothing()
{
    auto window = makeWindow({});
    QListView* view = lstLog(*window);
    const ShownMessageBox seen = doubleClickAndCloseMessageBox(view, QPoint(5, view->viewport()->height() - 3));
    QVERIFY(!seen.shown);
}

void TestMainWindow::messageBoxShowsTheEntryAsItStands_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("rendered");

    QTest::newRow("html page") << u"5-3-26 09:07:03: <html><body>Rate limit</body></html>"_s
                               << u"5-3-26 09:07:03: <html><body>Rate limit</body></html>"_s;
    QTest::newRow("bold tag") << u"5-3-26 09:07:03: 203.0.113.7 <b>up</b>"_s
                              << u"5-3-26 09:07:03: 203.0.113.7 <b>up</b>"_s;
    // CR LF must come out as one break, and the two blanks before uptime must survive; laid out as
    // markup, they would collapse.
    QTest::newRow("line breaks") << u"5-3-26 09:07:03: 203.0.113.7\r\nlink up\r\n  uptime 4"_s
                                 << u"5-3-26 09:07:03: 203.0.113.7\nlink up\n  uptime 4"_s;
    // Taken as markup, the picture alone would make the box 3000 pixels wide.
    QTest::newRow("image tag") << u"5-3-26 09:07:03: <img src=\"big.png\" width=\"3000\" height=\"3000\">"_s
                               << u"5-3-26 09:07:03: <img src=\"big.png\" width=\"3000\" height=\"3000\">"_s;
}

// The real message box of a double-clicked entry: plain text, every character as it stands.
void TestMainWindow::messageBoxShowsTheEntryAsItStands()
{
    QFETCH(QString, entry);
    QFETCH(QString, rendered);

    auto window = makeWindow({});  // its first cycle logs the lost connection
    window->AddLog(entry);
    QListView* view = lstLog(*window);
    const QPoint onEntry = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onEntry);
    const ShownMessageBox seen = doubleClickAndCloseMessageBox(view, onEntry);

    QVERIFY(seen.shown);
    // The limits catch content that inflates the box, and the message reports the actual size on
    // failure.
    QVERIFY2(seen.size.width() <= 800 && seen.size.height() <= 300,
             qPrintable(u"%1x%2"_s.arg(seen.size.width()).arg(seen.size.height())));
    QCOMPARE(seen.rendered, rendered);
    QCOMPARE(seen.format, Qt::PlainText);
}

void TestMainWindow::captionAndFirstPlace()
{
    auto window = makeWindow({});
    const QString caption = u"WWW IP loggen \u00A9 Quorix-Entwickler V1.26125"_s;
    QCOMPARE(window->windowTitle(), caption);
    // The platform window has a title of its own, which Qt derives from windowTitle(); this checks
    // the text handed to the window system.
    QCOMPARE(window->windowHandle()->title(), caption);
    // Where a window manager leaves it: the outer corner at 338,134, the client area 538 x 240.
    QCOMPARE(window->pos(), QPoint(338, 134));
    QCOMPARE(window->size(), QSize(538, 240));
}

void TestMainWindow::typedAnswerFieldKeptUntilTheNextAnswer()
{
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/ip"_s});
    QLineEdit* field = edLastDat(*window);
    // The typed text differs from the last answer, so a cycle that rewrote the field without
    // having an answer would be noticed.
    field->clear();
    QTest::keyClicks(field, u"my note"_s);

    // A cycle without an answer changes the time labels but not what the user typed.
    Reply notFound;
    notFound.status = 404;
    m_server->setReply("/ip", notFound);
    m_clock = m_clock.addSecs(15);
    QVERIFY(runCycle(*window));
    QCOMPARE(window->findChild<QLabel*>(u"lbLastTime"_s)->text(), u"5-3-26 09:07:18"_s);
    QCOMPARE(field->text(), u"my note"_s);

    // The same answer as before is accepted again and shown.
    m_server->setReply("/ip", answer("203.0.113.7"));
    QVERIFY(runCycle(*window));
    QCOMPARE(field->text(), u"203.0.113.7"_s);
}

void TestMainWindow::longAnswerShowsItsStart()
{
    const QString address = u"203.0.113.50"_s;
    const QString firstLine = address + u" (Router fritz.box, uptime 12 Tage, 4 Stunden, Firmware 7.57, Leitung VDSL 100/40)"_s;
    m_server->setReply("/ip", answer(firstLine.toUtf8() + "\nzweite Zeile"));
    auto window = makeWindow({u"/ip"_s});
    QLineEdit* field = edLastDat(*window);
    field->clearFocus();  // no blinking text cursor in the pictures
    // Precondition for the picture checks: if the line fitted the field, nothing would scroll and
    // start and end would look the same.
    QVERIFY(field->fontMetrics().horizontalAdvance(firstLine) > field->width());
    QCOMPARE(field->text(), firstLine);
    // QLineEdit::setText() leaves the cursor at the end and scrolls to it, so the window has to
    // put the cursor back to 0 for the address to be visible.
    QCOMPARE(field->cursorPosition(), 0);
    const QImage shown = field->grab().toImage();

    // Drawn as the address alone is drawn, as far as the address goes.
    field->setText(address);
    const QImage addressAlone = field->grab().toImage();
    // The comparison stops where the address ends, because the long line goes on from there and
    // the short one does not.
    const QRect addressPart(0, 0, field->fontMetrics().horizontalAdvance(address), field->height());
    QCOMPARE(shown.copy(addressPart), addressAlone.copy(addressPart));

    // The field scrolled to the end of a long text shows its start again with the next answer.
    field->setText(firstLine);
    // Confirms that setText() did scroll the field away from its start; otherwise the last
    // comparison would hold without the cycle doing anything.
    QVERIFY(field->grab().toImage() != shown);
    QVERIFY(runCycle(*window));
    QCOMPARE(field->grab().toImage(), shown);
}

void TestMainWindow::answerFieldMenuSpeaksGerman()
{
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/ip"_s});
    QLineEdit* field = edLastDat(*window);
    QMenu* menu = openContextMenu(field, field->rect().center());
    QVERIFY(menu);
    // A failing comparison leaves the function early, and an open popup would otherwise remain for
    // the tests that follow.
    const auto closeMenu = qScopeGuard([menu] { menu->close(); });
    // The ampersand marks the access key and the tab separates the shortcut. Both the item names
    // and the key name Strg depend on the translations loaded in initTestCase().
    QCOMPARE(menuItemTexts(*menu),
             (QStringList{u"&R\u00fcckg\u00e4ngig\tStrg+Z"_s, u"Wieder&herstellen\tStrg+Y"_s, u"&Ausschneiden\tStrg+X"_s,
                          u"&Kopieren\tStrg+C"_s, u"Einf&\u00fcgen\tStrg+V"_s, u"L\u00f6schen"_s,
                          u"Alles ausw\u00e4hlen\tStrg+A"_s}));
}

void TestMainWindow::newEntryFollowedOnlyFromTheEnd_data()
{
    QTest::addColumn<bool>("showingLastEntry");
    QTest::newRow("view shows the last entry") << true;
    QTest::newRow("view scrolled up") << false;
}

// A user watching the newest entry sees the next ones arrive; one who has scrolled up to read
// keeps the place. The selection stays either way.
void TestMainWindow::newEntryFollowedOnlyFromTheEnd()
{
    QFETCH(bool, showingLastEntry);
    auto window = makeWindow({});
    QListView* view = lstLog(*window);
    // Far more rows than the view can show, so that its top, middle and end are different places.
    for (int i = 0; i < 200; ++i)
        window->AddLog(u"entry "_s + QString::number(i));
    QCoreApplication::processEvents();  // the view lays new rows out on the event loop
    view->setCurrentIndex(view->model()->index(60, 0));
    // Selecting row 60 can itself scroll the view, so the position under test is set only
    // afterwards.
    if (showingLastEntry)
        view->scrollToBottom();
    else
        view->scrollTo(view->model()->index(50, 0), QAbstractItemView::PositionAtTop);
    const int scroll = view->verticalScrollBar()->value();

    window->AddLog(u"newer"_s);
    window->AddLog(u"newest"_s);
    QCoreApplication::processEvents();

    const QModelIndex newest = view->model()->index(view->model()->rowCount() - 1, 0);
    QCOMPARE(newest.data().toString(), u"newest"_s);
    // One check serves both rows: the newest entry must be in sight exactly when the view stood at
    // the end before.
    QCOMPARE(view->viewport()->rect().contains(view->visualRect(newest)), showingLastEntry);
    // Compared only for the reader who scrolled up; a view that follows new entries has to move.
    if (!showingLastEntry)
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
    QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), 60);
}

void TestMainWindow::errorInQueryButtonCycleGoesToTheExceptionHandler()
{
    auto window = makeWindow({});
    // Broken only after makeWindow() has seen the first cycle end, so the exception falls into the
    // cycle started by the button.
    m_clockBroken = true;
    window->findChild<QToolButton*>(u"spStart"_s)->click();
    QVERIFY(waitForCycleEnd(*window));

    QCOMPARE(eventLogEntries(*window).last(), u"E: clock stopped"_s);
    // The exception must not skip the tidying up: the busy cursor is gone, and the timer checked
    // below still brings later cycles.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(window->watcher().Timer1->isActive());
}

void TestMainWindow::helpKeyAndButtonOpenTheStartPage()
{
    auto window = makeWindow({});
    window->activateWindow();
    // Shortcuts respond only in the active window, so the key is not sent before activation has
    // happened.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);

    QVERIFY(window->frmHilfe);
    QVERIFY(window->frmHilfe->isVisible());
    QCOMPARE(window->frmHilfe->slBack, QStringList{u"Index.htm"_s});
    auto* tree = window->frmHilfe->findChild<QTreeWidget*>(u"tvHilfe"_s);
    QVERIFY(tree->currentItem());
    QCOMPARE(tree->currentItem()->text(0), u"Inhaltsverzeichnis"_s);

    // The button shows the same window again, after it was closed.
    TfrmHilfe* help = window->frmHilfe;
    help->close();
    window->findChild<QToolButton*>(u"spHilfe"_s)->click();
    // The same pointer as before: closing only hides the help window, and the button shows it
    // again instead of building a second one.
    QCOMPARE(window->frmHilfe.data(), help);
    QVERIFY(help->isVisible());
}

void TestMainWindow::helpLinkRunsTheQueryButton()
{
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/ip"_s});
    window->findChild<QToolButton*>(u"spHilfe"_s)->click();
    // Only the first cycle has asked so far; opening the help causes no query.
    QCOMPARE(m_server->requestCount("/ip"), 1);

    window->frmHilfe->htmlHotSpotClick(u"spStart()"_s);
    QVERIFY(waitForCycleEnd(*window));
    QCOMPARE(m_server->requestCount("/ip"), 2);
    // The link is a command and not a page, so it adds nothing to the list of visited pages.
    QCOMPARE(window->frmHilfe->slBack, QStringList{u"Index.htm"_s});
}

// A page that takes the request and never answers holds the cycle for its wait limit; the window
// meanwhile draws, takes keys and buttons, and starts no second cycle.
void TestMainWindow::windowAnswersWhileACycleWaits()
{
    Reply silent;
    silent.action = Reply::Action::Stall;
    m_server->setReply("/silent", silent);
    m_server->setReply("/ip", answer("203.0.113.7"));
    auto window = makeWindow({u"/silent"_s, u"/ip"_s}, false);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Once the server has the request, the cycle is certain to be waiting for the answer.
    QTRY_COMPARE(m_server->requestCount("/silent"), 1);

    QVERIFY(window->watcher().cycleRunning());
    QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(window->findChild<QLabel*>(u"lbLastTime"_s)->text(), u"....."_s);

    // A press restarts the interval but leaves the running cycle alone, and so does a tick.
    window->watcher().Timer1->setInterval(60000);
    window->findChild<QToolButton*>(u"spStart"_s)->click();
    // The 5 s below the full minute leave room for a slow machine.
    QVERIFY(window->watcher().Timer1->remainingTime() > 55000);
    window->watcher().Timer1Timer();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    QVERIFY(window->frmHilfe && window->frmHilfe->isVisible());
    // Still the first cycle: everything since the request has to fit into the 2 s wait limit set
    // in makeWindow().
    QVERIFY(window->watcher().cycleRunning());

    QVERIFY(waitForCycleEnd(*window));
    QCOMPARE(edLastDat(*window)->text(), u"203.0.113.7"_s);
    QCOMPARE(eventLogEntries(*window), QStringList{u"5-3-26 09:07:03: 203.0.113.7"_s});
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    // One request per page shows that neither the button nor the tick started a cycle of its own.
    QCOMPARE(m_server->requestCount("/silent"), 1);
    QCOMPARE(m_server->requestCount("/ip"), 1);
}

// "Nächste:" shows when the next cycle really comes: 10 s after a cycle without an answer, then
// twice as long each time up to the interval, and the interval again after an answer. The
// interval itself stays as the settings give it.
void TestMainWindow::nextQuerySoonerWhileTheLineIsDown()
{
    Reply down;
    down.action = Reply::Action::Close;
    m_server->setReply("/ip", down);
    auto window = makeWindow({u"/ip"_s});
    auto* next = window->findChild<QLabel*>(u"lbNextTime"_s);
    QCOMPARE(next->text(), u"09:07:13"_s);

    // Set after the first cycle, since the built-in 15 s would cap the doubled waits at once.
    window->watcher().Timer1->setInterval(60000);  // as [Prog] Intervall=60 sets it
    QStringList shown;
    for (int cycle = 0; cycle < 3; ++cycle) {
        QVERIFY(runCycle(*window));
        shown << next->text();
    }
    m_server->setReply("/ip", answer("203.0.113.7"));
    QVERIFY(runCycle(*window));
    shown << next->text();
    m_server->setReply("/ip", down);
    QVERIFY(runCycle(*window));
    shown << next->text();
    // The clock stands at 09:07:03, so the labels show the waits directly: 20 s, 40 s, then 80 s
    // capped to 60 s, 60 s after the answer, and 10 s again for the new loss.
    QCOMPARE(shown, (QStringList{u"09:07:23"_s, u"09:07:43"_s, u"09:08:03"_s, u"09:08:03"_s, u"09:07:13"_s}));
    // The shorter waits must not be stored as the interval, or the configured value would be lost
    // after the first failure.
    QCOMPARE(window->watcher().Timer1->interval(), 60000);
    QCOMPARE(eventLogEntries(*window), (QStringList{kOffline, u"5-3-26 09:07:03: 203.0.113.7"_s, kOffline}));
}

// A change of the network while a cycle runs brings one more cycle once it ends, however often it
// was asked for; a tick meanwhile is still ignored. An early cycle restarts the interval.
void TestMainWindow::earlyCycleFollowsARunningOne()
{
    Reply slow = answer("203.0.113.7");
    // Keeps the cycle running long enough for the calls below to fall into it.
    slow.delay = std::chrono::milliseconds(500);
    m_server->setReply("/ip", slow);
    auto window = makeWindow({u"/ip"_s}, false);
    QTRY_COMPARE(m_server->requestCount("/ip"), 1);
    window->watcher().requestEarlyCycle();
    window->watcher().requestEarlyCycle();
    window->watcher().Timer1Timer();
    QVERIFY(waitForCycleEnd(*window));
    // The follow-up cycle is already running when the first has ended; two requests were noted as
    // one.
    QVERIFY(window->watcher().cycleRunning());
    QVERIFY(waitForCycleEnd(*window));
    // Twice as long as the reply takes, so a third cycle started by mistake would have reached the
    // server by the time of the count.
    QTest::qWait(1000);
    QCOMPARE(m_server->requestCount("/ip"), 2);
    QVERIFY(!window->watcher().cycleRunning());

    window->watcher().Timer1->setInterval(60000);
    QTest::qWait(100);
    // With no cycle running, the request starts one at once instead of being kept for later.
    window->watcher().requestEarlyCycle();
    QVERIFY(window->watcher().cycleRunning());
    QVERIFY(window->watcher().Timer1->remainingTime() > 59000);
    QVERIFY(waitForCycleEnd(*window));
    QCOMPARE(m_server->requestCount("/ip"), 3);
}

// Creates a full QApplication, which the widgets, the clipboard and the modal boxes need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
