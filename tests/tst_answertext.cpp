#include "core/AnswerText.h"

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
    QTest::newRow("CR, LF and CR LF") << QByteArray("a\rb\nc\r\nd") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("two line breaks keep an empty line") << QByteArray("a\n\n") << QStringList{u"a"_s, QString()};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("one line break alone") << QByteArray("\n") << QStringList{QString()};
    QTest::newRow("<br> is no break") << QByteArray("1<br>2") << QStringList{u"1<br>2"_s};
    QTest::newRow("UTF-8 BOM dropped") << QByteArray("\xEF\xBB\xBF" "203.0.113.7") << QStringList{u"203.0.113.7"_s};
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE" "1\0\n\0" "\xFC\0", 8) << QStringList{u"1"_s, u"\u00FC"_s};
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
    QTest::addColumn<bool>("accepted");

    QTest::newRow("address") << QByteArray("203.0.113.7") << true;
    QTest::newRow("leading empty lines and blanks") << QByteArray("\n\n  203.0.113.7") << true;
    QTest::newRow("IPv6 beginning with a digit") << QByteArray("2001:db8::1") << true;
    QTest::newRow("IPv6 beginning with a letter") << QByteArray("fe80::1") << false;
    QTest::newRow("html page") << QByteArray("<html><body>203.0.113.7</body></html>") << false;
    QTest::newRow("blanks and line breaks only") << QByteArray(" \r\n \t\n") << false;
    QTest::newRow("text") << QByteArray("error") << false;
    QTest::newRow("control characters before the digit") << QByteArray("\x01\x1F" "9") << true;
    QTest::newRow("full-width digit") << QByteArray("\xEF\xBC\x91") << false;
}

void TestAnswerText::acceptance()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QCOMPARE(isAcceptedAnswer(answerLines(body)), accepted);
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
    dropTrailingBlankLine(lines);
    QCOMPARE(lines, expected);
}

void TestAnswerText::firstLineAndFullAnswer_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("full");

    QTest::newRow("address") << QStringList{u" 203.0.113.7\t"_s} << u"203.0.113.7"_s << u"203.0.113.7"_s;
    QTest::newRow("<br> becomes CR LF in the full answer only")
        << QStringList{u"203.0.113.7<br>link up"_s} << u"203.0.113.7<br>link up"_s << u"203.0.113.7\r\nlink up"_s;
    QTest::newRow("upper-case <BR> stays") << QStringList{u"1<BR>2"_s} << u"1<BR>2"_s << u"1<BR>2"_s;
    QTest::newRow("lines joined by LF") << QStringList{u"203.0.113.7"_s, u"uptime 5"_s} << u"203.0.113.7"_s
                                        << u"203.0.113.7\nuptime 5"_s;
    QTest::newRow("empty first line") << QStringList{QString(), u"203.0.113.7"_s} << QString() << u"203.0.113.7"_s;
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
