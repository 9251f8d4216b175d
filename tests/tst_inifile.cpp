/*
 * Feeds INI text to IniFile and compares what its queries return. A slot ending in _data fills a
 * table, and QTest runs the slot of the same name once per row, where QFETCH reads the columns by
 * name. The parsing tests hand bytes to loadFromData, while the file tests use paths in a
 * temporary directory, which makeAt fills with a file, a directory, a dangling link or nothing. An
 * IniFile object is created anew for each row, so no result depends on an earlier one.
 */
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Puts one kind of thing at path: "file" (empty), "dir", "symlink" (dangling) or "none".
bool makeAt(const QString& kind, const QString& path)
{
    // Opening for writing is enough to create the file; the QFile destructor closes it and leaves
    // zero bytes.
    if (kind == u"file") {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }
    // mkdir creates one level only, so the parent directory has to exist; the callers pass a path
    // directly inside a QTemporaryDir.
    if (kind == u"dir")
        return QDir().mkdir(path);
    // QFile::link takes the target first and the link name second. The target is the path with a
    // suffix that nothing creates, which is what makes the link dangle.
    if (kind == u"symlink")
        return QFile::link(path + u".missing-target"_s, path);
    // Every other word ends here and counts as success, so a misspelt kind in a table row would
    // silently act like "none".
    return true;
}

} // namespace

// QTest finds the private slots through the meta-object and runs them in the order declared. A
// test and its table are tied by name alone, so both must be renamed together or QFETCH finds no
// data.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void sectionExists_data();
    void sectionExists();
    void keys_data();
    void keys();
    void sections_data();
    void sections();
    void readInteger_data();
    void readInteger();
    void loadReplacesPreviousContent();
    void loadFile_readsBomAndCrLf();
    void loadFailure_throwsNamingPath_data();
    void loadFailure_throwsNamingPath();
    void exists_data();
    void exists();
};

// readString() looks every row up with the default DEF. An expected DEF therefore means that the
// key was not found, and an empty expectation means that it was found with an empty value.
void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks around line, name, key and value")
        << QByteArray("  [ Prog ]  \n   Key   =   two  inner  blanks   \n") << u"Prog"_s << u"Key"_s
        << u"two  inner  blanks"_s;
    QTest::newRow("tabs count as blanks") << QByteArray("\t[Prog]\t\n\tKey\t=\tv\t\n") << u"Prog"_s << u"Key"_s
                                          << u"v"_s;
    QTest::newRow("split at first =") << QByteArray("[S]\nK = a=b = c\n") << u"S"_s << u"K"_s << u"a=b = c"_s;
    QTest::newRow("empty value is not the default") << QByteArray("[S]\nK=\n") << u"S"_s << u"K"_s << QString();
    QTest::newRow("absent key") << QByteArray("[S]\nOther=1\n") << u"S"_s << u"K"_s << u"DEF"_s;
    QTest::newRow("absent section") << QByteArray("[S]\nK=1\n") << u"T"_s << u"K"_s << u"DEF"_s;
    // The lookup uses the empty section name on purpose: a key above the first header must not be
    // filed under it. The next row shows that this name can be reached, through "[ ]", which trims
    // to nothing.
    QTest::newRow("key before any section is ignored")
        << QByteArray("K=1\n[S]\nX=2\n") << QString() << u"K"_s << u"DEF"_s;
    QTest::newRow("key in empty-named section") << QByteArray("[ ]\nK=1\n") << QString() << u"K"_s << u"1"_s;
    // Asks for ";K" itself; a parser that stored the comment line as a key would answer 1 here.
    QTest::newRow("comment is never a key") << QByteArray("[S]\n;K=1\n") << u"S"_s << u";K"_s << u"DEF"_s;
    QTest::newRow("indented comment") << QByteArray("[S]\n   ;K=1\nK=2\n") << u"S"_s << u"K"_s << u"2"_s;
    QTest::newRow("semicolon inside value is kept")
        << QByteArray("[S]\nK=1 ; note\n") << u"S"_s << u"K"_s << u"1 ; note"_s;
    // The first of two equal keys wins, so if the bare K were stored as a key with an empty value,
    // the result would be empty and not 2.
    QTest::newRow("line without = yields nothing") << QByteArray("[S]\nK\nK=2\n") << u"S"_s << u"K"_s << u"2"_s;
    // The line starts with a bracket but does not end with one, so S stays the current section.
    // Had it opened T, K would be missing from S and the result would be DEF.
    QTest::newRow("bracket line with trailing text is no section")
        << QByteArray("[S]\n[T] junk\nK=1\n") << u"S"_s << u"K"_s << u"1"_s;
    QTest::newRow("section names ignore case") << QByteArray("[prog]\nK=1\n") << u"PROG"_s << u"K"_s << u"1"_s;
    QTest::newRow("key names ignore case") << QByteArray("[S]\nINTERVALL=5\n") << u"S"_s << u"intervall"_s
                                           << u"5"_s;
    // Folding ASCII letters alone would not match Ä with ä or Ü with ü; the names have to be
    // decoded and compared as Unicode text.
    QTest::newRow("non-ASCII names ignore case")
        << QByteArray("[Äpfel]\nGRÜN=ja\n") << u"äpfel"_s << u"grün"_s << u"ja"_s;
    QTest::newRow("value keeps its case") << QByteArray("[S]\nK=MiXeD Case\n") << u"S"_s << u"K"_s
                                          << u"MiXeD Case"_s;
    // The lookup has to go on past the first block: S is left for T and reopened as [s], and C
    // stands only in the second block.
    QTest::newRow("repeated section continues")
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[s]\nC=3\n") << u"S"_s << u"C"_s << u"3"_s;
    QTest::newRow("duplicate key: first wins") << QByteArray("[S]\nK=first\nk=second\n") << u"S"_s << u"K"_s
                                               << u"first"_s;
    QTest::newRow("duplicate key across repeated section: first wins")
        << QByteArray("[S]\nK=first\n[T]\n[S]\nK=second\n") << u"S"_s << u"K"_s << u"first"_s;
    QTest::newRow("double quotes stripped") << QByteArray("[S]\nK=\"abc\"\n") << u"S"_s << u"K"_s << u"abc"_s;
    QTest::newRow("apostrophes stripped") << QByteArray("[S]\nK='abc'\n") << u"S"_s << u"K"_s << u"abc"_s;
    // Blanks outside the quotes go first, then the quotes, and nothing is trimmed after that.
    // Trimming last would turn " padded " into "padded".
    QTest::newRow("quotes keep inner blanks")
        << QByteArray("[S]\nK = \" padded \" \n") << u"S"_s << u"K"_s << u" padded "_s;
    QTest::newRow("empty quotes") << QByteArray("[S]\nK=\"\"\n") << u"S"_s << u"K"_s << QString();
    // One quote character is both the first and the last of the value, so stripping a pair needs a
    // length of at least two.
    QTest::newRow("lone double quote") << QByteArray("[S]\nK=\"\n") << u"S"_s << u"K"_s << u"\""_s;
    QTest::newRow("lone apostrophe") << QByteArray("[S]\nK='\n") << u"S"_s << u"K"_s << u"'"_s;
    QTest::newRow("mismatched quotes") << QByteArray("[S]\nK=\"abc'\n") << u"S"_s << u"K"_s << u"\"abc'"_s;
    QTest::newRow("quote at one end only") << QByteArray("[S]\nK=abc\"\n") << u"S"_s << u"K"_s << u"abc\""_s;
    // Stripping happens once. After the double quotes are gone the value starts and ends with an
    // apostrophe, and both stay.
    QTest::newRow("only the outer pair is stripped")
        << QByteArray("[S]\nK=\"'a\"b'\"\n") << u"S"_s << u"K"_s << u"'a\"b'"_s;
    // The mark has to be dropped before the first line is read; otherwise that line would not
    // start with [ and section S would be lost. In the literal, the [ also ends the hex escape,
    // which a hex digit in that place would extend.
    QTest::newRow("UTF-8 value and BOM")
        << QByteArray("\xEF\xBB\xBF[S]\nK=Grüße €\n") << u"S"_s << u"K"_s << u"Grüße €"_s;
    QTest::newRow("CR LF line ends") << QByteArray("[S]\r\nK=v\r\nL=w\r\n") << u"S"_s << u"K"_s << u"v"_s;
    // A parser that splits at line feeds only would see this whole text as one line and find no
    // section.
    QTest::newRow("bare CR line ends") << QByteArray("[S]\rK=v\rL=w\r") << u"S"_s << u"K"_s << u"v"_s;
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    IniFile file;
    file.loadFromData(ini);
    // QString compares null and empty as equal, so rows expecting QString() settle only that the
    // text is empty.
    QCOMPARE(file.readString(section, key, u"DEF"_s), expected);
}

void TestIniFile::sections_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("expected");

    // DNS-home is listed although nothing follows its header. sections() reports headers, whereas
    // sectionExists() asks for content.
    QTest::newRow("file order, not name order")
        << QByteArray("[Prog]\nK=1\n[DNS2]\nK=1\n[DNS]\nK=1\n[DNS-home]\n") << QStringList{u"Prog"_s, u"DNS2"_s, u"DNS"_s, u"DNS-home"_s};
    // Dns and DNS are one section; its place and its spelling both come from the first header.
    QTest::newRow("a repeated name once, as first spelled")
        << QByteArray("[Dns]\nK=1\n[T]\n[DNS]\nK=2\n") << QStringList{u"Dns"_s, u"T"_s};
    QTest::newRow("no sections") << QByteArray("K=1\n") << QStringList{};
}

void TestIniFile::sections()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);

    IniFile file;
    file.loadFromData(ini);
    QCOMPARE(file.sections(), expected);
}

// A section counts as existing once a header of that name is followed by a line that is neither
// blank nor a comment. Header, blank lines and comments alone give false, even though the header
// is there.
void TestIniFile::sectionExists_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("expected");

    QTest::newRow("section with a key") << QByteArray("[S]\nK=1\n") << u"S"_s << true;
    QTest::newRow("name in other case") << QByteArray("[s]\nK=1\n") << u"S"_s << true;
    QTest::newRow("header alone") << QByteArray("[S]\n") << u"S"_s << false;
    QTest::newRow("only empty lines") << QByteArray("[S]\n\n   \n\t\n") << u"S"_s << false;
    QTest::newRow("only comments") << QByteArray("[S]\n;Cmd=x\n  ; Param=y\n[T]\nK=1\n") << u"S"_s << false;
    // The content need not be a key, so a section can exist while keys() returns an empty list for
    // it.
    QTest::newRow("line without =") << QByteArray("[S]\nno equals sign\n") << u"S"_s << true;
    // The first block of S holds only a comment; the content of the reopened block still counts
    // for the name.
    QTest::newRow("comments, then content in repeated section")
        << QByteArray("[S]\n;c\n[T]\nK=1\n[S]\nK=2\n") << u"S"_s << true;
    QTest::newRow("lines before any section") << QByteArray("K=1\nx\n") << QString() << false;
    QTest::newRow("missing section") << QByteArray("[S]\nK=1\n") << u"T"_s << false;
}

void TestIniFile::sectionExists()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(bool, expected);

    IniFile file;
    file.loadFromData(ini);
    QCOMPARE(file.sectionExists(section), expected);
}

void TestIniFile::keys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("file order, not sorted") << QByteArray("[Link]\nC=1\nA=2\nB=3\n") << QStringList{u"C"_s, u"A"_s,
                                                                                                    u"B"_s};
    // keys() lists lines, not distinct names. To readString URL and url are the same key, answered
    // with the first value 1, yet both spellings appear here.
    QTest::newRow("duplicates once per occurrence, as written")
        << QByteArray("[Link]\nURL=1\nurl=2\nV=3\n") << QStringList{u"URL"_s, u"url"_s, u"V"_s};
    QTest::newRow("comments and lines without = are no keys")
        << QByteArray("[Link]\n;X=1\nno equals\nA=1\n") << QStringList{u"A"_s};
    QTest::newRow("repeated section appends")
        << QByteArray("[Link]\nA=1\n[M]\nB=2\n[LINK]\nC=3\n") << QStringList{u"A"_s, u"C"_s};
    // "=x" has an equals sign and so is a key whose name is empty, unlike a line with no equals
    // sign at all.
    QTest::newRow("names trimmed, empty name kept")
        << QByteArray("[Link]\n  Spaced Key  = 1\n=x\n") << QStringList{u"Spaced Key"_s, QString()};
    QTest::newRow("absent section") << QByteArray("[M]\nA=1\n") << QStringList();
}

void TestIniFile::keys()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);

    IniFile file;
    file.loadFromData(ini);
    QCOMPARE(file.keys(u"Link"_s), expected);
}

// readInteger() passes 60 as the default, and no row has 60 as its own value. An expected 60 thus
// means that the text was refused as a whole, not clamped, wrapped or cut at the first bad
// character.
void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    QTest::newRow("positive") << QByteArray("N=5") << 5;
    QTest::newRow("negative") << QByteArray("N=-3") << -3;
    QTest::newRow("plus sign") << QByteArray("N=+7") << 7;
    QTest::newRow("leading zeros") << QByteArray("N=007") << 7;
    QTest::newRow("blanks around the value") << QByteArray("N =  12  ") << 12;
    QTest::newRow("quoted") << QByteArray("N=\"12\"") << 12;
    QTest::newRow("largest") << QByteArray("N=2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int: the negated literal would
    // have a wider type and not match the int column.
    QTest::newRow("smallest") << QByteArray("N=-2147483648") << -2147483647 - 1;
    QTest::newRow("one above largest") << QByteArray("N=2147483648") << 60;
    QTest::newRow("one below smallest") << QByteArray("N=-2147483649") << 60;
    QTest::newRow("far too large") << QByteArray("N=99999999999") << 60;
    QTest::newRow("word") << QByteArray("N=abc") << 60;
    QTest::newRow("empty") << QByteArray("N=") << 60;
    // The quotes keep the blanks from being trimmed, and the number conversion does not trim
    // either. Without inner blanks, the quoted 12 further up is accepted.
    QTest::newRow("blanks inside quotes") << QByteArray("N=\" 12 \"") << 60;
    QTest::newRow("trailing text") << QByteArray("N=12abc") << 60;
    QTest::newRow("decimal fraction") << QByteArray("N=1.5") << 60;
    QTest::newRow("hexadecimal") << QByteArray("N=0x10") << 60;
    QTest::newRow("sign alone") << QByteArray("N=-") << 60;
    QTest::newRow("blank after sign") << QByteArray("N=- 3") << 60;
    QTest::newRow("digit group blank") << QByteArray("N=1 000") << 60;
    QTest::newRow("non-ASCII digits") << QByteArray("N=١٢") << 60;
    QTest::newRow("absent key") << QByteArray("M=5") << 60;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);

    IniFile file;
    // The header is [Prog] and the key N, while the query asks for prog and n, so each accepted
    // row also relies on names ignoring case.
    file.loadFromData("[Prog]\n" + line + '\n');
    QCOMPARE(file.readInteger(u"prog"_s, u"n"_s, 60), expected);
}

// Section Both is in both texts with different keys. A load that merged would list A as well as B
// and would still know Old.
void TestIniFile::loadReplacesPreviousContent()
{
    IniFile file;
    file.loadFromData("[Old]\nK=1\n[Both]\nA=old\n");
    file.loadFromData("[Both]\nB=new\n");
    QVERIFY(!file.sectionExists(u"Old"_s));
    QCOMPARE(file.keys(u"Both"_s), QStringList{u"B"_s});
}

void TestIniFile::loadFile_readsBomAndCrLf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"quorix.ini"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("\xEF\xBB\xBF[Prog]\r\nIntervall=120\r\n[Link]\r\nURL=http://127.0.0.1:1/ip\r\n");
    // Writes are buffered; closing puts the bytes on disk before load() opens the same path.
    out.close();

    IniFile file;
    file.load(path);
    QVERIFY(file.sectionExists(u"Prog"_s));
    // The default 60 differs from the stored 120, so the default cannot pass for a value that was
    // read.
    QCOMPARE(file.readInteger(u"Prog"_s, u"Intervall"_s, 60), 120);
    QCOMPARE(file.readString(u"Link"_s, u"URL"_s, QString()), u"http://127.0.0.1:1/ip"_s);
}

void TestIniFile::loadFailure_throwsNamingPath_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("directory at the path") << u"dir"_s;
    QTest::newRow("dangling symlink") << u"symlink"_s;
    QTest::newRow("nothing at the path") << u"none"_s;
}

void TestIniFile::loadFailure_throwsNamingPath()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"quorix.ini"_s);
    QVERIFY(makeAt(kind, path));

    IniFile file;
    try {
        file.load(path);
        // Reached only if load() returned normally. QFAIL records the failure and leaves the slot,
        // and an exception of a type other than std::runtime_error is not caught below.
        QFAIL("load() did not throw");
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(path), qPrintable(message));
    }
}

// A directory and a dangling link count as existing, although load() throws for both, so true is
// no promise that loading works. QFile::exists() follows links and would report the dangling one
// as absent.
void TestIniFile::exists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty file") << u"file"_s << true;
    QTest::newRow("directory") << u"dir"_s << true;
    QTest::newRow("dangling symlink") << u"symlink"_s << true;
    QTest::newRow("nothing") << u"none"_s << false;
}

void TestIniFile::exists()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"quorix.ini"_s);
    QVERIFY(makeAt(kind, path));
    QCOMPARE(IniFile::exists(path), expected);
}

// Only a QCoreApplication is created, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
