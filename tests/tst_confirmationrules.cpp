#include "core/address/AddressConfirmation.h"
#include "core/router/RouterOpinion.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// "host address", or "router address" for the router's word.
Opinion opinionOf(const QString& report)
{
    const QString host = report.section(u' ', 0, 0);
    const QString address = report.section(u' ', 1, 1);
    if (host == u"router"_s)
        return {QString(kRouterOpinionSource), u"Router"_s, address, {}};
    return {u"http://"_s + host + u"/ip"_s, host, address, {address + u" von "_s + host}};
}

// The further opinions of one cycle, given in turn; counts how many were asked for.
class GivenOpinions : public OpinionSource {
public:
    explicit GivenOpinions(const QStringList& reports)
    {
        for (const QString& report : reports)
            m_opinions.append(opinionOf(report));
    }
    std::optional<Opinion> nextOpinion() override
    {
        if (m_asked == m_opinions.size())
            return std::nullopt;
        return m_opinions.at(m_asked++);
    }
    qsizetype asked() const { return m_asked; }

private:
    QList<Opinion> m_opinions;
    qsizetype m_asked = 0;
};

// One query cycle: the first answer, the further opinions there are, what goes out.
struct Cycle {
    QString first;
    QStringList further;
    QString handedOn;     // an address; empty: the change is held back
    bool disputed = false;
    qsizetype asked = 0;  // further opinions asked for
    QStringList lines;    // what the cycle writes to the event log
};

const QString kOld = u"198.51.100.4"_s;
const QString kNew = u"203.0.113.9"_s;
const QString kLie = u"104.18.0.1"_s;
const QString kOverruledLine =
    u"Q: a.test meldet 104.18.0.1, b.test und c.test melden 198.51.100.4 \u2013 keine \u00C4nderung."_s;

} // namespace

Q_DECLARE_METATYPE(QList<Cycle>)

// The rules of the confirmation from cycle to cycle, with the opinions handed in: what a change
// costs, what is handed on, which lines the event log gets, and which pages are asked last.
class TestConfirmationRules : public QObject {
    Q_OBJECT

private slots:
    void cycles_data();
    void cycles();
    void pageOverruledTwiceIsAskedLast();
};

void TestConfirmationRules::cycles_data()
{
    QTest::addColumn<QList<Cycle>>("cycles");

    const Cycle start{u"a.test "_s + kOld, {u"b.test "_s + kOld}, kOld, false, 1, {}};
    QTest::newRow("an unchanged address costs no further opinion")
        << QList<Cycle>{start, {u"a.test "_s + kOld, {u"b.test "_s + kNew}, kOld, false, 0, {}}};
    QTest::newRow("a change that a second page confirms")
        << QList<Cycle>{start, {u"a.test "_s + kNew, {u"b.test "_s + kNew, u"c.test "_s + kNew}, kNew, false, 1, {}}};
    QTest::newRow("a lying page, overruled: one line while it lies the same")
        << QList<Cycle>{start,
                        {u"a.test "_s + kLie, {u"b.test "_s + kOld, u"c.test "_s + kOld}, QString(), false, 2,
                         {kOverruledLine}},
                        {u"a.test "_s + kLie, {u"b.test "_s + kOld, u"c.test "_s + kOld}, QString(), false, 2, {}},
                        {u"a.test "_s + kOld, {}, kOld, false, 0, {}},
                        {u"a.test "_s + kLie, {u"b.test "_s + kOld, u"c.test "_s + kOld}, QString(), false, 2,
                         {kOverruledLine}}};
    QTest::newRow("no two agree: held back as disputed")
        << QList<Cycle>{start,
                        {u"a.test 198.51.100.5"_s, {u"b.test 198.51.100.6"_s, u"c.test 198.51.100.7"_s}, QString(),
                         true, 2,
                         {u"Q: Keine Einigkeit: a.test 198.51.100.5, b.test 198.51.100.6, c.test 198.51.100.7 "
                          "\u2013 keine \u00C4nderung weitergegeben."_s}}};
    QTest::newRow("the router confirms; a page's answer goes out")
        << QList<Cycle>{start, {u"a.test "_s + kNew, {u"router "_s + kNew, u"b.test "_s + kNew}, kNew, false, 1, {}}};
    const QString routerLine = u"Router: WAN 11.22.33.44 weicht von allen Echo-Seiten ab (VPN, zweiter Anschluss?) "
                               "\u2013 bleibt unber\u00FCcksichtigt."_s;
    QTest::newRow("a router that agrees with no page is set aside, said once")
        << QList<Cycle>{start,
                        {u"a.test "_s + kNew, {u"router 11.22.33.44"_s, u"b.test "_s + kNew}, kNew, false, 2,
                         {routerLine}},
                        {u"a.test 203.0.113.10"_s, {u"router 11.22.33.44"_s, u"b.test 203.0.113.10"_s},
                         u"203.0.113.10"_s, false, 2, {}}};
}

void TestConfirmationRules::cycles()
{
    QFETCH(QList<Cycle>, cycles);

    AddressConfirmation confirmation;
    for (qsizetype at = 0; at < cycles.size(); ++at) {
        const Cycle& cycle = cycles.at(at);
        const QString which = u"cycle %1"_s.arg(at + 1);
        GivenOpinions further(cycle.further);
        QStringList lines;
        const AddressConfirmation::Decision decision = confirmation.decide(
            opinionOf(cycle.first), {&further}, [&lines](const QString& line) { lines.append(line); });

        QVERIFY2(decision.handedOn.has_value() == !cycle.handedOn.isEmpty(), qPrintable(which));
        if (decision.handedOn) {
            QCOMPARE(decision.handedOn->address, cycle.handedOn);
            // Always a page's whole answer, never the router's bare address.
            QCOMPARE(decision.handedOn->lines, QStringList{decision.handedOn->address + u" von "_s + decision.handedOn->name});
        }
        QVERIFY2(decision.disputed == cycle.disputed, qPrintable(which));
        QVERIFY2(further.asked() == cycle.asked, qPrintable(which + u": asked %1"_s.arg(further.asked())));
        QCOMPARE(lines, cycle.lines);
    }
}

// A page overruled twice in a row is asked last, after every other page, until it agrees again.
void TestConfirmationRules::pageOverruledTwiceIsAskedLast()
{
    const QStringList urls{u"http://a.test/ip"_s, u"http://b.test/ip"_s, u"http://c.test/ip"_s};
    const QStringList aLast{u"http://b.test/ip"_s, u"http://c.test/ip"_s, u"http://a.test/ip"_s};
    AddressConfirmation confirmation;
    const auto cycle = [&confirmation](const QString& first, const QStringList& further) {
        GivenOpinions opinions(further);
        confirmation.decide(opinionOf(first), {&opinions}, [](const QString&) {});
    };
    cycle(u"a.test "_s + kOld, {u"b.test "_s + kOld});

    cycle(u"a.test "_s + kLie, {u"b.test "_s + kOld, u"c.test "_s + kOld});
    QCOMPARE(confirmation.askingOrder(urls), urls);
    cycle(u"a.test "_s + kLie, {u"b.test "_s + kOld, u"c.test "_s + kOld});
    QCOMPARE(confirmation.askingOrder(urls), aLast);
    // Asked last, it still lies when another page has given the address that stands.
    cycle(u"b.test "_s + kOld, {});
    QCOMPARE(confirmation.askingOrder(urls), aLast);
    cycle(u"a.test "_s + kOld, {});
    QCOMPARE(confirmation.askingOrder(urls), urls);
}

QTEST_GUILESS_MAIN(TestConfirmationRules)
#include "tst_confirmationrules.moc"
