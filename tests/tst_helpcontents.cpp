/*
 * Checks how a help contents file becomes a tree of entries and a list of pages, and how its
 * values, titles and file names are read. Each row gives ParseContentsFile some bytes and a
 * starting page list; the tree is flattened to indented "Title@page" lines and the list to
 * "path:context" lines, so both compare as plain strings. The page number in the tree is an index
 * into that list, which the parser extends in place, so the two results only make sense together.
 */
#include "gui/help/CharacterReferences.h"
#include "gui/help/ContentsParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One line per entry, "Title@page", children indented by two blanks under their parent.
void describe(const std::vector<ContentsNode>& nodes, const QString& indent, QStringList& lines)
{
    for (const ContentsNode& node : nodes) {
        lines.append(indent + node.text + u'@' + QString::number(node.page));
        describe(node.children, indent + u"  "_s, lines);
    }
}

QStringList describe(const std::vector<ContentsNode>& nodes)
{
    QStringList lines;
    describe(nodes, QString(), lines);
    return lines;
}

QStringList paths(const PageList& pages)
{
    // The context tells two kinds of entry apart: the alias entry set up beforehand carries 100,
    // pages appended by the parser carry 0.
    QStringList list;
    for (const HelpPage& page : pages)
        list.append(page.path + u':' + QString::number(page.context));
    return list;
}

QByteArray entry(const char* name, const char* local)
{
    // Both arguments go in unescaped, so a row can pass character references or raw UTF-8 bytes.
    return QByteArray("\t<LI> <OBJECT type=\"text/sitemap\">\r\n\t\t<param name=\"Name\" value=\"") + name
           + "\">\r\n\t\t<param name=\"Local\" value=\"" + local + "\">\r\n\t\t</OBJECT>\r\n";
}

// The shipped contents file, line by line as the help compiler writes it.
QByteArray shippedContents()
{
    // The inner list opens right after INI Datei, which makes its five entries children of that
    // one.
    return QByteArray("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
                      "<meta name=\"GENERATOR\" content=\"Microsoft&reg; HTML Help Workshop 4.1\">\r\n"
                      "<!-- Sitemap 1.0 -->\r\n</HEAD><BODY>\r\n"
                      "<OBJECT type=\"text/site properties\">\r\n"
                      "\t<param name=\"Window Styles\" value=\"0x800025\">\r\n</OBJECT>\r\n<UL>\r\n")
           + entry("Inhaltsverzeichnis", "Index.htm") + entry("Programm", "Allgem.htm") + entry("Verlauf", "Verlauf.htm")
           + entry("INI Datei", "INIFile.htm") + "\t<UL>\r\n" + entry("Starte Programm", "Ini_Run.htm")
           + entry("MQTT senden", "Ini_MQTT.htm") + entry("Telegram Chat", "Ini_Telegram.htm")
           + entry("Datenbank", "Ini_DB.htm") + entry("DNS-Namen nachführen", "Ini_DNS.htm") + "\t</UL>\r\n"
           + entry("Copyright", "Copyright.htm")
           + "</UL>\r\n</BODY></HTML>\r\n";
}

} // namespace

// The contents file reader: the tree it builds and the page list entries it adds.
class TestHelpContents : public QObject {
    Q_OBJECT

private slots:
    void sitemapValue_data();
    void sitemapValue();
    void contents_data();
    void contents();
    void characterReferences_data();
    void characterReferences();
    void contentsFileNames();
};

void TestHelpContents::sitemapValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");

    QTest::newRow("param line") << u"\t\t<param name=\"Local\" value=\"Index.htm\">"_s << u"Index.htm"_s;
    // The first value on the line wins, whichever param it belongs to; the contents row with both
    // params on one line depends on this.
    QTest::newRow("first value on the line") << u"<param name=\"Name\" value=\"A\"><param name=\"Local\" value=\"B\">"_s
                                             << u"A"_s;
    // Without a closing quote the value runs to the end of the line and loses its trailing blanks,
    // tab and CR; with one, nothing is trimmed.
    QTest::newRow("no closing quote") << u"<param name=\"Name\" value=\"Offen bis zum Ende  \t\r"_s
                                      << u"Offen bis zum Ende"_s;
    QTest::newRow("empty value") << u"<param name=\"Name\" value=\"\">"_s << QString();
    QTest::newRow("blanks inside kept") << u"<param name=\"Name\" value=\"  INI Datei \">"_s << u"  INI Datei "_s;
    QTest::newRow("single quotes are not value=\"") << u"<param name=\"Name\" value='x'>"_s << QString();
}

void TestHelpContents::sitemapValue()
{
    QFETCH(QString, line);
    QFETCH(QString, value);
    QCOMPARE(SitemapValue(line), value);
}

void TestHelpContents::contents_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<PageList>("pagesBefore");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("pagesAfter");

    const PageList alias{{u"Index.htm"_s, 100}};

    QTest::newRow("shipped contents file")
        << shippedContents() << alias
        << QStringList{u"Inhaltsverzeichnis@0"_s, u"Programm@1"_s, u"Verlauf@2"_s, u"INI Datei@3"_s,
                       u"  Starte Programm@4"_s, u"  MQTT senden@5"_s, u"  Telegram Chat@6"_s, u"  Datenbank@7"_s,
                       u"  DNS-Namen nachführen@8"_s, u"Copyright@9"_s}
        << QStringList{u"Index.htm:100"_s, u"Allgem.htm:0"_s, u"Verlauf.htm:0"_s, u"INIFile.htm:0"_s, u"Ini_Run.htm:0"_s,
                       u"Ini_MQTT.htm:0"_s, u"Ini_Telegram.htm:0"_s, u"Ini_DB.htm:0"_s, u"Ini_DNS.htm:0"_s,
                       u"Copyright.htm:0"_s};

    QTest::newRow("lower-case tags are not recognised")
        << QByteArray(shippedContents()).replace("<UL>", "<ul>").replace("</UL>", "</ul>").replace("<LI>", "<li>")
        << alias << QStringList{} << QStringList{u"Index.htm:100"_s};

    QTest::newRow("item and Name on one line")
        << QByteArray("<UL>\n<LI><param name=\"Name\" value=\"Eins\">\n<param name=\"Local\" value=\"a.htm\">\n</UL>\n")
        << PageList{} << QStringList{u"Eins@0"_s} << QStringList{u"a.htm:0"_s};

    // Both params read a.htm, so it ends up as title and page alike, and b.htm appears nowhere.
    QTest::newRow("both params on one line share the first value")
        << QByteArray("<UL>\n<LI>\n<param name=\"Name\" value=\"a.htm\"><param name=\"Local\" value=\"b.htm\">\n</UL>\n")
        << PageList{} << QStringList{u"a.htm@0"_s} << QStringList{u"a.htm:0"_s};

    // The second spelling finds the existing entry: index.HTM gives 0 and new.htm gives 1. The
    // list keeps the spelling that came first.
    QTest::newRow("same and case-different Local share an entry")
        << QByteArray("<UL>\n") + entry("Eins", "Index.htm") + entry("Zwei", "index.HTM") + entry("Drei", "New.htm")
               + entry("Vier", "new.htm") + "</UL>\n"
        << alias << QStringList{u"Eins@0"_s, u"Zwei@0"_s, u"Drei@1"_s, u"Vier@1"_s}
        << QStringList{u"Index.htm:100"_s, u"New.htm:0"_s};

    // A Local with a backslash does not match the stored slash form, so each one adds another
    // equal path, at 1 and then at 2. A path in the list is therefore not unique.
    QTest::newRow("backslash Local appended with slash even when that exists")
        << QByteArray("<UL>\n") + entry("Eins", "sub/page.htm") + entry("Zwei", "sub\\page.htm")
               + entry("Drei", "sub\\page.htm") + "</UL>\n"
        << PageList{} << QStringList{u"Eins@0"_s, u"Zwei@1"_s, u"Drei@2"_s}
        << QStringList{u"sub/page.htm:0"_s, u"sub/page.htm:0"_s, u"sub/page.htm:0"_s};

    // The inner list has no entry before it to hang under, so Innen lands at the root. The later
    // list follows Aussen and nests below it.
    QTest::newRow("nested list before any item hangs beside the entries")
        << QByteArray("<UL>\n<UL>\n") + entry("Innen", "in.htm") + "</UL>\n" + entry("Aussen", "out.htm")
               + "<UL>\n" + entry("Kind", "child.htm") + "</UL>\n</UL>\n"
        << PageList{} << QStringList{u"Innen@0"_s, u"Aussen@1"_s, u"  Kind@2"_s}
        << QStringList{u"in.htm:0"_s, u"out.htm:0"_s, u"child.htm:0"_s};

    // Closing a list returns to the level above: B2 joins B1, and C joins A and B. Page numbers
    // follow the file order, not the depth.
    QTest::newRow("children under the last entry, three levels")
        << QByteArray("<UL>\n") + entry("A", "a.htm") + entry("B", "b.htm") + "<UL>\n" + entry("B1", "b1.htm")
               + "<UL>\n" + entry("B1a", "b1a.htm") + "</UL>\n" + entry("B2", "b2.htm") + "</UL>\n"
               + entry("C", "c.htm") + "</UL>\n"
        << PageList{}
        << QStringList{u"A@0"_s, u"B@1"_s, u"  B1@2"_s, u"    B1a@3"_s, u"  B2@4"_s, u"C@5"_s}
        << QStringList{u"a.htm:0"_s, u"b.htm:0"_s, u"b1.htm:0"_s, u"b1a.htm:0"_s, u"b2.htm:0"_s, u"c.htm:0"_s};

    // A missing Local gives page -1 and adds nothing to the list; a missing Name gives the title
    // "#", while its page is still added.
    QTest::newRow("entry without Local or Name")
        << QByteArray("<UL>\n<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"Ohne Seite\">\n"
                      "</OBJECT>\n<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Local\" value=\"x.htm\">\n"
                      "</OBJECT>\n</UL>\n")
        << PageList{} << QStringList{u"Ohne Seite@-1"_s, u"#@0"_s} << QStringList{u"x.htm:0"_s};

    // The first Local completes the item with the title "#", so neither the later Name nor y.htm
    // has any effect.
    QTest::newRow("Name after Local is ignored until the next item")
        << QByteArray("<UL>\n<LI>\n<param name=\"Local\" value=\"x.htm\">\n<param name=\"Name\" value=\"Spaet\">\n"
                      "<param name=\"Local\" value=\"y.htm\">\n</UL>\n")
        << PageList{} << QStringList{u"#@0"_s} << QStringList{u"x.htm:0"_s};

    QTest::newRow("other params and tags skipped")
        << QByteArray("<UL>\n<LI>\n<param name=\"ImageNumber\" value=\"11\">\n<param name=\"name\" value=\"klein\">\n"
                      "<PARAM name=\"Name\" value=\"gross\">\n<param name=\"Name\" value=\"Titel\">\n</UL>\n")
        << PageList{} << QStringList{u"Titel@-1"_s} << QStringList{};

    // The literal is split after \x9c because a hex escape takes in all hex digits that follow,
    // and the b and e of "bersicht" are such digits.
    QTest::newRow("encoded umlauts decoded")
        << QByteArray("<UL>\n") + entry("Gr&uuml;&#223;e &amp; mehr", "g.htm") + entry("\xc3\x9c" "bersicht", "u.htm")
               + "</UL>\n"
        << PageList{} << QStringList{u"Gr\u00fc\u00dfe & mehr@0"_s, u"\u00dcbersicht@1"_s}
        << QStringList{u"g.htm:0"_s, u"u.htm:0"_s};

    QTest::newRow("items outside lists dropped, every top list at the root")
        << QByteArray(entry("Davor", "before.htm")) + "<UL>\n" + entry("Eins", "a.htm") + "</UL>\n"
               + entry("Dazwischen", "between.htm") + "<UL>\n" + entry("Zwei", "b.htm") + "</UL>\n"
        << PageList{} << QStringList{u"Eins@0"_s, u"Zwei@1"_s} << QStringList{u"a.htm:0"_s, u"b.htm:0"_s};

    QTest::newRow("unclosed lists end with the file")
        << QByteArray("<UL>\n") + entry("Eins", "a.htm") + "<UL>\n" + entry("Kind", "b.htm")
        << PageList{} << QStringList{u"Eins@0"_s, u"  Kind@1"_s} << QStringList{u"a.htm:0"_s, u"b.htm:0"_s};

    // A lone CR ends a line here, and the Local still counts although the closing OBJECT tag
    // stands before it on the same line.
    QTest::newRow("tokens anywhere in a line, CR line ends")
        << QByteArray("x<UL>y\r  <LI> x\r <param name=\"Name\" value=\"Eins\"> z\r</OBJECT><param name=\"Local\" "
                      "value=\"a.htm\">\r</UL> x\r")
        << PageList{} << QStringList{u"Eins@0"_s} << QStringList{u"a.htm:0"_s};
}

void TestHelpContents::contents()
{
    QFETCH(QByteArray, file);
    QFETCH(PageList, pagesBefore);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, pagesAfter);

    // ParseContentsFile appends to the list it is given, so the list may only be compared after
    // the call.
    PageList pages = pagesBefore;
    QCOMPARE(describe(ParseContentsFile(file, pages)), tree);
    QCOMPARE(paths(pages), pagesAfter);
}

void TestHelpContents::characterReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("named") << u"Gr&uuml;&szlig;e"_s << u"Gr\u00fc\u00dfe"_s;
    QTest::newRow("named, case matters") << u"&Auml;&auml;&AUML;"_s << u"\u00c4\u00e4&AUML;"_s;
    QTest::newRow("decimal") << u"&#228;&#0065;"_s << u"\u00e4A"_s;
    QTest::newRow("hexadecimal") << u"&#xE4;&#X20AC;"_s << u"\u00e4\u20ac"_s;
    QTest::newRow("beyond the BMP") << u"&#x1F600;"_s << u"\U0001F600"_s;
    // The output is not scanned again: &amp; gives the ampersand, and the lt; behind it stays
    // plain text.
    QTest::newRow("decoded once") << u"&amp;lt;"_s << u"&lt;"_s;
    QTest::newRow("special and symbols") << u"&euro; &nbsp;&ndash;&apos;"_s << u"\u20ac \u00a0\u2013'"_s;
    QTest::newRow("without semicolon") << u"&auml und &#228"_s << u"&auml und &#228"_s;
    QTest::newRow("unknown name") << u"&foo; &;"_s << u"&foo; &;"_s;
    // Zero, a surrogate, a number above 0x10FFFF and an empty number denote no character, and each
    // stays as written instead of vanishing.
    QTest::newRow("no character") << u"&#0;&#xD800;&#x110000;&#;&#x;"_s << u"&#0;&#xD800;&#x110000;&#;&#x;"_s;
    QTest::newRow("not a number") << u"&#12a;&#xG1;"_s << u"&#12a;&#xG1;"_s;
    // The first of the two ampersands stays as it is and the second begins &amp;, so &&amp;
    // becomes &&.
    QTest::newRow("lone ampersands") << u"a & b &&amp;"_s << u"a & b &&"_s;
}

void TestHelpContents::characterReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decodeCharacterReferences(text), decoded);
}

void TestHelpContents::contentsFileNames()
{
    // The dot and the end of the path both count, the case does not: a folder called toc.hhc or a
    // bare "hhc" is no match.
    QVERIFY(isContentsFile(u"Quorix.hhc"_s));
    QVERIFY(isContentsFile(u"sub/TOC.HHC"_s));
    QVERIFY(!isContentsFile(u"Quorix.hhk"_s));
    QVERIFY(!isContentsFile(u"toc.hhc/readme"_s));
    QVERIFY(!isContentsFile(u"hhc"_s));
}

QTEST_GUILESS_MAIN(TestHelpContents)
#include "tst_helpcontents.moc"
