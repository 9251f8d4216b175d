#include "EventsUntil.h"
#include "KnotServer.h"
#include "PrivacyAddressLink.h"
#include "QuorixRun.h"
#include "SilentNameServerNamespace.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression kStamped(uR"(^\d{1,2}-\d{1,2}-\d{2} \d{2}:\d{2}:\d{2}: (.*)$)"_s);

// Every line of every daily log below the folder, stamps cut off.
QStringList dailyLogEntries(const QString& folder)
{
    QStringList entries;
    QDirIterator files(folder, {u"*_Log.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        for (const QString& line : QString::fromUtf8(fileContents(files.next())).split(u'\n', Qt::SkipEmptyParts))
            entries.append(kStamped.match(line).captured(1));
    }
    return entries;
}

// Inside the namespace, on the link with privacy extensions: the executable watches the IPv6
// address through the page, and keeps an AAAA record on Knot DNS. Prints the kernel's temporary
// address as "temporary <address>", what the page saw of a plain connection as "plain <address>",
// the daily log's entries as "daily <address>", the record as "aaaa <address>" and the program's
// standard error as "log <line>".
int watchOverPrivacyLink(const QStringList&, SilentNameServerNamespace&)
{
    int argc = 1;
    char name[] = "privacy-link";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    std::optional<PrivacyAddressLink> link;
    try {
        link.emplace();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
    std::printf("temporary %s\n", qPrintable(link->temporaryAddress()));
    std::printf("plain %s\n", qPrintable(link->callerAddressOfPlainConnection()));

    const KnotServer knot;
    QTemporaryDir workDir;
    const QString ini = workDir.filePath(u"ipv6.ini"_s);
    const QByteArray dns = "[DNS]\nProtocol=rfc2136\nName=home6.example.test\nServer=127.0.0.1\nPort="
                         + QByteArray::number(knot.port()) + "\nKeyName=" + KnotServer::keyName().toUtf8()
                         + "\nKeyAlgorithm=" + KnotServer::keyAlgorithm().toUtf8() + "\nKeySecret="
                         + KnotServer::keySecret().toUtf8() + '\n';
    if (!writeFile(ini, "[Prog]\nIntervall=3600\nConfirm=0\nRouter=0\n[Link]\nIPVersion=6\nURL1="
                            + link->pageUrl().toUtf8() + '\n' + dns))
        return 4;
    QuorixRun run(QStringLiteral(QUORIX_EXECUTABLE), workDir.path());
    // Nothing leads out of the namespace: the page is asked straight.
    run.withoutProxies();
    run.start({u"--config"_s, ini});
    // The answer goes to the daily log and the event log on standard error.
    const auto reported = [&] {
        return !dailyLogEntries(run.stateHome()).isEmpty() && !run.standardErrorLines().filter(kStamped).isEmpty()
            && !run.standardErrorLines().filter(u"DNS: home6.example.test →"_s).isEmpty();
    };
    if (!processEventsUntil(reported, 20000)) {
        std::fprintf(stderr, "no address logged: %s\n", qPrintable(run.standardError()));
        return 5;
    }
    for (const QString& entry : dailyLogEntries(run.stateHome()))
        std::printf("daily %s\n", qPrintable(entry));
    for (const QString& record : knot.records(u"home6.example.test."_s, u"AAAA"_s))
        std::printf("aaaa %s\n", qPrintable(record));
    for (const QString& line : run.standardErrorLines())
        std::printf("log %s\n", qPrintable(line));
    return 0;
}

QStringList linesAfter(const QString& output, const QString& prefix)
{
    QStringList found;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(prefix))
            found.append(line.sliced(prefix.size()));
    }
    return found;
}

} // namespace

// Watching IPv6 on a machine with privacy extensions: the kernel connects from a temporary
// address that changes every day, yet the program reports the stable one, and the AAAA record
// it keeps holds the stable one.
class TestStableIpv6Source : public QObject {
    Q_OBJECT

private slots:
    void reportsTheStableAddress();
};

void TestStableIpv6Source::reportsTheStableAddress()
{
    const std::optional<QByteArray> childOutput = SilentNameServerNamespace::outputOfChild({u"watch"_s});
    if (!childOutput)
        return;
    const QString output = QString::fromUtf8(*childOutput);
    const QString stable = QString::fromLatin1(PrivacyAddressLink::kStableAddress);

    // The set-up is real: a connection that asks for nothing comes from the temporary address.
    const QString temporary = linesAfter(output, u"temporary "_s).value(0);
    QVERIFY2(!temporary.isEmpty() && temporary != stable, qPrintable(output));
    QCOMPARE(linesAfter(output, u"plain "_s), QStringList{temporary});

    // What the user sees: the event log and the daily log name the stable address, and nothing
    // names the temporary one.
    QStringList reported;
    const QStringList log = linesAfter(output, u"log "_s);
    for (const QString& line : log) {
        if (const QRegularExpressionMatch match = kStamped.match(line); match.hasMatch())
            reported.append(match.captured(1));
    }
    QVERIFY2(reported == QStringList{stable}, qPrintable(output));
    QCOMPARE(linesAfter(output, u"daily "_s), QStringList{stable});
    QCOMPARE(linesAfter(output, u"aaaa "_s), QStringList{stable});
    QVERIFY2(log.filter(temporary).isEmpty(), qPrintable(output));
}

int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &watchOverPrivacyLink))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestStableIpv6Source test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stableipv6source.moc"
