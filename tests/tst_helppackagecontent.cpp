/*
 * Reads the help archive linked into the program as a Qt resource and checks its members as plain
 * data, without a help window. initTestCase loads the bytes and opens them with libzip from
 * memory; the tests then read members through that one shared handle and never change it. The free
 * functions turn libzip calls into Qt values and report failure as an empty result, so a missing
 * member shows up as a failed comparison. When initTestCase fails, Qt Test runs none of the test
 * functions, which is why they use the handle without a null check.
 */
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

#include <zip.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Releases the archive with zip_discard, which drops it without writing, so there is no close
// error to handle for an archive that is only read. unique_ptr does not call the deleter for a
// null pointer.
struct ZipDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDeleter>;

// Closes a member opened for reading. The handle belongs to its archive, so it has to go before
// the archive does; readMember keeps it local for that reason.
struct ZipFileDeleter {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The package's archive order: the help window takes the first .hhc member as
// its contents and searches the pages in this order.
const QStringList kMembers = {
    u"Alias.h"_s,          u"Allgem.htm"_s,       u"COPYING_LIB.txt"_s,  u"Copyright.htm"_s,
    u"CopyrightApache2.htm"_s, u"Index.h"_s,      u"Index.htm"_s,        u"Ini_DB.htm"_s,
    u"Ini_DNS.htm"_s,      u"Ini_MQTT.htm"_s,     u"Ini_Run.htm"_s,      u"Ini_Telegram.htm"_s,
    u"INIFile.htm"_s,      u"LICENSE.md"_s,       u"logo.png"_s,         u"main.css"_s,
    u"MPL-1_1.txt"_s,      u"sybdb.zip"_s,        u"Telegram.png"_s,     u"Verlauf.htm"_s,
    u"Quorix.hhc"_s,       u"Quorix.png"_s,
};

const QStringList kTitledPages = {
    u"Index.htm"_s,    u"Allgem.htm"_s,       u"Verlauf.htm"_s, u"INIFile.htm"_s, u"Ini_Run.htm"_s,
    u"Ini_MQTT.htm"_s, u"Ini_Telegram.htm"_s, u"Ini_DB.htm"_s,  u"Ini_DNS.htm"_s, u"Copyright.htm"_s,
};

// Opens a ZIP archive lying in memory, read-only, and returns null when libzip cannot make sense
// of it. The 0 passed with the buffer tells libzip neither to copy nor to free it, so `bytes` must
// stay alive and unchanged as long as the returned archive is in use.
ZipArchive openArchive(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    if (zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error)) {
        // A successful open takes over the source, and it goes with the archive. After a failed
        // open it still belongs to this function and is freed here; freeing it in both cases would
        // release it twice.
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

// Lists the names by index, that is in the order of the archive's directory, which is what makes
// the order check against kMembers possible.
QStringList memberNames(zip_t* archive)
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)));
    return names;
}

// Reads a whole member into memory. A missing member, a failed open and a short read all give an
// empty array, the same as an empty member, so a caller that must tell them apart has to look at
// the size first.
QByteArray readMember(zip_t* archive, const QString& name)
{
    zip_stat_t stat;
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) != 0)
        return {};
    std::unique_ptr<zip_file_t, ZipFileDeleter> file(zip_fopen(archive, name.toUtf8().constData(), 0));
    if (!file)
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    // The member must arrive in one read of its full size. For a member of 100 bytes a result of
    // 99, or -1 for an error, counts as failure and no partial content is returned.
    if (zip_fread(file.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
        return {};
    return bytes;
}

// Compares the number of pairs with the number of single characters. "a\r\nb\n" has one pair but
// two "\n" and fails; a lone "\r" fails in the same way. Text without a line end fails too,
// because at least one pair is demanded.
bool hasOnlyCrlfLineEnds(const QByteArray& bytes)
{
    const qsizetype pairs = bytes.count("\r\n");
    return pairs > 0 && bytes.count('\n') == pairs && bytes.count('\r') == pairs;
}

QString decodedUtf8(const QByteArray& bytes, bool* ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The call gives only a proxy; the conversion to QString does the decoding. hasError()
    // therefore has to be asked after this line, and `auto` in place of QString would leave it
    // nothing to report.
    const QString text = decoder(bytes);
    *ok = !decoder.hasError();
    return text;
}

// Every href and src of a page, as written.
QStringList linkTargets(const QString& page)
{
    // Matches values in double quotes, with blanks allowed around the equals sign: HREF = "A.htm"
    // yields A.htm. Single-quoted or unquoted values are not found. An empty value is returned as
    // an empty string, which the link test then rejects.
    static const QRegularExpression attribute(u"\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""_s,
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList targets;
    for (const QRegularExpressionMatch& match : attribute.globalMatch(page))
        targets.append(match.captured(1));
    return targets;
}

// True for a name followed by "()", as in "spStart()", where the index is 7. A bare "()" has index
// 0 and no name to call, and a target without brackets gives -1; both count as ordinary links.
bool isMainWindowAction(const QString& target)
{
    return target.indexOf(u"()"_s) >= 1;
}

} // namespace

class TestHelpPackageContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void archiveHoldsTheMembersInOrder();
    void titledPage_data();
    void titledPage();
    void linksReachExistingMembersAndAnchors();
    void contentsFileIsTheShippedTable();
    void aliasFilesMapContext100ToTheStartPage();
    void licenceAndNoteMembers_data();
    void licenceAndNoteMembers();
    void freeTdsNoteIsANestedArchive();

private:
    QString page(const QString& name);

    // Holds the bytes m_archive reads from. It is declared first so that it is destroyed last;
    // swapping the two members would free the buffer under an open archive.
    QByteArray m_package;
    ZipArchive m_archive;
};

void TestHelpPackageContent::initTestCase()
{
    QFile resource(u":/help/Hilfe.zip"_s);
    QVERIFY2(resource.open(QIODevice::ReadOnly), "the help package is not linked into the program");
    m_package = resource.readAll();
    QVERIFY(m_package.size() > 0);
    // From here on m_package must not be modified: a reallocation would leave the archive pointing
    // at freed memory.
    m_archive = openArchive(m_package);
    QVERIFY2(m_archive, "the help package is no ZIP archive that libzip can open");
}

// Gives the decoded text of a member. Invalid UTF-8 and a missing member both end as an empty
// string, so a following contains() check fails in either case.
QString TestHelpPackageContent::page(const QString& name)
{
    bool ok = false;
    const QString text = decodedUtf8(readMember(m_archive.get(), name), &ok);
    return ok ? text : QString();
}

void TestHelpPackageContent::archiveHoldsTheMembersInOrder()
{
    // One list comparison covers the count, the names and the order; an added, renamed or moved
    // member fails here.
    QCOMPARE(memberNames(m_archive.get()), kMembers);
    int commentLength = 0;
    zip_get_archive_comment(m_archive.get(), &commentLength, 0);
    QCOMPARE(commentLength, 0);

    for (const QString& name : kMembers) {
        zip_stat_t stat;
        QCOMPARE(zip_stat(m_archive.get(), name.toUtf8().constData(), 0, &stat), 0);
        QVERIFY2(stat.size > 0, qPrintable(name + u" is empty"_s));
        QVERIFY2(stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE,
                 qPrintable(name + u" is neither stored nor deflated"_s));
        QVERIFY2(stat.encryption_method == ZIP_EM_NONE, qPrintable(name + u" is encrypted"_s));
        // Reading every member shows that its data can really be unpacked. Since readMember
        // returns nothing on failure and the size was found to be above zero, a failed read cannot
        // pass as equal.
        QCOMPARE(readMember(m_archive.get(), name).size(), static_cast<qsizetype>(stat.size));
    }
}

void TestHelpPackageContent::titledPage_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : kTitledPages)
        QTest::newRow(qPrintable(name)) << name;
}

void TestHelpPackageContent::titledPage()
{
    QFETCH(QString, name);
    // The raw bytes are kept beside the decoded text because the line end check counts bytes.
    const QByteArray bytes = readMember(m_archive.get(), name);
    bool utf8 = false;
    const QString text = decodedUtf8(bytes, &utf8);

    QVERIFY2(utf8, "not valid UTF-8");
    QVERIFY2(hasOnlyCrlfLineEnds(bytes), "line ends are not CRLF throughout");
    QVERIFY(text.startsWith(u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01"_s));
    QVERIFY(text.contains(u"charset=utf-8"_s, Qt::CaseInsensitive));

    static const QRegularExpression title(u"<title>([^<]*)</title>"_s);
    // captured(1) is empty when nothing matched, so this one check catches a missing title, an
    // empty one and one of blanks.
    QVERIFY2(!title.match(text).captured(1).trimmed().isEmpty(), "no title");
    // The pattern expects rel before href inside one tag. A page that writes the attributes the
    // other way round fails although a browser would accept it.
    static const QRegularExpression stylesheet(u"<link [^>]*rel=\"stylesheet\"[^>]*href=\"main.css\""_s);
    QVERIFY2(stylesheet.match(text).hasMatch(), "main.css not linked");
    static const QRegularExpression logoHeading(u"<h1>[^\r\n]*<img src=\"logo.png\""_s);
    QVERIFY2(logoHeading.match(text).hasMatch(), "logo.png not in the heading");

    // The start page must not link to itself by name, while the other titled pages must link to
    // it; for Index.htm both sides are false. The whole target is compared, so "Index.htm#top"
    // would not count as the link home.
    const bool linksHome = linkTargets(text).contains(u"Index.htm"_s);
    QCOMPARE(linksHome, name != u"Index.htm"_s);
}

// Collects the links of every .htm member and sorts them into web links, actions of the main
// window and links inside the package; the last kind must lead to a member and, where an anchor is
// given, to that anchor.
void TestHelpPackageContent::linksReachExistingMembersAndAnchors()
{
    const QStringList members = memberNames(m_archive.get());
    QStringList actions;
    for (const QString& source : members) {
        if (!source.endsWith(u".htm"_s))
            continue;
        for (const QString& target : linkTargets(page(source))) {
            const QString where = source + u": "_s + target;
            QVERIFY2(!target.isEmpty(), qPrintable(where));
            if (target.startsWith(u"http"_s))
                continue;
            if (isMainWindowAction(target)) {
                actions.append(source + u' ' + target);
                continue;
            }
            // Splits the target at the first "#". "A.htm#x" gives member A.htm and anchor x,
            // "A.htm" gives no anchor, and "#x" gives an empty member, which means the page that
            // holds the link.
            const qsizetype hash = target.indexOf(u'#');
            const QString member = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            const QString anchorPage = member.isEmpty() ? source : member;
            QVERIFY2(members.contains(anchorPage), qPrintable(where + u" names no member"_s));
            QVERIFY2(member != u"CopyrightApache2.htm"_s, qPrintable(where + u": that page is reached only by search"_s));
            if (!anchor.isEmpty())
                QVERIFY2(page(anchorPage).contains(u"<a name=\""_s + anchor + u'"'),
                         qPrintable(where + u" names no anchor of the page"_s));
        }
    }
    // Without this a start page that lost its query link would pass, since the loop only looks at
    // links that exist.
    QVERIFY2(actions.contains(u"Index.htm spStart()"_s), qPrintable(actions.join(u", "_s)));

    const QString apache = page(u"CopyrightApache2.htm"_s);
    QVERIFY(apache.contains(u"Apache License"_s));
    // The help window's search lists a page without a title under its file name, and a test of
    // that window looks for this very name. A title here would break it.
    QVERIFY(!apache.contains(u"<title"_s, Qt::CaseInsensitive));
    QVERIFY(hasOnlyCrlfLineEnds(readMember(m_archive.get(), u"CopyrightApache2.htm"_s)));
}

void TestHelpPackageContent::contentsFileIsTheShippedTable()
{
    const QByteArray bytes = readMember(m_archive.get(), u"Quorix.hhc"_s);
    QVERIFY(hasOnlyCrlfLineEnds(bytes));

    // Level, title and page of every entry, read with the tokens the help window relies on.
    QStringList entries;
    int level = 0;
    // Holds the title read last. An entry is only recorded when its Local line follows, so Name
    // has to stand before Local in the file.
    QString name;
    static const QRegularExpression value(u"value=\"([^\"]*)\""_s);
    for (const QString& line : QString::fromUtf8(bytes).split(u"\r\n"_s)) {
        // One token is taken per line and the first match wins, so a line holding both an opening
        // and a closing tag would upset the level.
        if (line.contains(u"</UL>"_s))
            --level;
        else if (line.contains(u"<UL>"_s))
            ++level;
        else if (line.contains(u"<param name=\"Name\""_s))
            name = value.match(line).captured(1);
        else if (line.contains(u"<param name=\"Local\""_s))
            entries.append(QString::number(level) + u' ' + name + u" -> "_s + value.match(line).captured(1));
    }
    QCOMPARE(level, 0);
    const QStringList expected = {
        u"1 Inhaltsverzeichnis -> Index.htm"_s, u"1 Programm -> Allgem.htm"_s,
        u"1 Verlauf -> Verlauf.htm"_s,           u"1 INI Datei -> INIFile.htm"_s,        u"2 Starte Programm -> Ini_Run.htm"_s,
        u"2 MQTT senden -> Ini_MQTT.htm"_s,      u"2 Telegram Chat -> Ini_Telegram.htm"_s,
        u"2 Datenbank -> Ini_DB.htm"_s,          u"2 DNS-Namen nachführen -> Ini_DNS.htm"_s,
        u"1 Copyright -> Copyright.htm"_s,
    };
    QCOMPARE(entries, expected);
    // A node without a Local line adds nothing to `entries`; counting the list items as well, 10
    // for the 10 expected entries, keeps such a node from going unnoticed.
    QCOMPARE(bytes.count("<LI>"), 10);
}

// The two files form a chain: Index.h gives 100 the name IDH_Index and Alias.h gives that name the
// page Index.htm. Both names must agree or the number leads nowhere.
void TestHelpPackageContent::aliasFilesMapContext100ToTheStartPage()
{
    QCOMPARE(readMember(m_archive.get(), u"Alias.h"_s).trimmed(), QByteArray("IDH_Index=Index.htm"));
    QCOMPARE(readMember(m_archive.get(), u"Index.h"_s).trimmed(), QByteArray("#define IDH_Index 100"));
}

void TestHelpPackageContent::licenceAndNoteMembers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("phrases");
    QTest::newRow("programme licence") << u"LICENSE.md"_s << QStringList{u"MIT License"_s, u"Quorix"_s};
    QTest::newRow("LGPL 2.1") << u"COPYING_LIB.txt"_s
                              << QStringList{u"GNU LESSER GENERAL PUBLIC LICENSE"_s, u"Version 2.1"_s};
    QTest::newRow("MPL 1.1") << u"MPL-1_1.txt"_s << QStringList{u"MOZILLA PUBLIC LICENSE"_s, u"Version 1.1"_s};
    QTest::newRow("licences named on the copyright page")
        << u"Copyright.htm"_s
        << QStringList{u"MIT"_s, u"LGPL 3.0"_s, u"curl"_s, u"OpenSSL 3"_s, u"Apache License 2.0"_s,
                       u"Eclipse Public License 2.0"_s, u"libzip"_s, u"SQLite"_s, u"FreeTDS"_s,
                       u"href=\"LICENSE.md\""_s, u"href=\"COPYING_LIB.txt\""_s, u"href=\"MPL-1_1.txt\""_s};
    QTest::newRow("database page links the FreeTDS note") << u"Ini_DB.htm"_s
                                                          << QStringList{u"href=\"sybdb.zip\""_s, u"CAST($IP$ AS TEXT)"_s};
    QTest::newRow("telegram page shows its picture") << u"Ini_Telegram.htm"_s
                                                     << QStringList{u"src=\"Telegram.png\""_s, u"BotFather"_s};
    QTest::newRow("DNS page has an example of each protocol")
        << u"Ini_DNS.htm"_s
        << QStringList{u"Protocol=rfc2136"_s, u"Protocol=dyndns2"_s, u"Protocol=url"_s, u"dns-state.json"_s};
    QTest::newRow("history page gives the size of a year and the command line")
        << u"Verlauf.htm"_s << QStringList{u"80 KB"_s, u"--history"_s, u"Strg+H"_s, u"History=0"_s};
    QTest::newRow("programme page shows its picture") << u"Allgem.htm"_s << QStringList{u"src=\"Quorix.png\""_s};
}

// Each phrase must occur literally, in the same case. A missing member reads as empty text and
// fails at its first phrase.
void TestHelpPackageContent::licenceAndNoteMembers()
{
    QFETCH(QString, name);
    QFETCH(QStringList, phrases);
    const QString text = QString::fromUtf8(readMember(m_archive.get(), name));
    for (const QString& phrase : phrases)
        QVERIFY2(text.contains(phrase), qPrintable(name + u" lacks "_s + phrase));
}

void TestHelpPackageContent::freeTdsNoteIsANestedArchive()
{
    // openArchive does not copy, so `nested` must outlive `archive`; declared before it, it is
    // destroyed after it.
    const QByteArray nested = readMember(m_archive.get(), u"sybdb.zip"_s);
    const ZipArchive archive = openArchive(nested);
    QVERIFY(archive);
    QCOMPARE(memberNames(archive.get()), QStringList{u"LIESMICH.txt"_s});
    const QString note = QString::fromUtf8(readMember(archive.get(), u"LIESMICH.txt"_s));
    for (const QString& phrase : {u"tdsodbc"_s, u"libtdsodbc.so"_s, u"Windows"_s})
        QVERIFY2(note.contains(phrase), qPrintable(phrase));
}

// A core application is enough here, because no widget is created; the test runs without a
// display.
QTEST_GUILESS_MAIN(TestHelpPackageContent)
#include "tst_helppackagecontent.moc"
