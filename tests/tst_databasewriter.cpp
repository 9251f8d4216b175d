/*
 * Runs DatabaseConnection against SQLite and against local PostgreSQL, MariaDB and Firebird
 * servers, and tests the helpers that build its statements and mask its password. The servers and
 * one reader connection per engine are opened once in initTestCase and shared. Tests that write
 * call resetTable first and configure a writer of their own; stored data is read back through the
 * reader. Tests about limits and cancelling add a further session, named by kHolder, that keeps
 * row 1 changed until releaseRow. Since init turns Qt warnings into failures, the helpers take
 * care that no connection handle outlives the removal of its connection.
 */
#include "core/channels/DatabaseConnection.h"
#include "core/channels/PasswordMask.h"
#include "core/channels/SqlLiteral.h"

#include "FirebirdServer.h"
#include "MariaDbServer.h"
#include "PostgresServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kSqlite = u"sqlite-3"_s;
const QString kPostgres = u"postgresql-9"_s;
const QString kMariaDb = u"MariaDB-10"_s;
// This name and interbase have no server of their own here: server() and readerName() lead them to
// the MariaDB and the Firebird server.
const QString kMySql = u"mysql-5"_s;
const QString kFirebird = u"firebird"_s;
const QString kInterBase = u"interbase"_s;
const QString kHolder = u"holder"_s;

// Nothing listens there: the port was free a moment ago and is closed again.
quint16 closedLoopbackPort()
{
    // Port 0 lets the system choose a free port. The number is read before the probe is destroyed,
    // and its destructor then closes the port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The message of the std::runtime_error that the call throws; none when it returns.
template <typename Call>
std::optional<QString> thrownMessage(Call call)
{
    // Exceptions of other types pass through, so a call that throws something else is not mistaken
    // for one that failed as expected.
    try {
        call();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// Adds the protocol column itself and one row for each name, titled with that name. It suits tests
// whose data is the protocol alone.
void addEngineRows(const QStringList& protocols)
{
    QTest::addColumn<QString>("protocol");
    for (const QString& protocol : protocols)
        QTest::newRow(qPrintable(protocol)) << protocol;
}

// The protocols that get a reader connection in initTestCase. The list copies the constants above,
// which are initialised first because they stand earlier in the same file.
const QStringList kEngines{kSqlite, kPostgres, kMariaDb, kFirebird};

// Far below what the statements given up here would take, far above what giving them up takes.
constexpr qint64 kGuardMs = 15000;

// Capital hexadecimal digits of the UTF-8 bytes, the form that storedHex returns: "up" becomes
// 7570.
QString hexOf(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

} // namespace

// A slot with a _data twin runs once for each row of that twin. init and cleanup run around every
// such row, initTestCase and cleanupTestCase once around the whole run.
class TestDatabaseWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sqlHexLiteral_data();
    void sqlHexLiteral();
    void databaseStatement_data();
    void databaseStatement();

    void updateCountsMatchedRows_data();
    void updateCountsMatchedRows();
    void insertCountsOne_data();
    void insertCountsOne();
    void answerStoredByteExact_data();
    void answerStoredByteExact();
    void statementErrorKeepsConnectionOpen_data();
    void statementErrorKeepsConnectionOpen();
    void eachConnectIsFreshAndDisconnectRemovesIt_data();
    void eachConnectIsFreshAndDisconnectRemovesIt();

    void databaseUnreachableFailsConnect_data();
    void databaseUnreachableFailsConnect();
    void unsupportedProtocolFailsConnect_data();
    void unsupportedProtocolFailsConnect();
    void libraryLocationThatCannotLoadFailsConnect_data();
    void libraryLocationThatCannotLoadFailsConnect();
    void libraryLocationLoadedBeforeConnect_data();
    void libraryLocationLoadedBeforeConnect();

    void longStatementEndsWithinTheLimit_data();
    void longStatementEndsWithinTheLimit();
    void statementGivenUpAtTheLimit_data();
    void statementGivenUpAtTheLimit();
    void cancelEndsHeldStatementPromptly_data();
    void cancelEndsHeldStatementPromptly();
    void cancelAllEndsWhatBeginsLater_data();
    void cancelAllEndsWhatBeginsLater();
    void wrongPasswordFailsConnectMasked_data();
    void wrongPasswordFailsConnectMasked();
    void freeTdsDriverFoundWithoutLibraryLocation_data();
    void freeTdsDriverFoundWithoutLibraryLocation();
    void passwordMaskedWhereQuoted_data();
    void passwordMaskedWhereQuoted();

private:
    DbConnectionSettings settingsFor(const QString& protocol) const;
    void configure(DatabaseConnection& db, const QString& protocol) const;
    static QString readerName(const QString& protocol);
    bool openReader(const QString& protocol, QString* error);
    bool resetTable(const QString& protocol);
    std::optional<QString> storedHex(const QString& protocol, int id);
    int rowCount(const QString& protocol);
    const LocalDatabaseServer& server(const QString& protocol) const;
    bool holdRow(const QString& protocol, QString* error);
    void releaseRow();
    bool writerWaits(const QString& protocol);

    PostgresServer m_postgres;
    MariaDbServer m_mariaDb;
    FirebirdServer m_firebird;
    // Holds the SQLite file that writer, reader and holder share, and the file that poses as a
    // library. It is deleted with the test object, after cleanupTestCase has closed the readers.
    QTemporaryDir m_dir;
    // openReader adds a name before it tries to open the connection, so cleanupTestCase also
    // removes a reader whose open failed.
    QStringList m_readerNames;
};

// Both servers start once for the whole executable; every test works on a fresh table.
void TestDatabaseWriter::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    QString error;
    if (!m_postgres.start(&error))
        QFAIL(qPrintable(u"PostgreSQL test server: "_s + error));
    if (!m_mariaDb.start(&error))
        QFAIL(qPrintable(u"MariaDB test server: "_s + error));
    if (!m_firebird.start(&error))
        QFAIL(qPrintable(u"Firebird test server: "_s + error));
    // Comes after the servers, because every reader except the SQLite one opens a session on its
    // server.
    for (const QString& protocol : kEngines)
        QVERIFY2(openReader(protocol, &error), qPrintable(protocol + u": "_s + error));
}

// Any warning of Qt SQL is a fault here: an unknown connect option, or a connection removed while
// a handle to it is still alive ("connection ... is still in use").
void TestDatabaseWriter::init()
{
    // The pattern matches any text. It is set before each test because Qt Test drops it when a
    // test function ends.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestDatabaseWriter::cleanup()
{
    // Also runs when a failed check has left the test function early. A row still held then would
    // block the next resetTable and, through it, every later test on that engine.
    releaseRow();
}

void TestDatabaseWriter::cleanupTestCase()
{
    for (const QString& name : std::as_const(m_readerNames)) {
        // The handle is a temporary that is gone at the end of this statement, so removeDatabase
        // finds the connection unused. The false keeps the lookup from opening a closed
        // connection.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void TestDatabaseWriter::sqlHexLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    // Two digits for each byte: 2 gives 32, 0 gives 30, 3 gives 33 and the dot 2E, so "203."
    // begins the literal as 3230332E.
    QTest::newRow("address") << u"203.0.113.7"_s << u"x'3230332E302E3131332E37'"_s;
    QTest::newRow("two lines, CR LF") << u"203.0.113.7\r\nup"_s << u"x'3230332E302E3131332E370D0A7570'"_s;
    QTest::newRow("empty") << QString() << u"x''"_s;
    // The characters take 2, 3 and 4 bytes (C3BC, E282AC, F09F9880), so three characters make 18
    // digits. Digits taken from UTF-16 units would differ.
    QTest::newRow("multi-byte UTF-8") << u"ü€😀"_s << u"x'C3BCE282ACF09F9880'"_s;
    // Both signs become digits, 27 and 3B, so no character of the text can end the literal or the
    // statement.
    QTest::newRow("apostrophe and semicolon") << u"';"_s << u"x'273B'"_s;
}

void TestDatabaseWriter::sqlHexLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(SqlHexLiteral(text), literal);
}

// The rows pin down three spellings of the same bytes. SQLite, MariaDB, MySQL, Firebird and
// InterBase take x'7570'. PostgreSQL reads that notation as a bit string, so there the digits go
// through decode and convert_from to become text. The FreeTDS and sybase protocols take 0x7570
// without quotes.
void TestDatabaseWriter::databaseStatement_data()
{
    QTest::addColumn<QString>("statementTemplate");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("statement");

    const QString update = u"UPDATE wan SET ip=$IP$ WHERE id=1"_s;
    QTest::newRow("sqlite-3") << update << kSqlite << u"203.0.113.7"_s
                              << u"UPDATE wan SET ip=x'3230332E302E3131332E37' WHERE id=1"_s;
    for (const QString& protocol : {kMariaDb, kMySql, u"firebird"_s, u"interbase"_s})
        QTest::addRow("%s", qPrintable(protocol)) << update << protocol << u"up"_s << u"UPDATE wan SET ip=x'7570' WHERE id=1"_s;
    QTest::newRow("postgresql-9") << update << kPostgres << u"up"_s
                                  << u"UPDATE wan SET ip=convert_from(decode('7570','hex'),'UTF8') WHERE id=1"_s;
    QTest::newRow("postgresql-9, empty answer") << update << kPostgres << QString()
                                                << u"UPDATE wan SET ip=convert_from(decode('','hex'),'UTF8') WHERE id=1"_s;
    QTest::newRow("FreeTDS_MsSQL>=2005") << update << u"FreeTDS_MsSQL>=2005"_s << u"up"_s
                                         << u"UPDATE wan SET ip=0x7570 WHERE id=1"_s;
    QTest::newRow("sybase") << update << u"sybase"_s << u"up"_s << u"UPDATE wan SET ip=0x7570 WHERE id=1"_s;
    QTest::newRow("placeholder twice")
        << u"INSERT INTO wan (a, b) VALUES ($IP$, $IP$)"_s << kSqlite << u"up"_s
        << u"INSERT INTO wan (a, b) VALUES (x'7570', x'7570')"_s;
    QTest::newRow("no placeholder") << u"UPDATE wan SET seen=1"_s << kPostgres << u"up"_s << u"UPDATE wan SET seen=1"_s;
    QTest::newRow("placeholder case-sensitive") << u"UPDATE wan SET ip=$ip$"_s << kSqlite << u"up"_s
                                                << u"UPDATE wan SET ip=$ip$"_s;
    // The replacement does not look at what surrounds the placeholder. Quotes written around it
    // stay outside the literal, so a template has to name the placeholder bare to get a value.
    QTest::newRow("apostrophes stay around it") << u"UPDATE wan SET ip='$IP$'"_s << kSqlite << u"up"_s
                                                << u"UPDATE wan SET ip='x'7570''"_s;
    // The answer enters as digits, 24 49 50 24, so a placeholder inside the answer cannot be
    // replaced in turn.
    QTest::newRow("answer holding the placeholder") << u"UPDATE wan SET ip=$IP$"_s << kSqlite << u"$IP$"_s
                                                    << u"UPDATE wan SET ip=x'24495024'"_s;
}

void TestDatabaseWriter::databaseStatement()
{
    QFETCH(QString, statementTemplate);
    QFETCH(QString, protocol);
    QFETCH(QString, answer);
    QFETCH(QString, statement);
    // The leading colons pick the free function; inside the class the plain name would find the
    // test slot.
    QCOMPARE(::databaseStatement(statementTemplate, protocol, answer), statement);
}

void TestDatabaseWriter::updateCountsMatchedRows_data()
{
    // Besides kEngines this takes mysql-5 and interbase, so that both names are run against a
    // server at least once.
    addEngineRows({kSqlite, kPostgres, kMariaDb, kMySql, kFirebird, kInterBase});
}

// Rows matched, not rows whose value differs: the same answer written again still counts 1, so
// the window does not report an unchanged row as a failure.
void TestDatabaseWriter::updateCountsMatchedRows()
{
    QFETCH(QString, protocol);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    const QString hit = ::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"203.0.113.7"_s);
    // Starts as a number that no check expects, so a handler that never runs fails the comparison
    // below.
    int first = -2;
    // The first write happens inside the handler that connect calls once the connection is open.
    // The later ones use the same connection after connect has returned, so both ways are covered.
    db.connect([&] { first = db.execute(hit); });
    QCOMPARE(first, 1);
    QCOMPARE(db.execute(hit), 1);
    // resetTable inserts id 1 only, so nothing matches id 2 and the count has to be 0, without an
    // error.
    QCOMPARE(db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=2"_s, protocol, u"203.0.113.7"_s)), 0);
    QCOMPARE(storedHex(protocol, 1).value_or(u"<no row>"_s), QString::fromLatin1(QByteArray("203.0.113.7").toHex().toUpper()));
}

void TestDatabaseWriter::insertCountsOne_data()
{
    addEngineRows(kEngines);
}

void TestDatabaseWriter::insertCountsOne()
{
    QFETCH(QString, protocol);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    int rows = -2;
    db.connect([&] {
        rows = db.execute(::databaseStatement(u"INSERT INTO wan (id, ip) VALUES (2, $IP$)"_s, protocol, u"203.0.113.7"_s));
    });
    QCOMPARE(rows, 1);
    // One row from resetTable and one from the insert. The reader counts them, so the new row has
    // to be visible outside the writer's session.
    QCOMPARE(rowCount(protocol), 2);
}

void TestDatabaseWriter::answerStoredByteExact_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("answer");
    // Holds what could break a literal or change on the way: both kinds of quotes, a semicolon, LF
    // alone and CR LF, characters of two, three and four UTF-8 bytes, and the openings of SQL
    // comments.
    const QString awkward = u"203.0.113.7 it's; \"quoted\"\nsecond line\r\nthird ü€😀 -- /*"_s;
    for (const QString& protocol : kEngines) {
        QTest::addRow("%s, quotes, semicolon, LF and CR LF", qPrintable(protocol)) << protocol << awkward;
        QTest::addRow("%s, empty", qPrintable(protocol)) << protocol << QString();
    }
}

// Read back through a connection of its own, as hexadecimal digits computed by the server, so
// that no driver conversion can hide a changed byte.
void TestDatabaseWriter::answerStoredByteExact()
{
    QFETCH(QString, protocol);
    QFETCH(QString, answer);
    QVERIFY(resetTable(protocol));
    {
        // The block destroys the writer before the row is read, so the comparison sees what
        // outlasts the writer's connection.
        DatabaseConnection db;
        configure(db, protocol);
        int rows = -2;
        db.connect([&] {
            rows = db.execute(::databaseStatement(u"INSERT INTO wan (id, ip) VALUES (2, $IP$)"_s, protocol, answer));
        });
        QCOMPARE(rows, 1);
    }
    // "<no row>" is no hexadecimal text, so a missing row differs from a stored empty answer,
    // whose digits are an empty string.
    QCOMPARE(storedHex(protocol, 2).value_or(u"<no row>"_s), QString::fromLatin1(answer.toUtf8().toHex().toUpper()));
}

void TestDatabaseWriter::statementErrorKeepsConnectionOpen_data()
{
    addEngineRows(kEngines);
}

void TestDatabaseWriter::statementErrorKeepsConnectionOpen()
{
    QFETCH(QString, protocol);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    std::optional<QString> message;
    // The error is caught inside the handler, so connect itself returns normally and the
    // connection can be examined afterwards.
    db.connect([&] {
        message = thrownMessage([&] {
            // The missing condition after WHERE is a syntax error on every engine.
            db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE"_s, protocol, u"203.0.113.7"_s));
        });
    });
    QVERIFY(message.has_value());
    QVERIFY(!message->trimmed().isEmpty());
    // settingsFor gives SQLite no password, and every text contains the empty string, so the
    // search is made only when there is a password.
    QVERIFY2(db.password.isEmpty() || !message->contains(db.password), qPrintable(*message));
    QVERIFY(db.isConnected());
    // The next statement has to work on the same connection. On PostgreSQL it would be refused if
    // the error had left an aborted transaction open.
    QCOMPARE(db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s)), 1);
}

void TestDatabaseWriter::eachConnectIsFreshAndDisconnectRemovesIt_data()
{
    addEngineRows(kEngines);
}

void TestDatabaseWriter::eachConnectIsFreshAndDisconnectRemovesIt()
{
    QFETCH(QString, protocol);
    // The readers stay registered during the whole run, so the test compares with this list
    // instead of expecting an empty one.
    const QStringList before = QSqlDatabase::connectionNames();
    int afterConnectRuns = 0;
    const auto countRun = [&] { ++afterConnectRuns; };
    {
        DatabaseConnection db;
        configure(db, protocol);
        db.disconnect();  // not open: nothing
        QVERIFY(!db.isConnected());

        db.connect(countRun);
        QVERIFY(db.isConnected());
        QCOMPARE(afterConnectRuns, 1);
        const QStringList first = QSqlDatabase::connectionNames();
        QCOMPARE(first.size(), before.size() + 1);

        db.connect(countRun);  // already open: nothing, not even the handler
        QCOMPARE(afterConnectRuns, 1);
        QCOMPARE(QSqlDatabase::connectionNames(), first);

        db.disconnect();
        QVERIFY(!db.isConnected());
        QCOMPARE(QSqlDatabase::connectionNames(), before);
        // A closed connection is not opened again by execute; the caller gets an exception
        // instead.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.execute(u"UPDATE wan SET ip='x'"_s));

        db.connect(countRun);
        QCOMPARE(afterConnectRuns, 2);
        const QStringList second = QSqlDatabase::connectionNames();
        QCOMPARE(second.size(), before.size() + 1);
        QVERIFY(second != first);  // a connection of its own, not the old one reopened
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);  // the destructor closed and removed it
}

void TestDatabaseWriter::databaseUnreachableFailsConnect_data()
{
    // No server is needed for these rows, since each connect has to fail; that is why the FreeTDS
    // and sybase protocols can take part.
    addEngineRows({kSqlite, kPostgres, kMariaDb, u"FreeTDS_MsSQL>=2005"_s, u"sybase"_s, u"firebird"_s});
}

// A server that is down, or for SQLite a file in a directory that does not exist. Every change
// tries again from the start and fails again; the password never shows.
void TestDatabaseWriter::databaseUnreachableFailsConnect()
{
    QFETCH(QString, protocol);
    DatabaseConnection db;
    db.protocol = protocol;
    db.hostName = u"127.0.0.1"_s;
    // On a closed loopback port the system refuses at once, so the test does not sit through a
    // connect time-out.
    db.port = closedLoopbackPort();
    // SQLite creates a missing file when it opens a database, but not a missing directory. The
    // path therefore leads through one that does not exist.
    db.database = protocol == kSqlite ? m_dir.filePath(u"missing/wan.db"_s) : u"quorix"_s;
    db.user = u"quorix"_s;
    db.password = u"Down-secret-5521"_s;
    const QStringList before = QSqlDatabase::connectionNames();
    bool afterConnectRan = false;
    // The second pass shows that a failed connect leaves nothing behind that changes the next
    // attempt on the same object.
    for (int change = 0; change < 2; ++change) {
        const std::optional<QString> message = thrownMessage([&] { db.connect([&] { afterConnectRan = true; }); });
        QVERIFY(message.has_value());
        QVERIFY(!message->trimmed().isEmpty());
        QVERIFY2(!message->contains(db.password), qPrintable(*message));
        QVERIFY(!db.isConnected());
    }
    QVERIFY(!afterConnectRan);
    // A failed connect must also take its entry out of Qt's list of connections, or each change
    // would add another one while the server is down.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestDatabaseWriter::unsupportedProtocolFailsConnect_data()
{
    // The last two are beginnings of the names sqlite-3 and postgresql-9, which are accepted; a
    // beginning alone must not be enough.
    addEngineRows({u"ado"_s, u"asa"_s, u"oracle"_s, u"sqlite"_s, u"postgres"_s});
}

// An unlisted name reaches the connection with no other settings (start-up reads none of them).
void TestDatabaseWriter::unsupportedProtocolFailsConnect()
{
    QFETCH(QString, protocol);
    DatabaseConnection db;
    db.protocol = protocol;
    bool afterConnectRan = false;
    const std::optional<QString> message = thrownMessage([&] { db.connect([&] { afterConnectRan = true; }); });
    QCOMPARE(message.value_or(u"<nothing thrown>"_s), u"Protocol \""_s + protocol + u"\" is not supported on this system"_s);
    QVERIFY(!afterConnectRan);
    QVERIFY(!db.isConnected());
}

// The expected words come from the system's dynamic loader or, for the ODBC protocol, from the
// driver manager. They show that the given library was really tried and that the reason reaches
// the caller.
void TestDatabaseWriter::libraryLocationThatCannotLoadFailsConnect_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("loaderText");
    QTest::newRow("sqlite-3, missing file") << kSqlite << u"/nonexistent/libsqlite3.so.0"_s
                                            << u"cannot open shared object file"_s;
    QTest::newRow("MariaDB-10, missing file") << kMariaDb << u"/nonexistent/libmariadb.so.3"_s
                                              << u"cannot open shared object file"_s;
    QTest::newRow("postgresql-9, not a library") << kPostgres << u"not-a-library.so"_s << u"invalid ELF header"_s;
    // For the ODBC protocols the library is the driver that the ODBC driver manager loads.
    QTest::newRow("FreeTDS_MsSQL>=2005, missing driver") << u"FreeTDS_MsSQL>=2005"_s << u"/nonexistent/libtdsodbc.so"_s
                                                         << u"Can't open lib"_s;
}

void TestDatabaseWriter::libraryLocationThatCannotLoadFailsConnect()
{
    QFETCH(QString, protocol);
    QFETCH(QString, library);
    QFETCH(QString, loaderText);
    // A relative name stands for a file made here: 256 letters x, which the loader can open but
    // not accept as a library. The full path replaces the name, because the message has to contain
    // the path that was tried.
    if (!library.startsWith(u'/')) {
        library = m_dir.filePath(library);
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(256, 'x')) == 256);
    }
    DatabaseConnection db;
    configure(db, protocol);
    // configure leaves the host empty for SQLite alone. The FreeTDS protocol gets the address of
    // the MariaDB server from server(), which does no harm because its driver cannot be loaded.
    if (db.hostName.isEmpty())
        db.hostName = u"127.0.0.1"_s;
    db.libraryLocation = library;
    bool afterConnectRan = false;
    const std::optional<QString> message = thrownMessage([&] { db.connect([&] { afterConnectRan = true; }); });
    QVERIFY(message.has_value());
    QVERIFY2(message->contains(library), qPrintable(*message));
    QVERIFY2(message->contains(loaderText), qPrintable(*message));
    QVERIFY(!afterConnectRan);
    QVERIFY(!db.isConnected());
}

void TestDatabaseWriter::libraryLocationLoadedBeforeConnect_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("library");
    // The names carry no directory, so the loader looks for them in its usual places.
    QTest::newRow("postgresql-9, libpq") << kPostgres << u"libpq.so.5"_s;
    QTest::newRow("MariaDB-10, libmariadb") << kMariaDb << u"libmariadb.so.3"_s;
    QTest::newRow("firebird, libfbclient") << kFirebird << u"libfbclient.so.2"_s;
}

void TestDatabaseWriter::libraryLocationLoadedBeforeConnect()
{
    QFETCH(QString, protocol);
    QFETCH(QString, library);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    db.libraryLocation = library;
    int rows = -2;
    db.connect([&] { rows = db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s)); });
    QCOMPARE(rows, 1);
}

// Each statement sleeps 60 s against a limit of 2 s. The expected words are the engine's own; the
// writer's text for a statement that it gives up itself would not contain them.
void TestDatabaseWriter::longStatementEndsWithinTheLimit_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("engineMessage");
    QTest::newRow("postgresql-9") << kPostgres << u"UPDATE wan SET ip = (SELECT 'x' FROM pg_sleep(60)) WHERE id = 1"_s
                                  << u"canceling statement due to statement timeout"_s;
    QTest::newRow("MariaDB-10") << kMariaDb << u"UPDATE wan SET ip = SLEEP(60) WHERE id = 1"_s
                                << u"max_statement_time exceeded"_s;
}

// A statement that runs long without waiting for anyone is ended by the engine, with its message;
// the connection stays usable until the next cycle closes it.
void TestDatabaseWriter::longStatementEndsWithinTheLimit()
{
    QFETCH(QString, protocol);
    QFETCH(QString, statement);
    QFETCH(QString, engineMessage);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    db.timeLimit = 2s;
    std::optional<QString> message;
    QElapsedTimer elapsed;
    // The clock starts inside the handler, so the time needed to open the connection does not
    // count.
    db.connect([&] {
        elapsed.start();
        message = thrownMessage([&] { db.execute(statement); });
    });
    QVERIFY2(elapsed.elapsed() < 30000, qPrintable(QString::number(elapsed.elapsed())));  // far below the sleep
    QVERIFY2(message.value_or(QString()).contains(engineMessage), qPrintable(message.value_or(u"<nothing thrown>"_s)));
    // Only an engine that ended the statement itself leaves the connection open. In
    // statementGivenUpAtTheLimit, where the writer does it, a new connect is needed.
    QCOMPARE(db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s)), 1);
}

void TestDatabaseWriter::statementGivenUpAtTheLimit_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("rowHeld");
    QTest::addColumn<QStringList>("sessionSetup");
    QTest::addColumn<QString>("statement");
    // The recursion counts to 10000000000 without waiting for a lock, so a limit on lock waits
    // could not end it and no row has to be held.
    QTest::newRow("sqlite-3, a query that runs for minutes")
        << kSqlite << false << QStringList()
        << u"UPDATE wan SET ip = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000000)"
           " SELECT count(*) FROM n) WHERE id = 1"_s;
    QTest::newRow("firebird, row held by another transaction")
        << kFirebird << true << QStringList() << ::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, kFirebird, u"x"_s);
    // Engines with limits of their own end the statement before the writer does, unless the
    // session switches them off.
    QTest::newRow("postgresql-9, server limits switched off")
        << kPostgres << true << QStringList{u"SET statement_timeout = 0"_s, u"SET lock_timeout = 0"_s}
        << u"UPDATE wan SET ip = 'x' WHERE id = 1"_s;
    QTest::newRow("MariaDB-10, server limit switched off")
        << kMariaDb << false << QStringList{u"SET SESSION max_statement_time = 0"_s} << u"SELECT SLEEP(60)"_s;
}

// The engine's cancel call ends the statement from outside when the limit runs out; the writer
// says so, drops the connection, and the next connect writes once nobody holds the row.
void TestDatabaseWriter::statementGivenUpAtTheLimit()
{
    QFETCH(QString, protocol);
    QFETCH(bool, rowHeld);
    QFETCH(QStringList, sessionSetup);
    QFETCH(QString, statement);
    QVERIFY(resetTable(protocol));
    QString error;
    // Comes after resetTable, which has to drop and create the table while nobody holds it, and
    // before the writer starts its statement.
    if (rowHeld)
        QVERIFY2(holdRow(protocol, &error), qPrintable(error));
    DatabaseConnection db;
    configure(db, protocol);
    db.timeLimit = 2s;
    std::optional<QString> message;
    QElapsedTimer elapsed;
    db.connect([&] {
        // The setup statements run on the writer's own connection, because SET changes the limits
        // of the session that issues it. A reader could not switch them off for the writer.
        for (const QString& setup : std::as_const(sessionSetup))
            db.execute(setup);
        elapsed.start();
        message = thrownMessage([&] { db.execute(statement); });
    });
    QVERIFY2(elapsed.elapsed() < kGuardMs, qPrintable(QString::number(elapsed.elapsed())));
    // The 2 s in the text is the timeLimit set above, so a changed limit needs a changed text
    // here.
    QCOMPARE(message.value_or(u"<nothing thrown>"_s), u"The statement did not end within 2 s and was given up"_s);
    QVERIFY(!db.isConnected());

    // Without this the second write would wait for the same row and run into the limit again on
    // the engines where it is held.
    releaseRow();
    int rows = -2;
    db.connect([&] { rows = db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s)); });
    QCOMPARE(rows, 1);
    QCOMPARE(storedHex(protocol, 1).value_or(u"<no row>"_s), hexOf(u"up"_s));
}

void TestDatabaseWriter::cancelEndsHeldStatementPromptly_data()
{
    addEngineRows(kEngines);
}

// The statement waits for a row (SQLite: the file) that another transaction holds, far within
// its limit; cancel() from another thread ends it at once. Cancels while nothing runs change
// nothing.
void TestDatabaseWriter::cancelEndsHeldStatementPromptly()
{
    QFETCH(QString, protocol);
    QVERIFY(resetTable(protocol));
    QString error;
    QVERIFY2(holdRow(protocol, &error), qPrintable(error));
    DatabaseConnection db;
    configure(db, protocol);
    db.cancel();  // nothing open

    // The writer's connection belongs to the thread that opens it, so the writer runs in one.
    std::atomic<bool> writing = false;
    // This thread reads both flags while the writer is still running, hence atomic. The plain
    // variables message and connectedAfterwards are read only after join().
    std::atomic<bool> finished = false;
    std::optional<QString> message;
    // Starts as the opposite of what is expected, so a writer that never gets as far as setting it
    // fails the check.
    bool connectedAfterwards = true;
    QElapsedTimer sinceCancel;
    std::thread writer([&] {
        db.connect([&] {
            writing = true;
            message = thrownMessage([&] {
                db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"x"_s));
            });
        });
        connectedAfterwards = db.isConnected();
        // Closes the connection in the thread that opened it, whatever state the statement left.
        // The connect further down then starts afresh in the main thread.
        db.disconnect();
        finished = true;
    });
    // Destroying a std::thread that is still joinable ends the program, so a failed check that
    // returns early must cancel and join first. The guard is declared after the thread and the
    // variables it uses, and therefore runs before any of them is destroyed. On the normal path
    // the thread is already joined and only the cancel remains.
    const auto endWriter = qScopeGuard([&] {  // also when a check below fails
        db.cancel();
        if (writer.joinable())
            writer.join();
    });
    // The flag only tells that the handler was entered. writerWaits asks the engine whether the
    // statement has arrived; a cancel sent between the two would find nothing to end.
    QTRY_VERIFY_WITH_TIMEOUT(writing && writerWaits(protocol), int(kGuardMs));
    sinceCancel.start();
    db.cancel();
    // A cancel before the statement has begun finds nothing to end. SQLite lets no other session
    // see that the writer waits, so there the cancel comes again until the writer is done.
    while (protocol == kSqlite && !finished && sinceCancel.elapsed() < kGuardMs) {
        QThread::msleep(20);
        db.cancel();
    }
    writer.join();
    // Measured from the first cancel. The row is still held at this point, so the statement cannot
    // have ended because the holder let go.
    QVERIFY2(sinceCancel.elapsed() < 5000, qPrintable(QString::number(sinceCancel.elapsed())));
    QCOMPARE(message.value_or(u"<nothing thrown>"_s), u"The statement was cancelled"_s);
    QVERIFY(!connectedAfterwards);

    releaseRow();
    int rows = -2;
    db.connect([&] {
        // Such a cancel must not linger and hit the statement that follows. That is the difference
        // from cancelAll.
        db.cancel();  // open, but no statement runs
        rows = db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s));
    });
    QCOMPARE(rows, 1);
    QCOMPARE(storedHex(protocol, 1).value_or(u"<no row>"_s), hexOf(u"up"_s));
}

void TestDatabaseWriter::cancelAllEndsWhatBeginsLater_data()
{
    addEngineRows(kEngines);
}

// The program's end comes between two steps: the statement that begins next, and any connect
// after it, end at once without reaching the server.
void TestDatabaseWriter::cancelAllEndsWhatBeginsLater()
{
    QFETCH(QString, protocol);
    QVERIFY(resetTable(protocol));
    DatabaseConnection db;
    configure(db, protocol);
    std::optional<QString> message;
    db.connect([&] {
        // Lasts beyond the moment, unlike cancel(): it ends the statement begun after it and also
        // refuses the later connect on the same object.
        db.cancelAll();  // open, no statement runs yet
        message = thrownMessage([&] {
            db.execute(::databaseStatement(u"UPDATE wan SET ip=$IP$ WHERE id=1"_s, protocol, u"up"_s));
        });
    });
    QCOMPARE(message.value_or(u"<nothing thrown>"_s), u"The statement was cancelled"_s);
    QVERIFY(!db.isConnected());
    // Still the value that resetTable inserted, so the cancelled update changed nothing.
    QCOMPARE(storedHex(protocol, 1).value_or(u"<no row>"_s), hexOf(u"old"_s));

    bool afterConnectRan = false;
    QElapsedTimer connecting;
    connecting.start();
    message = thrownMessage([&] { db.connect([&] { afterConnectRan = true; }); });
    QVERIFY2(connecting.elapsed() < 1000, qPrintable(QString::number(connecting.elapsed())));
    // The server is running and the settings are right, so the refusal comes from the object
    // itself. Its text differs from the one for a cancelled statement.
    QCOMPARE(message.value_or(u"<nothing thrown>"_s), u"Opening the database connection was cancelled"_s);
    QVERIFY(!afterConnectRan);
    QVERIFY(!db.isConnected());
}

void TestDatabaseWriter::wrongPasswordFailsConnectMasked_data()
{
    // SQLite is left out because its connection has no password.
    addEngineRows({kPostgres, kMariaDb, kFirebird});
}

// A password that is also a word of every engine's refusal: it is masked there as well.
void TestDatabaseWriter::wrongPasswordFailsConnectMasked()
{
    QFETCH(QString, protocol);
    DatabaseConnection db;
    configure(db, protocol);
    // Set after configure, which would otherwise put the server's real password back.
    db.password = u"password"_s;
    bool afterConnectRan = false;
    const QString message = thrownMessage([&] { db.connect([&] { afterConnectRan = true; }); }).value_or(u"<nothing thrown>"_s);
    // Both halves are needed. The asterisks prove that the message did contain the word and that
    // it was replaced; the second condition proves that no copy is left.
    QVERIFY2(message.contains(u"***"_s) && !message.contains(db.password), qPrintable(message));
    QVERIFY(!afterConnectRan);
    QVERIFY(!db.isConnected());
}

void TestDatabaseWriter::freeTdsDriverFoundWithoutLibraryLocation_data()
{
    addEngineRows({u"FreeTDS_MsSQL>=2005"_s, u"sybase"_s});
}

// No SQL Server here: a refused connect still shows that the FreeTDS driver of this architecture
// was loaded and answered, and that its message keeps the words that hold the password's text.
void TestDatabaseWriter::freeTdsDriverFoundWithoutLibraryLocation()
{
    QFETCH(QString, protocol);
    DatabaseConnection db;
    db.protocol = protocol;
    db.hostName = u"127.0.0.1"_s;
    db.port = closedLoopbackPort();
    db.database = u"quorix"_s;
    db.user = u"quorix"_s;
    db.password = u"on"_s;
    // The handler is empty because no connect succeeds here.
    const QString message = thrownMessage([&] { db.connect({}); }).value_or(u"<nothing thrown>"_s);
    // The password "on" is also part of "connect". A plain replacement would turn that word into
    // "c***nect", and the second search would fail.
    QVERIFY2(message.contains(u"[FreeTDS]"_s) && message.contains(u"Unable to connect"_s), qPrintable(message));
}

// The rows describe when a password counts as quoted: it has to stand as a token of its own. A
// letter or digit directly beside a letter or digit at its edge means that it is part of a longer
// word, which stays as it is.
void TestDatabaseWriter::passwordMaskedWhereQuoted_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("masked");
    QTest::newRow("inside words") << u"Connection to the server could not be done"_s << u"on"_s
                                  << u"Connection to the server could not be done"_s;
    QTest::newRow("between apostrophes") << u"password 'on' rejected"_s << u"on"_s << u"password '***' rejected"_s;
    // The equals sign and the semicolon delimit the value, so s3cret goes while the rest of the
    // connection string stays readable.
    QTest::newRow("as a connection value") << u"PWD=s3cret;UID=quorix"_s << u"s3cret"_s << u"PWD=***;UID=quorix"_s;
    QTest::newRow("whole message, and twice") << u"on on"_s << u"on"_s << u"*** ***"_s;
    QTest::newRow("word and token in one message") << u"Connection: on"_s << u"on"_s << u"Connection: ***"_s;
    QTest::newRow("prefix of a longer token") << u"user secret123"_s << u"secret"_s << u"user secret123"_s;
    // The ü counts as a letter although it lies outside ASCII, so the password is the end of a
    // longer word here.
    QTest::newRow("next to a non-ASCII letter") << u"übersecret"_s << u"secret"_s << u"übersecret"_s;
    QTest::newRow("signs at its ends delimit it") << u"key=-x!;"_s << u"-x!"_s << u"key=***;"_s;
    // In a-xb the x runs on into the b, so that part stays. The second -x is followed by the end
    // of the text and is masked.
    QTest::newRow("sign at one end, word at the other") << u"a-xb -x"_s << u"-x"_s << u"a-xb ***"_s;
    QTest::newRow("letter case counts") << u"password ON"_s << u"on"_s << u"password ON"_s;
    // An empty password would match at every position, so the message has to come back unchanged.
    QTest::newRow("no password") << u"Connection refused"_s << QString() << u"Connection refused"_s;
}

void TestDatabaseWriter::passwordMaskedWhereQuoted()
{
    QFETCH(QString, message);
    QFETCH(QString, password);
    QFETCH(QString, masked);
    QCOMPARE(maskPassword(message, password), masked);
}

// SQLite needs only the path of its file, the same one that the reader opens. Every other protocol
// gets the address and login of the server that server() picks for it.
DbConnectionSettings TestDatabaseWriter::settingsFor(const QString& protocol) const
{
    DbConnectionSettings settings;
    settings.protocol = protocol;
    if (protocol == kSqlite) {
        settings.database = m_dir.filePath(u"wan.db"_s);
    } else {
        const LocalDatabaseServer& peer = server(protocol);
        settings.hostName = u"127.0.0.1"_s;
        settings.port = peer.port();
        settings.database = peer.database();
        settings.user = peer.user();
        settings.password = peer.password();
    }
    return settings;
}

void TestDatabaseWriter::configure(DatabaseConnection& db, const QString& protocol) const
{
    // Assigns only the settings part of the connection, but replaces that part as a whole. Tests
    // that need another password or library therefore set it after this call.
    static_cast<DbConnectionSettings&>(db) = settingsFor(protocol);
}

QString TestDatabaseWriter::readerName(const QString& protocol)
{
    // mysql-5 shares the reader of MariaDB-10, and interbase that of firebird. Each other name
    // maps to itself, so resetTable and the reading helpers work only for protocols whose reader
    // initTestCase has opened.
    if (protocol == kMySql)
        return u"reader-"_s + kMariaDb;
    return u"reader-"_s + (protocol == kInterBase ? kFirebird : protocol);
}

// The test's own connection: sets up the table and reads back what the writer stored.
bool TestDatabaseWriter::openReader(const QString& protocol, QString* error)
{
    m_readerNames << readerName(protocol);
    if (protocol != kSqlite)
        return server(protocol).openSession(readerName(protocol), error);
    // addDatabase registers the connection under its name, so it stays open when this handle goes.
    // The other helpers fetch it again by that name.
    QSqlDatabase reader = QSqlDatabase::addDatabase(u"QSQLITE"_s, readerName(protocol));
    reader.setDatabaseName(settingsFor(protocol).database);
    if (!reader.open()) {
        *error = reader.lastError().text();
        return false;
    }
    return true;
}

bool TestDatabaseWriter::resetTable(const QString& protocol)
{
    // The reader has been open since initTestCase; false means that the lookup does not open it
    // anew. Firebird keeps unquoted names in capitals, which is why its statement looks for WAN
    // while the table is created as wan.
    QSqlQuery query(QSqlDatabase::database(readerName(protocol), false));
    // Firebird has neither DROP TABLE IF EXISTS nor a text type.
    const QStringList statements =
        readerName(protocol) == readerName(kFirebird)
            ? QStringList{u"EXECUTE BLOCK AS BEGIN IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'WAN'))"
                          " THEN EXECUTE STATEMENT 'DROP TABLE wan'; END"_s,
                          u"CREATE TABLE wan (id integer PRIMARY KEY, ip varchar(1000))"_s}
            : QStringList{u"DROP TABLE IF EXISTS wan"_s, u"CREATE TABLE wan (id integer PRIMARY KEY, ip text)"_s};
    // Afterwards id 1 with the text 'old' is the only row. The tests build on this: an update of
    // id 1 counts one row, id 2 is free for an insert, and an update that never ran leaves 6F6C64.
    for (const QString& statement : statements + QStringList{u"INSERT INTO wan (id, ip) VALUES (1, 'old')"_s}) {
        if (!query.exec(statement)) {
            // An info message is not caught by the pattern set in init; the test fails through the
            // returned false.
            qInfo("%s", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

std::optional<QString> TestDatabaseWriter::storedHex(const QString& protocol, int id)
{
    // encode writes small letters, hence upper(). hex() gives capitals already, so the results of
    // all engines compare with the same expected text.
    const QString bytes = protocol == kPostgres ? u"upper(encode(convert_to(ip, 'UTF8'), 'hex'))"_s : u"hex(ip)"_s;
    // For Firebird the block below takes the place of this query. It splits each byte into two
    // halves and uses them as positions in the digit string, plus 1 because SUBSTRING counts from
    // 1. The character 7 is byte 55: shifted by 4 it gives 3, masked with 15 it gives 7, so
    // positions 4 and 8 yield "37". Two digits per byte make 8000 characters for 4000 bytes.
    QString select = u"SELECT "_s + bytes + u" FROM wan WHERE id = "_s + QString::number(id);
    // Firebird 3 has no hex function: the server spells the bytes out one by one.
    if (readerName(protocol) == readerName(kFirebird))
        select = u"EXECUTE BLOCK RETURNS (h varchar(8000)) AS"
                 " DECLARE b varchar(4000) CHARACTER SET OCTETS; DECLARE i integer = 1; DECLARE v integer;"
                 " BEGIN"
                 "  h = '';"
                 "  SELECT CAST(ip AS varchar(4000) CHARACTER SET OCTETS) FROM wan WHERE id = %1 INTO :b;"
                 "  IF (ROW_COUNT = 0) THEN EXIT;"
                 "  WHILE (i <= OCTET_LENGTH(b)) DO BEGIN"
                 "   v = ASCII_VAL(SUBSTRING(b FROM i FOR 1));"
                 "   h = h || SUBSTRING('0123456789ABCDEF' FROM BIN_SHR(v, 4) + 1 FOR 1)"
                 "        || SUBSTRING('0123456789ABCDEF' FROM BIN_AND(v, 15) + 1 FOR 1);"
                 "   i = i + 1;"
                 "  END"
                 "  SUSPEND;"
                 " END"_s.arg(id);
    QSqlQuery query(QSqlDatabase::database(readerName(protocol), false));
    // A failed query and a missing row both give no value. The Firebird block leaves by EXIT
    // before SUSPEND when the row is missing, so it too returns no record.
    if (!query.exec(select) || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

int TestDatabaseWriter::rowCount(const QString& protocol)
{
    // Returns -1 when the query fails, a number that count(*) cannot give, so a failure never
    // looks like an empty table.
    QSqlQuery query(QSqlDatabase::database(readerName(protocol), false));
    if (!query.exec(u"SELECT count(*) FROM wan"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

const LocalDatabaseServer& TestDatabaseWriter::server(const QString& protocol) const
{
    // Names without a branch fall through to MariaDB: MariaDB-10, mysql-5 and also the FreeTDS
    // protocol of the library test. Callers deal with SQLite before they come here, as it has no
    // server.
    if (protocol == kPostgres)
        return m_postgres;
    if (protocol == kFirebird || protocol == kInterBase)
        return m_firebird;
    return m_mariaDb;
}

// Another session changes row 1 in a transaction that it keeps open until releaseRow().
bool TestDatabaseWriter::holdRow(const QString& protocol, QString* error)
{
    if (protocol == kSqlite) {
        QSqlDatabase holder = QSqlDatabase::addDatabase(u"QSQLITE"_s, kHolder);
        holder.setDatabaseName(settingsFor(protocol).database);
        if (!holder.open()) {
            *error = holder.lastError().text();
            return false;
        }
    } else if (!server(protocol).openSession(kHolder, error)) {
        return false;
    }
    // Fetched by name, because the SQLite handle above is already out of scope and openSession
    // returns only whether it succeeded.
    QSqlDatabase holder = QSqlDatabase::database(kHolder, false);
    QSqlQuery query(holder);
    // The lock comes from the UPDATE, not from the start of the transaction. On SQLite it covers
    // writing to the whole file, elsewhere the row. If either step fails, the registered
    // connection stays until cleanup removes it.
    if (!holder.transaction() || !query.exec(u"UPDATE wan SET ip = 'held' WHERE id = 1"_s)) {
        *error = holder.lastError().text() + query.lastError().text();
        return false;
    }
    return true;
}

void TestDatabaseWriter::releaseRow()
{
    // Makes the call repeatable: tests release the row themselves and cleanup does so again, and
    // tests without a holder pass through here as well.
    if (!QSqlDatabase::contains(kHolder))
        return;
    {
        // The handle has to be gone before removeDatabase, which would otherwise warn that the
        // connection is still in use. The rollback gives row 1 back the value it had before
        // holdRow.
        QSqlDatabase holder = QSqlDatabase::database(kHolder, false);
        holder.rollback();
        holder.close();
    }
    QSqlDatabase::removeDatabase(kHolder);
}

// Whether a session other than the reader's waits for a lock, as far as the engine shows it.
bool TestDatabaseWriter::writerWaits(const QString& protocol)
{
    QString waiting;
    // SQLite has no view of waiting sessions, so the answer is yes at once and the caller repeats
    // its cancel instead.
    if (protocol == kSqlite)
        return true;
    if (protocol == kPostgres)
        waiting = u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"_s;
    else if (protocol == kMariaDb)  // without the PROCESS privilege, the user's own sessions
        waiting = u"SELECT count(*) FROM information_schema.processlist WHERE info LIKE 'UPDATE wan %'"_s;
    else
        waiting = u"SELECT count(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"_s;
    // The reader must not count itself. On PostgreSQL it waits for no lock, on MariaDB its SELECT
    // does not match the pattern that begins with UPDATE, and on Firebird its own connection is
    // excluded. A failed query counts as not waiting, so the caller simply asks again.
    QSqlQuery query(QSqlDatabase::database(readerName(protocol), false));
    return query.exec(waiting) && query.next() && query.value(0).toInt() > 0;
}

// Starts a QCoreApplication, which Qt SQL needs for loading its driver plugins, but no graphical
// interface.
QTEST_GUILESS_MAIN(TestDatabaseWriter)
#include "tst_databasewriter.moc"
