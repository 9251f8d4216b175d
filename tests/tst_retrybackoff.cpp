#include "core/watch/RetryBackoff.h"

#include <QList>
#include <QTest>

using namespace std::chrono_literals;

// How soon the next cycle comes after each of a series of cycles.
class TestRetryBackoff : public QObject {
    Q_OBJECT

private slots:
    void waitsAfterEachCycle_data();
    void waitsAfterEachCycle();
};

void TestRetryBackoff::waitsAfterEachCycle_data()
{
    QTest::addColumn<int>("intervalS");
    QTest::addColumn<QList<bool>>("answered");  // the outcome of each cycle, in order
    QTest::addColumn<QList<int>>("waitsS");     // the wait after each of them

    QTest::newRow("answers: the interval") << 3600 << QList<bool>{true, true} << QList<int>{3600, 3600};
    QTest::newRow("a line that stays down: doubling up to the interval")
        << 3600 << QList<bool>(10, false) << QList<int>{10, 20, 40, 80, 160, 320, 640, 1280, 2560, 3600};
    QTest::newRow("capped by a short interval") << 15 << QList<bool>{false, false, false} << QList<int>{10, 15, 15};
    QTest::newRow("the shortest interval leaves nothing to shorten")
        << 10 << QList<bool>{false, false} << QList<int>{10, 10};
    QTest::newRow("an answer ends the series, the next loss starts it anew")
        << 3600 << QList<bool>{false, false, false, true, false, false} << QList<int>{10, 20, 40, 3600, 10, 20};
    // Reached by doubling 10 s, never exactly: the last step is the interval itself.
    QTest::newRow("an interval between two doublings") << 100 << QList<bool>(5, false) << QList<int>{10, 20, 40, 80, 100};
}

void TestRetryBackoff::waitsAfterEachCycle()
{
    QFETCH(int, intervalS);
    QFETCH(QList<bool>, answered);
    QFETCH(QList<int>, waitsS);

    RetryBackoff backoff;
    QList<int> waits;
    for (const bool outcome : answered)
        waits.append(int(std::chrono::duration_cast<std::chrono::seconds>(
                              backoff.afterCycle(outcome, std::chrono::seconds(intervalS)))
                              .count()));
    QCOMPARE(waits, waitsS);
}

QTEST_GUILESS_MAIN(TestRetryBackoff)
#include "tst_retrybackoff.moc"
