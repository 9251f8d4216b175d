/*
 * Builds small ZIP archives in memory and checks what HelpPackage reads from them, then checks the
 * string rules around it: the alias map, the lookup of a context number, the resolving of
 * references and the choice of files to save. Apart from ASCII case, extract takes a name
 * literally; turning backslashes and leading ../ into a member path is the work of the resolving
 * functions. An empty result stands for a missing, a damaged and an empty member alike, so a
 * caller cannot tell these apart by it.
 */
#include "HelpTestArchive.h"

#include "gui/help/HelpPackage.h"
#include "gui/help/HelpPaths.h"
#include "gui/help/PageList.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A long text that deflate shrinks a great deal, so the stored and compressed forms differ.
QByteArray longText()
{
    // The text comes to 108,890 bytes, and its numbered lines make a lost or misplaced piece show
    // up in the comparison.
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "Zeile " + QByteArray::number(i) + " der Hilfe\r\n";
    return text;
}

QByteArray testPackage()
{
    // The last field chooses the form in the archive: true stores the bytes, false deflates them.
    // The order matters, as membersInArchiveOrder expects exactly this sequence.
    return makeZipArchive({
        {u"Alias.h"_s, "IDH_Index=Index.htm", false},
        {u"main.css"_s, "body { color: black }", true},
        {u"Index.htm"_s, longText(), false},
        {u"sub/page.htm"_s, "<p>sub</p>", true},
        {u"\u00dcbersicht.htm"_s, "<p>umlaut</p>", false},
        {u"empty.txt"_s, QByteArray(), false},
    });
}

// "path:context" per entry, for readable comparisons.
QStringList describe(const PageList& pages)
{
    QStringList entries;
    for (const HelpPage& page : pages)
        entries.append(page.path + u':' + QString::number(page.context));
    return entries;
}

} // namespace

// The help package reader on archives written by the test, and the rules that turn references
// and the alias map into member paths.
class TestHelpPackage : public QObject {
    Q_OBJECT

private slots:
    void membersInArchiveOrder();
    void extract_data();
    void extract();
    void damagedMemberReadsAsMissing();
    void notAnArchiveThrows();

    void aliasMap_data();
    void aliasMap();
    void findContextPage_data();
    void findContextPage();
    void resolve_data();
    void resolve();
    void savedKinds_data();
    void savedKinds();
};

void TestHelpPackage::membersInArchiveOrder()
{
    const HelpPackage package(testPackage());
    QCOMPARE(package.count(), 6);
    QStringList names;
    for (int i = 0; i < package.count(); ++i)
        names.append(package.name(i));
    QCOMPARE(names, (QStringList{u"Alias.h"_s, u"main.css"_s, u"Index.htm"_s, u"sub/page.htm"_s,
                                 u"\u00dcbersicht.htm"_s, u"empty.txt"_s}));
}

void TestHelpPackage::extract_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("stored member") << u"main.css"_s << QByteArray("body { color: black }");
    QTest::newRow("name in capitals") << u"MAIN.CSS"_s << QByteArray("body { color: black }");
    QTest::newRow("deflated member") << u"index.HTM"_s << longText();
    QTest::newRow("member in a folder") << u"SUB/Page.htm"_s << QByteArray("<p>sub</p>");
    QTest::newRow("exact non-ASCII name") << u"\u00dcbersicht.htm"_s << QByteArray("<p>umlaut</p>");
    QTest::newRow("only ASCII letters ignore case") << u"\u00fcbersicht.htm"_s << QByteArray();
    QTest::newRow("missing member") << u"nothere.htm"_s << QByteArray();
    QTest::newRow("empty member") << u"empty.txt"_s << QByteArray();
    QTest::newRow("no ./ removal") << u"./main.css"_s << QByteArray();
    QTest::newRow("backslash is no separator here") << u"sub\\page.htm"_s << QByteArray();
    QTest::newRow("no percent-decoding") << u"main%2Ecss"_s << QByteArray();
    QTest::newRow("folder part alone") << u"page.htm"_s << QByteArray();
}

void TestHelpPackage::extract()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    const HelpPackage package(testPackage());
    QCOMPARE(package.extract(name), expected);
}

void TestHelpPackage::damagedMemberReadsAsMissing()
{
    // Both members are stored uncompressed and their bytes stay intact, so only the recorded
    // checksum can make the reader refuse bad.htm.
    QByteArray archive = makeZipArchive({{u"ok.htm"_s, "fine", true}, {u"bad.htm"_s, "checksum broken", true}});
    // Break the CRC-32 that the central directory records for bad.htm (16 bytes into its entry).
    const qsizetype entry = archive.indexOf("PK\x01\x02", archive.indexOf("PK\x01\x02") + 4);
    // The inner search finds the first central directory entry, and the search from 4 bytes later
    // finds the second, which is bad.htm's. The check must precede the write, as indexOf gives -1
    // when nothing is found.
    QVERIFY(entry > 0);
    archive[entry + 16] = char(archive[entry + 16] ^ 0xFF);

    const HelpPackage package(archive);
    // The damage stays with its member: the archive still opens, ok.htm reads normally and bad.htm
    // gives an empty result without an exception.
    QCOMPARE(package.extract(u"ok.htm"_s), QByteArray("fine"));
    QCOMPARE(package.extract(u"bad.htm"_s), QByteArray());
}

void TestHelpPackage::notAnArchiveThrows()
{
    // The constructor itself refuses the bytes, so no half-usable package object comes into being.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, HelpPackage(QByteArray("<html>no archive</html>")));
}

void TestHelpPackage::aliasMap_data()
{
    QTest::addColumn<QByteArray>("aliasH");
    QTest::addColumn<QByteArray>("indexH");
    QTest::addColumn<QStringList>("expected");

    // Alias.h ties a symbol to a page, and Index.h ties the symbol to a number. The expected list
    // holds the pages in Alias.h order, with 0 where no number was found.
    const QByteArray alias = "IDH_Index=Index.htm";
    QTest::newRow("shipped package") << alias << QByteArray("#define IDH_Index 100") << QStringList{u"Index.htm:100"_s};
    QTest::newRow("symbol case ignored") << alias << QByteArray("#define idh_index 100") << QStringList{u"Index.htm:100"_s};
    // The keyword must be spelt exactly and start the line, while the symbol's case does not
    // matter.
    QTest::newRow("Define capitalised") << alias << QByteArray("#Define IDH_Index 100") << QStringList{u"Index.htm:0"_s};
    QTest::newRow("leading blank") << alias << QByteArray(" #define IDH_Index 100") << QStringList{u"Index.htm:0"_s};
    // The number field is seven characters wide, so 12345678 is cut to 1234567.
    QTest::newRow("eight digits: seven count") << alias << QByteArray("#define IDH_Index 12345678")
                                               << QStringList{u"Index.htm:1234567"_s};
    // Of the seven blanks, one separates symbol and number; the other six and the 4 fill the
    // seven-character field, so the 2 is lost.
    QTest::newRow("blanks eat the number field") << alias << QByteArray("#define IDH_Index       42")
                                                 << QStringList{u"Index.htm:4"_s};
    QTest::newRow("trailing blanks and CR trimmed") << alias << QByteArray("#define IDH_Index 7 \t\r\n")
                                                    << QStringList{u"Index.htm:7"_s};
    QTest::newRow("number 0") << alias << QByteArray("#define IDH_Index 0") << QStringList{u"Index.htm:0"_s};
    QTest::newRow("letters for the number") << alias << QByteArray("#define IDH_Index abc")
                                            << QStringList{u"Index.htm:0"_s};
    QTest::newRow("no blank after the symbol") << alias << QByteArray("#define IDH_Index") << QStringList{u"Index.htm:0"_s};
    QTest::newRow("tab is no blank") << alias << QByteArray("#define IDH_Index\t100") << QStringList{u"Index.htm:0"_s};
    QTest::newRow("negative number") << alias << QByteArray("#define IDH_Index -5") << QStringList{u"Index.htm:-5"_s};
    QTest::newRow("symbol nobody names") << alias << QByteArray("#define IDH_Other 5") << QStringList{u"Index.htm:0"_s};
    QTest::newRow("backslash becomes slash") << QByteArray("IDH_Sub=sub\\page.htm") << QByteArray("#define IDH_Sub 7")
                                             << QStringList{u"sub/page.htm:7"_s};
    QTest::newRow("line without = disappears")
        << QByteArray("IDH_Index=Index.htm\r\nnothing here\r\nIDH_Two=Two.htm")
        << QByteArray("#define IDH_Two 2\n#define IDH_Index 1") << QStringList{u"Index.htm:1"_s, u"Two.htm:2"_s};
    QTest::newRow("page part after the first =") << QByteArray("IDH_X=a=b.htm") << QByteArray("#define IDH_X 3")
                                                 << QStringList{u"a=b.htm:3"_s};
    // The number goes only to the first line with its symbol; the second line stays in the list
    // with 0.
    QTest::newRow("first line with the symbol takes it")
        << QByteArray("IDH_Index=One.htm\rIDH_Index=Two.htm") << QByteArray("#define IDH_Index 9")
        << QStringList{u"One.htm:9"_s, u"Two.htm:0"_s};
    QTest::newRow("later definition wins") << alias << QByteArray("#define IDH_Index 1\r\n#define IDH_Index 2")
                                           << QStringList{u"Index.htm:2"_s};
    QTest::newRow("CR, LF and CRLF line ends")
        << QByteArray("IDH_A=A.htm\rIDH_B=B.htm\nIDH_C=C.htm\r\n")
        << QByteArray("#define IDH_C 3\r#define IDH_A 1\n#define IDH_B 2\r\n")
        << QStringList{u"A.htm:1"_s, u"B.htm:2"_s, u"C.htm:3"_s};
    // Alias.h alone decides which entries exist: without Index.h they merely lack numbers, without
    // Alias.h the list is empty.
    QTest::newRow("no Index.h") << alias << QByteArray() << QStringList{u"Index.htm:0"_s};
    QTest::newRow("no Alias.h") << QByteArray() << QByteArray("#define IDH_Index 100") << QStringList{};
}

void TestHelpPackage::aliasMap()
{
    QFETCH(QByteArray, aliasH);
    QFETCH(QByteArray, indexH);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(LoadAliasMap(aliasH, indexH)), expected);
}

void TestHelpPackage::findContextPage_data()
{
    QTest::addColumn<PageList>("pages");
    QTest::addColumn<int>("context");
    QTest::addColumn<qsizetype>("expected");

    const PageList shipped{{u"Index.htm"_s, 100}};
    const PageList withTree{{u"Index.htm"_s, 100}, {u"Allgem.htm"_s, 0}, {u"INIFile.htm"_s, 0}};
    // An exact number is looked for first, then the first entry with context 0; -1 means that
    // neither exists.
    QTest::newRow("100 on the shipped package") << shipped << 100 << qsizetype(0);
    QTest::newRow("unknown number, no unnumbered entry") << shipped << 5 << qsizetype(-1);
    QTest::newRow("unknown number after the tree") << withTree << 5 << qsizetype(1);
    QTest::newRow("0 finds the first unnumbered entry") << withTree << 0 << qsizetype(1);
    // The 0 at the front must not win over the exact 7 that comes later; of the two 7s the first
    // counts.
    QTest::newRow("first entry with the number") << PageList{{u"a"_s, 0}, {u"b"_s, 7}, {u"c"_s, 7}} << 7 << qsizetype(1);
    QTest::newRow("empty list") << PageList{} << 100 << qsizetype(-1);
}

void TestHelpPackage::findContextPage()
{
    QFETCH(PageList, pages);
    QFETCH(int, context);
    QFETCH(qsizetype, expected);
    QCOMPARE(FindContextPage(pages, context), expected);
}

void TestHelpPackage::resolve_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("newBase");

    QTest::newRow("top level") << QString() << u"Index.htm"_s << u"Index.htm"_s << QString();
    QTest::newRow("into a folder") << QString() << u"sub/page.htm"_s << u"sub/page.htm"_s << u"sub/"_s;
    QTest::newRow("relative to the base") << u"sub/"_s << u"x.htm"_s << u"sub/x.htm"_s << u"sub/"_s;
    // Each leading ../ takes one folder off the base: a/b/ becomes a/, and c.htm is then added.
    QTest::newRow("one up") << u"a/b/"_s << u"../c.htm"_s << u"a/c.htm"_s << u"a/"_s;
    QTest::newRow("two up to the top") << u"a/b/"_s << u"../../c.htm"_s << u"c.htm"_s << QString();
    QTest::newRow("above the top stays at the top") << QString() << u"../../x.png"_s << u"x.png"_s << QString();
    // Backslashes turn into slashes before ../ is looked at: ../d/e.htm takes b/ off a/b/ and
    // gives a/d/e.htm.
    QTest::newRow("backslashes first") << u"a/b/"_s << u"..\\d\\e.htm"_s << u"a/d/e.htm"_s << u"a/d/"_s;
    QTest::newRow("leading slash is not absolute") << u"sub/"_s << u"/x.htm"_s << u"sub//x.htm"_s << u"sub//"_s;
    // Only ../ at the front is resolved; further in it stays, and the new base takes it over as
    // a/../.
    QTest::newRow("inner ../ kept") << QString() << u"a/../b.htm"_s << u"a/../b.htm"_s << u"a/../"_s;
    QTest::newRow("./ kept") << u"sub/"_s << u"./x.htm"_s << u"sub/./x.htm"_s << u"sub/./"_s;
    QTest::newRow("base without slash") << u"a"_s << u"../x.htm"_s << u"x.htm"_s << QString();
}

void TestHelpPackage::resolve()
{
    QFETCH(QString, base);
    QFETCH(QString, reference);
    QFETCH(QString, resolved);
    QFETCH(QString, newBase);

    QCOMPARE(ResolveRef(base, reference), resolved);

    // ResolvePagePath also changes its first argument to the folder of the resolved path, so it
    // works on a copy here. For the same base and reference it has to give the same path as
    // ResolveRef.
    QString movingBase = base;
    QCOMPARE(ResolvePagePath(movingBase, reference), resolved);
    QCOMPARE(movingBase, newBase);
}

void TestHelpPackage::savedKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("zip") << u"sybdb.zip"_s << true << u"sybdb.zip"_s;
    QTest::newRow("txt in capitals") << u"COPYING_LIB.TXT"_s << true << u"COPYING_LIB.TXT"_s;
    QTest::newRow("reg in a folder") << u"tools/setup.reg"_s << true << u"setup.reg"_s;
    QTest::newRow("bat") << u"run.Bat"_s << true << u"run.Bat"_s;
    QTest::newRow("md is shown") << u"LICENSE.md"_s << false << u"LICENSE.md"_s;
    QTest::newRow("page") << u"Index.htm"_s << false << u"Index.htm"_s;
    // Only the suffix after the last dot of the file name counts: htm here, and none in the next
    // row, where the dot belongs to the folder.
    QTest::newRow("last dot counts") << u"notes.txt.htm"_s << false << u"notes.txt.htm"_s;
    QTest::newRow("dot in a folder name") << u"old.zip/readme"_s << false << u"readme"_s;
    // A backslash separates folders here, although extract treats it as an ordinary character.
    QTest::newRow("backslash ends the folder") << u"a\\b.zip"_s << true << u"b.zip"_s;
}

void TestHelpPackage::savedKinds()
{
    QFETCH(QString, path);
    QFETCH(bool, saved);
    QFETCH(QString, fileName);
    QCOMPARE(isSavedKind(path), saved);
    QCOMPARE(fileNamePart(path), fileName);
}

// QTEST_GUILESS_MAIN sets up a QCoreApplication, so the tests run without a display. The moc file
// is included after the class because Q_OBJECT stands in this source file.
QTEST_GUILESS_MAIN(TestHelpPackage)
#include "tst_helppackage.moc"
