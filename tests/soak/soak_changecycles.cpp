#include "ChannelPeers.h"
#include "CycleWait.h"
#include "EventLogEntries.h"
#include "ProcessFigures.h"

#include "gui/EventLogModel.h"
#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCyclesPerAnswer = 5;
constexpr int kMeasuredAfter = 100;
// Memory the run may gain besides what the event log and the fixtures' own records keep: the
// allocator's and the libraries' caches that fill once and then stay. A window that kept 256 bytes
// more for each cycle would exceed it.
constexpr qint64 kMemorySlackBytes = 2 * 1024 * 1024;

// The number of query cycles after the start-up one; QUORIX_SOAK_CYCLES makes a shorter run for a
// quick check.
int cyclesToRun()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("QUORIX_SOAK_CYCLES", &ok);
    return ok && cycles > kMeasuredAfter ? cycles : 10000;
}

// The echo page changes its answer on the first cycle of every group of five. Every third change
// keeps the address and changes only the second line, so the command and the daily log (first
// line only) see fewer changes than the other channels (whole answer).
int answerNumber(int cycle)
{
    return (cycle + kCyclesPerAnswer - 1) / kCyclesPerAnswer;
}

QString firstLineOf(int answer)
{
    const int address = answer - (answer + 1) / 3;
    return u"10.%1.%2.%3"_s.arg((address >> 16) & 255).arg((address >> 8) & 255).arg(address & 255);
}

QString answerText(int answer)
{
    return firstLineOf(answer) + u"\nuptime "_s + QString::number(answer);
}

// Does what the program's event loop does between two cycles, deferred deletions included.
void processPendingEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename Condition>
bool processEventsUntil(Condition done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    for (;;) {
        processPendingEvents();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
}

qint64 recordedBytes(const QList<QByteArray>& records)
{
    qint64 bytes = 0;
    for (const QByteArray& record : records)
        bytes += record.size();
    return bytes;
}

} // namespace

// The real window through months of changes in a few minutes: query cycles one after the other
// against a loopback echo page whose answer changes every few cycles, every change going out on
// every channel to a real peer. Afterwards the process must hold what it held after the first
// hundred cycles, and every change must have arrived everywhere.
class SoakChangeCycles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void changeCyclesKeepTheProcessSteady();

private:
    QStringList logEntries() const;
    qint64 logBytes() const;
    QStringList commandRuns() const;
    int dailyLogLines() const;
    // The fixtures keep every request head and every MQTT message; their growth is not the window's.
    qint64 fixtureRecordBytes();

    ChannelPeers m_peers;
    std::unique_ptr<TfrmMain> m_window;
};

void SoakChangeCycles::initTestCase()
{
    ChannelPeers::Settings settings;
    settings.runParam = u"$IP$"_s;
    settings.execSql = u"INSERT INTO wan (ip) VALUES (CAST($IP$ AS TEXT))"_s;
    QString error;
    QVERIFY2(m_peers.start(settings, &error), qPrintable(error));
    m_peers.echoPage().setAnswer(answerText(0).toUtf8());
    m_window = std::make_unique<TfrmMain>(m_peers.seams());
}

void SoakChangeCycles::cleanupTestCase()
{
    m_window.reset();
    m_peers.stop();
}

QStringList SoakChangeCycles::logEntries() const
{
    return eventLogEntries(*m_window);
}

qint64 SoakChangeCycles::logBytes() const
{
    auto* model = qobject_cast<EventLogModel*>(m_window->findChild<QListView*>(u"lstLog"_s)->model());
    return model->allEntries().toUtf8().size();
}

// The address each run of the command was called with.
QStringList SoakChangeCycles::commandRuns() const
{
    QStringList runs;
    for (const QStringList& arguments : m_peers.commandCalls())
        runs.append(arguments.join(u' '));
    return runs;
}

int SoakChangeCycles::dailyLogLines() const
{
    int lines = 0;
    for (const QString& name : QDir().entryList({u"*_Log.txt"_s})) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            lines += int(file.readAll().count('\n'));
    }
    return lines;
}

qint64 SoakChangeCycles::fixtureRecordBytes()
{
    // Each record also costs its list slot (up to twice over while the list grows), the array
    // header of its text, the request path kept beside a head, and the allocator's rounding.
    constexpr qint64 kPerRecordOverhead = 160;
    const QList<QByteArray> echoHeads = m_peers.echoPage().requestHeads();
    const QList<QByteArray> telegramHeads = m_peers.telegram().requestHeads();
    const QList<MqttSubscriber::Message> messages = m_peers.subscriber().messages();
    qint64 bytes = recordedBytes(echoHeads) + recordedBytes(telegramHeads);
    for (const MqttSubscriber::Message& message : messages)
        bytes += 2 * message.payload.size() + message.topic.size() + 2;  // as mosquitto_sub printed it
    return bytes + kPerRecordOverhead * (echoHeads.size() + telegramHeads.size() + messages.size());
}

void SoakChangeCycles::changeCyclesKeepTheProcessSteady()
{
    const int cycles = cyclesToRun();
    QStringList answers{answerText(0)};
    QStringList firstLines{firstLineOf(0)};

    QElapsedTimer wall;
    wall.start();
    m_window->show();  // the start-up sequence runs the first cycle
    // Only this loop drives the cycles.
    m_window->watcher().Timer1->stop();
    QVERIFY2(waitForCycleEnd(*m_window), "the start-up cycle never ended");
    const int startupEntries = int(logEntries().size()) - 1;
    QVERIFY2(processEventsUntil([&] { return m_peers.subscriber().messages().size() == 1; }, std::chrono::seconds(10)),
             "the start-up change never reached the MQTT broker");

    ProcessFigures early;
    qint64 earlyLogBytes = 0;
    qsizetype earlyLogEntries = 0;
    // Wall time of the first and of the last hundred cycles: a cycle that gets slower as the
    // changes pile up shows here.
    qint64 firstHundredMs = 0;
    qint64 lastHundredStartMs = 0;
    qint64 earlyFixtureBytes = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const int answer = answerNumber(cycle);
        const bool change = answer != answerNumber(cycle - 1);
        if (change) {
            answers.append(answerText(answer));
            if (firstLineOf(answer) != firstLines.last())
                firstLines.append(firstLineOf(answer));
            m_peers.echoPage().setAnswer(answerText(answer).toUtf8());
        }
        if (cycle == cycles - kMeasuredAfter + 1)
            lastHundredStartMs = wall.elapsed();
        m_peers.advanceClock(std::chrono::minutes(1));
        QVERIFY2(runCycle(*m_window), qPrintable(u"cycle %1 never ended"_s.arg(cycle)));

        // The publish waits for the broker's acknowledgement, which the cycle's thread delivers
        // after the cycle has ended; the next cycle would drop a publish still waiting.
        if (change) {
            const auto published = [&] { return m_peers.subscriber().messages().size() == answers.size(); };
            QVERIFY2(processEventsUntil(published, std::chrono::seconds(10)),
                     qPrintable(u"cycle %1: the change never reached the MQTT broker"_s.arg(cycle)));
        } else {
            processPendingEvents();
        }

        if (cycle == kMeasuredAfter) {
            firstHundredMs = wall.elapsed();
            QTest::qWait(500);  // the servers' threads close the sockets of the last requests
            early = ProcessFigures::measure();
            earlyLogBytes = logBytes();
            earlyLogEntries = logEntries().size();
            earlyFixtureBytes = fixtureRecordBytes();
        }
    }
    const qint64 wallMs = wall.elapsed();
    const qint64 lastHundredMs = wallMs - lastHundredStartMs;
    QTest::qWait(500);
    const ProcessFigures late = ProcessFigures::measure();
    const qint64 lateLogBytes = logBytes();
    const qint64 lateFixtureBytes = fixtureRecordBytes();

    // The command's runs end on their own, adopted by init: give the last ones a moment.
    QTRY_COMPARE_WITH_TIMEOUT(commandRuns().size(), firstLines.size(), 30000);
    const QList<int> zombies = zombieChildren();
    const QStringList storedAnswers = m_peers.storedAddresses();
    const int rows = int(storedAnswers.size());
    const QStringList log = logEntries();
    const QList<MqttSubscriber::Message> messages = m_peers.subscriber().messages();
    const int telegramRequests = m_peers.telegram().requestCount(m_peers.telegramPath());

    std::printf("soak: %d query cycles after start-up, %lld changes (%lld of the first line), %.1f s wall, %.2f ms per cycle\n",
                cycles, qint64(answers.size()), qint64(firstLines.size()), double(wallMs) / 1000.0,
                double(wallMs) / (cycles + 1));
    std::printf("soak: ms per cycle: %.2f over the first hundred (start-up included), %.2f over the last hundred\n",
                double(firstHundredMs) / (kMeasuredAfter + 1), double(lastHundredMs) / kMeasuredAfter);
    std::printf("soak: channels: %lld MQTT messages, %d Telegram requests, %d SQLite rows, %lld command runs, %d daily log lines\n",
                qint64(messages.size()), telegramRequests, rows, qint64(commandRuns().size()), dailyLogLines());
    std::printf("soak: %-24s %12s %12s\n", "", "cycle 100", "end");
    std::printf("soak: %-24s %12d %12d\n", "open descriptors", early.openDescriptors, late.openDescriptors);
    std::printf("soak: %-24s %12d %12d\n", "threads", early.threads, late.threads);
    std::printf("soak: %-24s %12d %12d\n", "of them Qt pool threads", early.pooledThreads, late.pooledThreads);
    std::printf("soak: %-24s %12lld %12lld\n", "resident KiB", early.residentKiB, late.residentKiB);
    std::printf("soak: %-24s %12lld %12lld\n", "heap bytes", early.heapBytes, late.heapBytes);
    std::printf("soak: %-24s %12lld %12lld\n", "event log entries", qint64(earlyLogEntries), qint64(log.size()));
    std::printf("soak: %-24s %12lld %12lld\n", "event log bytes", earlyLogBytes, lateLogBytes);
    std::printf("soak: %-24s %12lld %12lld\n", "fixture record bytes", earlyFixtureBytes, lateFixtureBytes);
    std::printf("soak: zombie children: %lld\n", qint64(zombies.size()));
    std::fflush(stdout);

    // Every change reached every channel, in order where the channel keeps one, and nothing but
    // the changes went into the event log: no error from any channel.
    QCOMPARE(log.size(), startupEntries + answers.size());
    for (qsizetype i = 0; i < answers.size(); ++i)
        QVERIFY2(log.at(startupEntries + i).endsWith(u": "_s + answers.at(i)), qPrintable(log.at(startupEntries + i)));
    QCOMPARE(messages.size(), answers.size());
    for (qsizetype i = 0; i < answers.size(); ++i)
        QCOMPARE(QString::fromUtf8(messages.at(i).payload), answers.at(i));
    QCOMPARE(telegramRequests, answers.size());
    QCOMPARE(rows, answers.size());
    QCOMPARE(storedAnswers, answers);
    QStringList runs = commandRuns();
    runs.sort();
    QStringList expectedRuns = firstLines;
    expectedRuns.sort();
    QCOMPARE(runs, expectedRuns);
    QCOMPARE(dailyLogLines(), firstLines.size());

    // The process holds what it held after the first hundred cycles.
    QVERIFY2(zombies.isEmpty(), "ended children were never collected");
    QCOMPARE(late.openDescriptors, early.openDescriptors);
    // Qt's pool threads come and go with the painting, within the pool's maximum; every other
    // thread must be the same.
    QCOMPARE(late.threads - late.pooledThreads, early.threads - early.pooledThreads);
    QVERIFY(late.pooledThreads <= QThreadPool::globalInstance()->maxThreadCount());
    // The event log's buffer may hold up to twice its text while it grows.
    const qint64 allowance = 2 * (lateLogBytes - earlyLogBytes) + (lateFixtureBytes - earlyFixtureBytes) + kMemorySlackBytes;
    QVERIFY2(late.heapBytes - early.heapBytes <= allowance,
             qPrintable(u"the heap grew by %1 bytes, more than the %2 allowed"_s.arg(late.heapBytes - early.heapBytes).arg(allowance)));
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the resident size also holds its quarantine of freed blocks (up to
    // 256 MiB), so there only the heap figure above counts.
    QVERIFY2((late.residentKiB - early.residentKiB) * 1024 <= allowance,
             qPrintable(u"resident memory grew by %1 KiB, more than the %2 bytes allowed"_s
                            .arg(late.residentKiB - early.residentKiB).arg(allowance)));
#endif
}

QTEST_MAIN(SoakChangeCycles)
#include "soak_changecycles.moc"
