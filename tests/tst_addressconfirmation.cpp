#include "EchoPage.h"
#include "QuorixRun.h"
#include "SilentNameServerNamespace.h"
#include "TestFiles.h"

#include "core/address/EchoEndpoints.h"
#include "core/address/FurtherPages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The answers of the pages on echo-a, echo-b and echo-c during one query cycle.
struct Phase {
    QByteArray a;
    QByteArray b;
    QByteArray c;
};

const QList<Phase> kConfirmedPhases{
    // Two pages agree on the first address.
    {"203.0.113.7", "203.0.113.7", "203.0.113.7"},
    // The first page lies, twice: the two others outvote it, and the second time says nothing new.
    {"104.18.0.1", "203.0.113.7", "203.0.113.7"},
    {"104.18.0.1", "203.0.113.7", "203.0.113.7"},
    // No two agree; echo-a, overruled twice, is now asked last.
    {"104.18.0.1", "198.51.100.5", "198.51.100.6"},
    // The two later pages agree on a third address.
    {"198.51.100.9", "198.51.100.5", "198.51.100.9\nvia c"},
    // No other page gives an address: the first answer stands.
    {"203.0.113.50", "503 Service Unavailable", ""},
};
const QList<Phase> kUnconfirmedPhases{{"203.0.113.7", "198.51.100.8", "198.51.100.8"}};

// Inside the namespace, whose hosts file names three hosts of 127.0.0.1: the executable watches
// pages on echo-a (a second URL of that host too, in capitals and on another port), echo-b and
// echo-c, every 10 s, with a command that records its argument. The child gives the pages each
// phase's answers before the cycle that reads them, and prints the program's standard error as
// "log" lines and the requests of the second echo-a URL, echo-b and echo-c.
//   confirm <executable> <INI file> <working directory> <Confirm value>
int runThroughPhases(const QStringList& arguments, SilentNameServerNamespace&)
{
    int argc = 1;
    char name[] = "confirm";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const QString workDir = arguments.value(3);
    const bool confirm = arguments.value(4) != u"0"_s;
    const QList<Phase>& phases = confirm ? kConfirmedPhases : kUnconfirmedPhases;
    const QString host0 = QString::fromLatin1(SilentNameServerNamespace::kEchoHosts[0]);
    EchoPage a(phases.first().a), again("192.0.2.99"), b(phases.first().b), c(phases.first().c);
    const QString recorder = QDir(workDir).filePath(u"record.sh"_s);
    if (!writeFile(recorder, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/command.txt\"\n",
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;
    const QString ini = u"[Prog]\nIntervall=10\nConfirm=%1\n[Link]\nURL1=%2\nURL2=%3\nURL3=%4\nURL4=%5\n"
                        "[Run]\nCmd=%6\nParam=$IP$\n"_s.arg(arguments.value(4), a.urlOnHost(host0),
                                                             again.urlOnHost(host0.toUpper()),
                                                             b.urlOnHost(QString::fromLatin1(SilentNameServerNamespace::kEchoHosts[1])),
                                                             c.urlOnHost(QString::fromLatin1(SilentNameServerNamespace::kEchoHosts[2])), recorder);
    if (!writeFile(arguments.value(2), ini.toUtf8()))
        return 1;
    // The built-in pages, asked after these, fail at once here: their names lead to 127.0.0.1,
    // where nothing listens on their ports, instead of to the silent name server.
    QFile hosts(u"/etc/hosts"_s);
    if (!hosts.open(QIODevice::Append)) {
        std::printf("hosts 0\n");
        return 0;
    }
    for (const QString& endpoint : builtInEchoEndpoints(4))
        hosts.write("127.0.0.1 " + urlHost(endpoint).toUtf8() + '\n');
    hosts.close();

    QuorixRun run(arguments.value(1), workDir);
    run.withoutProxyFor(u"quorix.test"_s);
    run.start();
    const auto requests = [&] { return a.requestCount() + again.requestCount() + b.requestCount() + c.requestCount(); };
    const auto pause = [](int ms) {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    };
    for (qsizetype at = 0; at < phases.size(); ++at) {
        a.setAnswer(phases.at(at).a);
        b.setAnswer(phases.at(at).b);
        c.setAnswer(phases.at(at).c);
        const int before = requests();
        const QDeadlineTimer deadline(20000);
        while (requests() == before && !deadline.hasExpired())
            pause(20);
        if (requests() == before) {
            std::fprintf(stderr, "no cycle in phase %d: %s\n", int(at), qPrintable(run.standardError()));
            return 2;
        }
        // Every page answers or fails at once: the cycle is over long before the next one begins.
        pause(3000);
    }
    std::printf("requests %d %d %d\n", again.requestCount(), b.requestCount(), c.requestCount());
    for (const QString& line : run.standardErrorLines())
        std::printf("log %s\n", qPrintable(line));
    return 0;
}
} // namespace

// A change rests on more than one page's word, on the real executable: what the event log says,
// and what the daily log and the command receive.
class TestAddressConfirmation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyConfirmedChangesGoOut_data();
    void onlyConfirmedChangesGoOut();

private:
    QTemporaryDir m_dir;
};

void TestAddressConfirmation::initTestCase()
{
    // The INI file is read beside the executable: a copy of it gets a directory of its own.
    QVERIFY(QDir(m_dir.path()).mkdir(u"bin"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), m_dir.filePath(u"bin/quorix"_s)));
}

void TestAddressConfirmation::onlyConfirmedChangesGoOut_data()
{
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QStringList>("log");       // lines of "Q: " and changes, stamps cut off
    QTest::addColumn<QStringList>("handedOn");  // the daily log's addresses, which the command got too
    QTest::addColumn<QString>("requests");      // of the second echo-a URL, echo-b and echo-c

    const QString dash = u" \u2013 "_s;
    QTest::newRow("confirmed") << u"1"_s
                               << QStringList{
                                      u"203.0.113.7"_s,
                                      u"Q: echo-a.quorix.test meldet 104.18.0.1, echo-b.quorix.test und echo-c.quorix.test "
                                      "melden 203.0.113.7"_s + dash + u"keine \u00C4nderung."_s,
                                      u"Q: Keine Einigkeit: echo-b.quorix.test 198.51.100.5, echo-c.quorix.test 198.51.100.6, "
                                      "echo-a.quorix.test 104.18.0.1"_s + dash + u"keine \u00C4nderung weitergegeben."_s,
                                      u"Q: echo-b.quorix.test meldet 198.51.100.5, echo-c.quorix.test und echo-a.quorix.test "
                                      "melden 198.51.100.9"_s + dash + u"198.51.100.9 wird weitergegeben."_s,
                                      u"198.51.100.9\\nvia c"_s,
                                      u"203.0.113.50"_s}
                               << QStringList{u"203.0.113.7"_s, u"198.51.100.9"_s, u"203.0.113.50"_s}
                               // echo-b in every cycle; echo-c in all but the first, which echo-b decides
                               << u"0 6 5"_s;
    // The first page's answer goes out as it came; no other page is asked.
    QTest::newRow("Confirm=0") << u"0"_s << QStringList{u"203.0.113.7"_s} << QStringList{u"203.0.113.7"_s}
                               << u"0 0 0"_s;
}

void TestAddressConfirmation::onlyConfirmedChangesGoOut()
{
    QFETCH(QString, confirm);
    QFETCH(QStringList, log);
    QFETCH(QStringList, handedOn);
    QFETCH(QString, requests);

    const QString workDir = m_dir.filePath(u"work-"_s + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(workDir));
    const std::optional<QByteArray> childOutput = SilentNameServerNamespace::outputOfChild(
        {u"confirm"_s, m_dir.filePath(u"bin/quorix"_s), m_dir.filePath(u"bin/quorix.ini"_s), workDir, confirm});
    if (!childOutput)
        return;

    const QString output = QString::fromUtf8(*childOutput);
    if (output.startsWith(u"hosts 0"_s))
        QSKIP("no hosts file to name the pages' hosts");
    const QRegularExpression stamped(uR"(^\d{1,2}-\d{1,2}-\d{2} \d{2}:\d{2}:\d{2}: (.*)$)"_s);
    QStringList seen;
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(u"log "_s))
            continue;
        const QString entry = line.sliced(4);
        const QRegularExpressionMatch match = stamped.match(entry);
        if (match.hasMatch())
            seen.append(match.captured(1));
        else if (entry.startsWith(u"Q: "_s))
            seen.append(entry);
    }
    QVERIFY2(seen == log, qPrintable(output));
    QVERIFY2(output.contains(u"requests "_s + requests + u'\n'), qPrintable(output));

    QStringList dailyLog;
    for (const QString& name : QDir(workDir).entryList({u"*_Log.txt"_s}, QDir::Files)) {
        for (const QString& line : QString::fromUtf8(fileContents(QDir(workDir).filePath(name))).split(u'\n', Qt::SkipEmptyParts))
            dailyLog.append(stamped.match(line).captured(1));
    }
    QCOMPARE(dailyLog, handedOn);
    QCOMPARE(fileContents(QDir(workDir).filePath(u"command.txt"_s)), (handedOn.join(u'\n') + u'\n').toUtf8());
}

int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &runThroughPhases))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestAddressConfirmation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_addressconfirmation.moc"
