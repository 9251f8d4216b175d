/*
 * Checks how the raw body of an address page turns into lines, an address and the text that is
 * passed on. Each test slot has a partner ending in _data that fills a table, and Qt Test runs the
 * slot once per row, fetching the columns by name. The first two pairs start from bytes, which
 * answerLines decodes and splits before the address is looked for. The last two start from
 * ready-made line lists, so a decoding error cannot disturb them. The rows share no state and need
 * no order.
 */
#include "core/address/AnswerText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestAnswerText : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void acceptance_data();
    void acceptance();
    void trailingBlankLine_data();
    void trailingBlankLine();
    void firstLineAndFullAnswer_data();
    void firstLineAndFullAnswer();
};

void TestAnswerText::lines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("bare address") << QByteArray("203.0.113.7") << QStringList{u"203.0.113.7"_s};
    QTest::newRow("final LF adds no line") << QByteArray("203.0.113.7\n") << QStringList{u"203.0.113.7"_s};
    // CR LF counts as one break, so these three breaks give four lines; taken as two breaks it
    // would leave an empty line between c and d.
    QTest::newRow("CR, LF and CR LF") << QByteArray("a\rb\nc\r\nd") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // A break ends a line instead of separating two: the second LF ends an empty line, and nothing
    // follows it.
    QTest::newRow("two line breaks keep an empty line") << QByteArray("a\n\n") << QStringList{u"a"_s, QString()};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("one line break alone") << QByteArray("\n") << QStringList{QString()};
    QTest::newRow("<br> is no break") << QByteArray("1<br>2") << QStringList{u"1<br>2"_s};
    // The literal is split because a hex escape swallows every hex digit after it, here the 2, 0
    // and 3 of the address.
    QTest::newRow("UTF-8 BOM dropped") << QByteArray("\xEF\xBB\xBF" "203.0.113.7") << QStringList{u"203.0.113.7"_s};
    // The length is given because the bytes contain zeros, at which a plain C string would end: 2
    // for the BOM and 2 each for "1", LF and U+00FC make 8.
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE" "1\0\n\0" "\xFC\0", 8) << QStringList{u"1"_s, u"\u00FC"_s};
    // High byte first, 00 0D 00 0A must be decoded before splitting to count as one CR LF. The
    // split literals also keep \0 and 2 from merging into one octal escape.
    QTest::newRow("UTF-16BE BOM") << QByteArray("\xFE\xFF\0" "2\0\r\0\n\0" "x", 10) << QStringList{u"2"_s, u"x"_s};
    QTest::newRow("UTF-8 without BOM") << QByteArray("Stra\xC3\x9F" "e") << QStringList{u"Stra\u00DFe"_s};
}

void TestAnswerText::lines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QCOMPARE(answerLines(body), expected);
}

void TestAnswerText::acceptance_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("ipVersion");
    QTest::addColumn<QString>("address");  // empty: no answer

    QTest::newRow("address") << QByteArray("203.0.113.7") << 4 << u"203.0.113.7"_s;
    QTest::newRow("blank lines and blanks before it") << QByteArray("\n\n  203.0.113.7") << 4 << u"203.0.113.7"_s;
    QTest::newRow("more lines after it") << QByteArray("203.0.113.7\nuptime 5\n") << 4 << u"203.0.113.7"_s;
    QTest::newRow("<br> after it") << QByteArray("203.0.113.7<br>link up") << 4 << u"203.0.113.7"_s;
    // What directly follows the address decides: a blank, tab, comma, "<" or line end closes it,
    // and the rest is ignored. A dot, letter, colon or slash makes the whole answer invalid, as
    // the rows below show.
    QTest::newRow("blank and free text after it") << QByteArray("203.0.113.7 --evil,x") << 4 << u"203.0.113.7"_s;
    QTest::newRow("comma, semicolon, bracket after it") << QByteArray("203.0.113.7,(x);") << 4 << u"203.0.113.7"_s;
    QTest::newRow("tab and CR after it") << QByteArray("203.0.113.7\t\r\n") << 4 << u"203.0.113.7"_s;
    QTest::newRow("status text") << QByteArray("503 Service Unavailable") << 4 << QString();
    QTest::newRow("404 page") << QByteArray("404 Not Found") << 4 << QString();
    QTest::newRow("date") << QByteArray("2024-05-01") << 4 << QString();
    QTest::newRow("three parts") << QByteArray("1.2.3") << 4 << QString();
    QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << 4 << QString();
    QTest::newRow("number") << QByteArray("12345") << 4 << QString();
    QTest::newRow("part above 255") << QByteArray("203.0.113.256") << 4 << QString();
    QTest::newRow("part with a leading zero") << QByteArray("203.0.113.07") << 4 << QString();
    QTest::newRow("ends with a dot") << QByteArray("203.0.113.7.") << 4 << QString();
    QTest::newRow("host name") << QByteArray("203.0.113.7.nip.io") << 4 << QString();
    QTest::newRow("letters right after it") << QByteArray("203.0.113.7abc") << 4 << QString();
    QTest::newRow("with a port") << QByteArray("203.0.113.7:8080") << 4 << QString();
    QTest::newRow("with a prefix length") << QByteArray("203.0.113.7/24") << 4 << QString();
    QTest::newRow("IPv6 watching 4") << QByteArray("2001:db8::5") << 4 << QString();
    QTest::newRow("IPv4 watching 6") << QByteArray("203.0.113.7") << 6 << QString();
    QTest::newRow("IPv6") << QByteArray(" 2001:db8::5\n") << 6 << u"2001:db8::5"_s;
    // The result is the short lower-case form, not the page's spelling, so two spellings of one
    // address yield equal strings.
    QTest::newRow("IPv6 written out, upper case") << QByteArray("2001:0DB8:0:0:0:0:0:5<br>x") << 6 << u"2001:db8::5"_s;
    QTest::newRow("IPv6 beginning with a letter") << QByteArray("fe80::1 up") << 6 << u"fe80::1"_s;
    QTest::newRow("IPv4-mapped IPv6") << QByteArray("::ffff:203.0.113.7") << 6 << QString();
    QTest::newRow("IPv4-mapped IPv6 in hex") << QByteArray("::ffff:cb00:7107") << 6 << QString();
    QTest::newRow("IPv6 with a zone") << QByteArray("fe80::1%eth0") << 6 << QString();
    // All hex digits, but without a colon it is no IPv6 address.
    QTest::newRow("IPv6 watching 6, a word") << QByteArray("deadbeef") << 6 << QString();
    QTest::newRow("html page") << QByteArray("<html><body>203.0.113.7</body></html>") << 4 << QString();
    QTest::newRow("blanks and line breaks only") << QByteArray(" \r\n \t\n") << 4 << QString();
    QTest::newRow("text") << QByteArray("error") << 4 << QString();
    // Control characters before the address are skipped like blanks.
    QTest::newRow("control characters before it") << QByteArray("\x01\x1F" "9.9.9.9") << 4 << u"9.9.9.9"_s;
    // The bytes EF BC 91 are U+FF11, a digit to Unicode-aware checks; only ASCII digits may form
    // an address.
    QTest::newRow("full-width digit") << QByteArray("\xEF\xBC\x91.2.3.4") << 4 << QString();
}

void TestAnswerText::acceptance()
{
    QFETCH(QByteArray, body);
    QFETCH(int, ipVersion);
    QFETCH(QString, address);
    const QStringList lines = answerLines(body);
    QCOMPARE(leadingAddress(lines, ipVersion), address);
    // Both functions must agree on each row: an answer is accepted exactly when an address is
    // found.
    QCOMPARE(isAcceptedAnswer(lines, ipVersion), !address.isEmpty());
}

void TestAnswerText::trailingBlankLine_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("blank last line dropped") << QStringList{u"1"_s, u"  "_s} << QStringList{u"1"_s};
    QTest::newRow("only one line dropped") << QStringList{u"1"_s, QString(), QString()} << QStringList{u"1"_s, QString()};
    QTest::newRow("one blank line becomes nothing") << QStringList{u" "_s} << QStringList{};
    QTest::newRow("text kept") << QStringList{u"1"_s, u"x"_s} << QStringList{u"1"_s, u"x"_s};
    QTest::newRow("no lines") << QStringList{} << QStringList{};
}

void TestAnswerText::trailingBlankLine()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    // Changes the list in place, so the fetched copy itself is compared afterwards.
    dropTrailingBlankLine(lines);
    QCOMPARE(lines, expected);
}

void TestAnswerText::firstLineAndFullAnswer_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("full");

    QTest::newRow("address") << QStringList{u" 203.0.113.7\t"_s} << u"203.0.113.7"_s << u"203.0.113.7"_s;
    // A <br> turns into CR LF, while separate lines are joined by a bare LF, so the two stay
    // distinguishable in the full answer.
    QTest::newRow("<br> becomes CR LF in the full answer only")
        << QStringList{u"203.0.113.7<br>link up"_s} << u"203.0.113.7<br>link up"_s << u"203.0.113.7\r\nlink up"_s;
    QTest::newRow("upper-case <BR> stays") << QStringList{u"1<BR>2"_s} << u"1<BR>2"_s << u"1<BR>2"_s;
    QTest::newRow("lines joined by LF") << QStringList{u"203.0.113.7"_s, u"uptime 5"_s} << u"203.0.113.7"_s
                                        << u"203.0.113.7\nuptime 5"_s;
    // The first line is taken as it stands, even when empty. The full answer is trimmed after
    // joining, which removes the LF the empty line left in front.
    QTest::newRow("empty first line") << QStringList{QString(), u"203.0.113.7"_s} << QString() << u"203.0.113.7"_s;
    // Trimming comes after the replacement: "1<br>" becomes "1" plus CR LF, and then "1".
    QTest::newRow("trailing <br> trimmed") << QStringList{u"1<br>"_s} << u"1<br>"_s << u"1"_s;
}

void TestAnswerText::firstLineAndFullAnswer()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, firstLine);
    QFETCH(QString, full);
    QCOMPARE(firstAnswerLine(lines), firstLine);
    QCOMPARE(fullAnswer(lines), full);
}

QTEST_GUILESS_MAIN(TestAnswerText)
#include "tst_answertext.moc"
