/*
 * Checks how appendDailyLogLine adds one line to a log file in a temporary directory. The
 * row-driven test first writes the earlier content, then appends and compares the whole file byte
 * for byte. The other test puts a directory at the file's path and expects an exception whose text
 * names the file, with the directory left in place.
 */
#include "core/channels/DailyLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDailyLog : public QObject {
    Q_OBJECT

private slots:
    void appends_data();
    void appends();
    void directoryInTheWayThrows();
};

void TestDailyLog::appends_data()
{
    QTest::addColumn<QByteArray>("before");  // empty: no file yet
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("file created") << QByteArray() << QByteArray("5-3-26 09:07:03: 203.0.113.7\n");
    QTest::newRow("appended after a full line")
        << QByteArray("4-3-26 08:00:00: 198.51.100.1\n")
        << QByteArray("4-3-26 08:00:00: 198.51.100.1\n5-3-26 09:07:03: 203.0.113.7\n");
    // These 14 bytes end without a line break, so the append has to supply one first, or both
    // entries would share a line.
    QTest::newRow("file without final line break")
        << QByteArray("edited by hand") << QByteArray("edited by hand\n5-3-26 09:07:03: 203.0.113.7\n");
}

void TestDailyLog::appends()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"260305_Log.txt"_s);
    // An empty value leaves the path absent. The block ends the handle's life, which closes and
    // flushes it before the append.
    if (!before.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    appendDailyLogLine(path, u"5-3-26 09:07:03: 203.0.113.7"_s);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
}

void TestDailyLog::directoryInTheWayThrows()
{
    // A directory where the file should be cannot be written, even by root.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"260305_Log.txt"_s);
    QVERIFY(QDir().mkpath(path));

    try {
        appendDailyLogLine(path, u"5-3-26 09:07:03: 203.0.113.7"_s);
        QFAIL("no error for a directory in the way");
    } catch (const std::runtime_error& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(u"260305_Log.txt"_s), error.what());
    }
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_GUILESS_MAIN(TestDailyLog)
#include "tst_dailylog.moc"
