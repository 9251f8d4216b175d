/*
 * Checks how reports from several address pages are weighed against the address that stands, and
 * how a host name is cut out of a URL. Each row of the first table becomes one list of Opinion
 * records, which goes through isDecided, tally and disagreementLine in turn, so the three must
 * agree on the same case. The second table calls urlHost alone. Only strings go in, and the rows
 * share no state.
 */
#include "core/address/FurtherPages.h"
#include "core/address/OpinionTally.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps column values by their meta type, so Outcome needs one to serve in addColumn and
// QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Outcome)

namespace {
// "host address" each; the first is the answer that differs from the address that stands.
QList<Opinion> opinionsOf(const QStringList& reports)
{
    QList<Opinion> opinions;
    for (const QString& report : reports) {
        const QStringList parts = report.split(u' ');
        opinions.append({u"http://"_s + parts.at(0) + u"/ip"_s, parts.at(0), parts.at(1), {report}});
    }
    return opinions;
}
} // namespace

// How the opinions on a changed address decide it, and the event-log line each decision writes.
class TestOpinionTally : public QObject {
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void urlHost_data();
    void urlHost();
};

void TestOpinionTally::verdict_data()
{
    QTest::addColumn<QString>("standing");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<bool>("decided");  // no further opinion is asked
    QTest::addColumn<Outcome>("outcome");
    // The index in reports of the page whose address is taken, the first one where two agree, or
    // -1 when none is passed on.
    QTest::addColumn<int>("chosen");
    // Empty when the decision writes no line, as with Unopposed and NewConfirmed.
    QTest::addColumn<QString>("line");

    const QString old = u"198.51.100.4"_s;
    // One opinion leaves the question open, yet tally already gives a result should no second one
    // come.
    QTest::newRow("alone") << old << QStringList{u"a.test 104.18.0.1"_s} << false << Outcome::Unopposed << 0
                           << QString();
    QTest::newRow("second agrees") << old << QStringList{u"a.test 203.0.113.9"_s, u"b.test 203.0.113.9"_s} << true
                                   << Outcome::NewConfirmed << 0 << QString();
    QTest::newRow("third agrees, second keeps the old")
        << old << QStringList{u"a.test 203.0.113.9"_s, u"b.test 198.51.100.4"_s, u"c.test 203.0.113.9"_s} << true
        << Outcome::NewConfirmed << 0 << QString();
    QTest::newRow("the first page lies")
        << old << QStringList{u"a.test 104.18.0.1"_s, u"b.test 198.51.100.4"_s, u"c.test 198.51.100.4"_s} << true
        << Outcome::OldConfirmed << -1
        << u"Q: a.test meldet 104.18.0.1, b.test und c.test melden 198.51.100.4 \u2013 keine \u00C4nderung."_s;
    // The pair is b.test and c.test, so chosen is 1; index 0 holds the report that nobody shares.
    QTest::newRow("two later pages agree on a third address")
        << old << QStringList{u"a.test 104.18.0.1"_s, u"b.test 203.0.113.9"_s, u"c.test 203.0.113.9"_s} << true
        << Outcome::OtherConfirmed << 1
        << u"Q: a.test meldet 104.18.0.1, b.test und c.test melden 203.0.113.9 \u2013 203.0.113.9 wird weitergegeben."_s;
    QTest::newRow("two disagree, no third yet")
        << old << QStringList{u"a.test 198.51.100.5"_s, u"b.test 198.51.100.6"_s} << false << Outcome::Disputed << -1
        << u"Q: Keine Einigkeit: a.test 198.51.100.5, b.test 198.51.100.6 \u2013 keine \u00C4nderung weitergegeben."_s;
    QTest::newRow("new against old, no third")
        << old << QStringList{u"a.test 203.0.113.9"_s, u"b.test 198.51.100.4"_s} << false << Outcome::Disputed << -1
        << u"Q: Keine Einigkeit: a.test 203.0.113.9, b.test 198.51.100.4 \u2013 keine \u00C4nderung weitergegeben."_s;
    // Three opinions end the asking even without a pair: decided is true while the outcome stays
    // Disputed.
    QTest::newRow("three disagree")
        << old << QStringList{u"a.test 203.0.113.9"_s, u"b.test 198.51.100.4"_s, u"c.test 198.51.100.7"_s} << true
        << Outcome::Disputed << -1
        << u"Q: Keine Einigkeit: a.test 203.0.113.9, b.test 198.51.100.4, c.test 198.51.100.7 \u2013 keine \u00C4nderung weitergegeben."_s;
    // At start no address stands: two pages that agree decide the first one.
    QTest::newRow("at start") << QString() << QStringList{u"a.test 203.0.113.9"_s, u"b.test 203.0.113.9"_s} << true
                              << Outcome::NewConfirmed << 0 << QString();
}

void TestOpinionTally::verdict()
{
    QFETCH(QString, standing);
    QFETCH(QStringList, reports);
    QFETCH(bool, decided);
    QFETCH(Outcome, outcome);
    QFETCH(int, chosen);
    QFETCH(QString, line);

    const QList<Opinion> opinions = opinionsOf(reports);
    QCOMPARE(isDecided(opinions), decided);
    const Verdict verdict = tally(standing, opinions);
    QCOMPARE(verdict.outcome, outcome);
    QCOMPARE(verdict.chosen, chosen);
    QCOMPARE(disagreementLine(verdict, opinions), line);
}

void TestOpinionTally::urlHost_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");

    QTest::newRow("scheme and path") << u"https://Echo-A.example/ip"_s << u"echo-a.example"_s;
    QTest::newRow("port") << u"http://echo-a.example:8080/raw"_s << u"echo-a.example"_s;
    QTest::newRow("no scheme") << u" 203.0.113.9/ip "_s << u"203.0.113.9"_s;
    QTest::newRow("user and query") << u"http://u:p@echo-b.example?format=text"_s << u"echo-b.example"_s;
    QTest::newRow("IPv6 literal") << u"http://[2001:DB8::1]:81/ip"_s << u"2001:db8::1"_s;
    QTest::newRow("host alone") << u"echo-c.example"_s << u"echo-c.example"_s;
}

void TestOpinionTally::urlHost()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    // The slot of the same name hides the function inside the class, so the leading :: is needed
    // to reach the global one.
    QCOMPARE(::urlHost(url), host);
}

QTEST_GUILESS_MAIN(TestOpinionTally)
#include "tst_opiniontally.moc"
