/*
 * Replays stored input files through the fuzz checks as ordinary Qt tests. inputKeepsTheRules_data
 * adds a row for each file, and Qt Test then calls inputKeepsTheRules once per row with the
 * check's index and the file's path. A broken rule fails its row instead of aborting, so the other
 * rows still run.
 */
#include "FuzzChecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <exception>

using namespace Qt::StringLiterals;

// Runs every fuzz check, without libFuzzer, on its seed corpus and on each input that once broke
// it, so what the fuzzers found stays fixed in every build.
class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    void everyHarnessHasSeeds();
    void inputKeepsTheRules_data();
    void inputKeepsTheRules();
};

void TestFuzzRegressions::everyHarnessHasSeeds()
{
    for (const FuzzCheck& check : fuzzChecks()) {
        const QDir corpus(QStringLiteral(QUORIX_FUZZ_DIR "/corpus/") + QString::fromLatin1(check.harness));
        // A missing folder lists as empty too, so a harness without seeds fails here instead of
        // just giving no rows. A regressions folder is not required.
        QVERIFY2(!corpus.entryList(QDir::Files).isEmpty(), check.harness);
    }
}

void TestFuzzRegressions::inputKeepsTheRules_data()
{
    QTest::addColumn<int>("checkIndex");
    QTest::addColumn<QString>("path");

    int index = 0;
    for (const FuzzCheck& check : fuzzChecks()) {
        for (const QString& kind : {u"corpus"_s, u"regressions"_s}) {
            const QDir dir(QStringLiteral(QUORIX_FUZZ_DIR) + u'/' + kind + u'/' + QString::fromLatin1(check.harness));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::addRow("%s/%s/%s", check.harness, qPrintable(kind), qPrintable(name))
                    << index << dir.filePath(name);
            }
        }
        // Counts on even for a check without files, so that the index stays its position in
        // fuzzChecks().
        ++index;
    }
}

void TestFuzzRegressions::inputKeepsTheRules()
{
    QFETCH(int, checkIndex);
    QFETCH(QString, path);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray input = file.readAll();
    try {
        fuzzChecks()[size_t(checkIndex)].check(input);
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

// The checks need no window, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
