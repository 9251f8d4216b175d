/*
 * Checks how settings text and start conditions become values, by comparing each reading function
 * with a table of inputs, defaults and limits included. Most tests load a few lines straight into
 * an IniFile and ask one function for its answer; others pass plain values. mqttTlsFilesAtStart
 * goes the whole way through readConfiguration with real files, and mqttClientIdOfAStart looks at
 * a real folder through runPlaces. Two tests change environment variables, which the whole process
 * shares, and deal with them before comparing, because a failed comparison leaves the test at
 * once.
 */
#include "core/settings/Configuration.h"
#include "core/settings/IniFile.h"
#include "core/settings/RunPlaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each _data slot fills the table for the slot of the same name, which then runs once per row and
// fetches the columns by name. A column's type must match between addColumn and QFETCH.
class TestConfiguration : public QObject {
    Q_OBJECT

private slots:
    void iniPath_data();
    void iniPath();
    void interval_data();
    void interval();
    void urls();
    void ipVersion_data();
    void ipVersion();
    void confirmation_data();
    void confirmation();
    void mqttSwitch_data();
    void mqttSwitch();
    void statement_data();
    void statement();
    void dbReportLine_data();
    void dbReportLine();
    void quotedPlaceholders_data();
    void quotedPlaceholders();
    void mqttRetainAndDiscovery_data();
    void mqttRetainAndDiscovery();
    void mqttTlsAndVersion_data();
    void mqttTlsAndVersion();
    void mqttTlsFilesAtStart_data();
    void mqttTlsFilesAtStart();
    void mqttClientIdOfAStart_data();
    void mqttClientIdOfAStart();
    void userDirectories_data();
    void userDirectories();
};

void TestConfiguration::iniPath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("ini");

    QTest::newRow("no extension") << u"/opt/quorix/quorix"_s << u"/opt/quorix/quorix.ini"_s;
    QTest::newRow("extension replaced") << u"/opt/q/quorix.bin"_s << u"/opt/q/quorix.ini"_s;
    QTest::newRow("only the last extension") << u"/opt/q/quorix.v1.bin"_s << u"/opt/q/quorix.v1.ini"_s;
    // Only the file name may be searched for a dot. Cutting the whole path at its last dot would
    // turn this into /opt/q.ini.
    QTest::newRow("dot in a folder name") << u"/opt/q.d/quorix"_s << u"/opt/q.d/quorix.ini"_s;
}

void TestConfiguration::iniPath()
{
    QFETCH(QString, executable);
    QFETCH(QString, ini);
    // Pure text work: none of these paths has to exist.
    QCOMPARE(iniPathForExecutable(executable), ini);
}

void TestConfiguration::interval_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("seconds");

    // Numbers outside 10 to 3600 move to the nearer limit: 5 and -30 become 10, 99999 becomes
    // 3600.
    QTest::newRow("below the range") << QByteArray("[Prog]\nIntervall=5\n") << 10;
    QTest::newRow("above the range") << QByteArray("[Prog]\nIntervall=99999\n") << 3600;
    QTest::newRow("in range") << QByteArray("[Prog]\nIntervall=120\n") << 120;
    // Text that is no number gives the default of 60, not the lower limit. Read as 0 and then
    // limited, it would come out as 10.
    QTest::newRow("no integer") << QByteArray("[Prog]\nIntervall=abc\n") << 60;
    QTest::newRow("no key") << QByteArray("[Link]\nURL=x\n") << 60;
    QTest::newRow("negative") << QByteArray("[Prog]\nIntervall=-30\n") << 10;
}

void TestConfiguration::interval()
{
    QFETCH(QByteArray, text);
    QFETCH(int, seconds);
    IniFile ini;
    // Loading from memory lets each row state its whole INI text without a file on disk.
    ini.loadFromData(text);
    QCOMPARE(queryIntervalSeconds(ini), seconds);
}

void TestConfiguration::urls()
{
    IniFile ini;
    // [Link] has five keys here. B drops out because it is empty and ipversion because it is a
    // setting and no URL, which leaves three entries. The line behind the semicolon is a comment,
    // and [Other] is not read.
    ini.loadFromData("[Link]\nA=first\nB=\nipversion=6\nC=third\nA=again\n; D=comment\n[Other]\nE=no\n");
    // A second key of the same name gives the first one's value.
    QCOMPARE(configuredUrls(ini), (QStringList{u"first"_s, u"third"_s, u"first"_s}));
}

void TestConfiguration::ipVersion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("version");

    // Only the value 6 selects IPv6; a missing, empty or different value gives 4.
    QTest::newRow("no key") << QByteArray("[Link]\nURL=x\n") << 4;
    QTest::newRow("4") << QByteArray("[Link]\nIPVersion=4\n") << 4;
    QTest::newRow("6") << QByteArray("[Link]\nIPVersion=6\n") << 6;
    // Section and key names match in either case, and the quotes around a value are removed before
    // it is compared.
    QTest::newRow("6, key in lower case, quoted") << QByteArray("[link]\nipversion=\"6\"\n") << 6;
    QTest::newRow("5") << QByteArray("[Link]\nIPVersion=5\n") << 4;
    QTest::newRow("x") << QByteArray("[Link]\nIPVersion=x\n") << 4;
    QTest::newRow("empty") << QByteArray("[Link]\nIPVersion=\n") << 4;
    QTest::newRow("in another section") << QByteArray("[Prog]\nIPVersion=6\n") << 4;
}

void TestConfiguration::ipVersion()
{
    QFETCH(QByteArray, text);
    QFETCH(int, version);
    IniFile ini;
    ini.loadFromData(text);
    QCOMPARE(watchedIpVersion(ini), version);
}

void TestConfiguration::mqttSwitch_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("on");

    // The channel is on only when all three items are usable: a host, a topic and a port from 1 to
    // 65535.
    QTest::newRow("complete") << u"broker.local"_s << 1883 << u"wan/ip"_s << true;
    QTest::newRow("port 1") << u"b"_s << 1 << u"t"_s << true;
    QTest::newRow("port 65535") << u"b"_s << 65535 << u"t"_s << true;
    QTest::newRow("port missing") << u"b"_s << 0 << u"t"_s << false;
    // The port is passed as an int, so 65536 arrives whole and can be refused; in 16 bits it would
    // have wrapped to 0.
    QTest::newRow("port 65536") << u"b"_s << 65536 << u"t"_s << false;
    QTest::newRow("no host") << QString() << 1883 << u"t"_s << false;
    QTest::newRow("no topic") << u"b"_s << 1883 << QString() << false;
}

void TestConfiguration::mqttSwitch()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, topic);
    QFETCH(bool, on);
    QCOMPARE(isMqttChannelOn(host, port, topic), on);
}

void TestConfiguration::statement_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("accepted");

    // A statement must begin with INSERT or UPDATE, in upper or lower case, followed by a blank.
    QTest::newRow("update lower case") << u"update wan set ip=$IP$"_s << true;
    QTest::newRow("INSERT") << u"INSERT INTO wan VALUES($IP$)"_s << true;
    QTest::newRow("UPDATE alone") << u"UPDATE"_s << false;
    // Only a real blank counts behind the keyword; a tab does not, although SQL itself would take
    // it.
    QTest::newRow("UPDATE and a tab") << u"UPDATE\twan"_s << false;
    QTest::newRow("REPLACE") << u"REPLACE INTO wan VALUES($IP$)"_s << false;
    QTest::newRow("DELETE") << u"DELETE FROM wan"_s << false;
    QTest::newRow("dotless i is no I") << u"\u0131nsert into wan"_s << false;
}

void TestConfiguration::statement()
{
    QFETCH(QString, statement);
    QFETCH(bool, accepted);
    QCOMPARE(isAcceptedStatement(statement), accepted);
}

void TestConfiguration::dbReportLine_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("line");

    // The items are joined by colons. An empty text and a port of 0 or below are left out together
    // with their colon, as the sqlite and firebird rows show.
    QTest::newRow("all items") << u"postgresql-9"_s << u"db1"_s << 5432 << u"wan"_s << u"DB: postgresql-9:db1:5432:wan"_s;
    QTest::newRow("sqlite file") << u"sqlite-3"_s << QString() << 0 << u"/var/lib/wan.db"_s
                                 << u"DB: sqlite-3:/var/lib/wan.db"_s;
    // The colons inside ::1 would look like separators, so an item that contains one is put in
    // double quotes.
    QTest::newRow("IPv6 host quoted") << u"MariaDB-10"_s << u"::1"_s << 3306 << u"wan"_s
                                      << u"DB: MariaDB-10:\"::1\":3306:wan"_s;
    // A quote inside an item also makes it quoted, and is doubled there: a"b becomes "a""b".
    QTest::newRow("double quote doubled") << u"sqlite-3"_s << QString() << -1 << u"a\"b"_s
                                          << u"DB: sqlite-3:\"a\"\"b\""_s;
    QTest::newRow("protocol alone") << u"firebird"_s << QString() << 0 << QString() << u"DB: firebird"_s;
}

void TestConfiguration::dbReportLine()
{
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, line);
    DbConnectionSettings settings;
    settings.protocol = protocol;
    settings.hostName = host;
    settings.port = port;
    settings.database = database;
    // User and password are filled in so that the exact comparison fails if either one ever gets
    // into the line.
    settings.user = u"user"_s;
    settings.password = u"secret"_s;
    // Inside this class the bare name means the test slot, so the leading colons are needed to
    // reach the function under test.
    QCOMPARE(::dbReportLine(settings), line);
}

void TestConfiguration::quotedPlaceholders_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    // The double quotes right around a placeholder are removed at every occurrence, while the
    // placeholder itself stays in the statement.
    QTest::newRow("twice in double quotes") << u"UPDATE t SET a=\"$IP$\", b=\"$IP$\""_s << u"UPDATE t SET a=$IP$, b=$IP$"_s;
    QTest::newRow("apostrophes kept") << u"UPDATE t SET a='$IP$'"_s << u"UPDATE t SET a='$IP$'"_s;
    // Quotes go only as a pair: with no closing one, the text stays as it is.
    QTest::newRow("one quote only") << u"UPDATE t SET a=\"$IP$"_s << u"UPDATE t SET a=\"$IP$"_s;
}

void TestConfiguration::quotedPlaceholders()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    QCOMPARE(dropQuotedPlaceholders(statement), expected);
}

// The generated main needs just the class declaration, so the test methods defined below it belong
// to the run as well. They run in the order of the declaration, not of their definitions.
QTEST_GUILESS_MAIN(TestConfiguration)
void TestConfiguration::confirmation_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("on");

    // Confirmation is on by default and only the value 0 in [Prog] turns it off. A word such as
    // "no" leaves it on.
    QTest::newRow("no key") << QByteArray("[Prog]\nIntervall=60\n") << true;
    QTest::newRow("Confirm=0") << QByteArray("[Prog]\nConfirm=0\n") << false;
    QTest::newRow("Confirm=1") << QByteArray("[Prog]\nConfirm=1\n") << true;
    QTest::newRow("Confirm=no is no 0") << QByteArray("[Prog]\nConfirm=no\n") << true;
    QTest::newRow("Confirm=0 in another section") << QByteArray("[Link]\nConfirm=0\n") << true;
}

void TestConfiguration::confirmation()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, on);
    IniFile ini;
    ini.loadFromData(text);
    QCOMPARE(addressConfirmation(ini), on);
}

void TestConfiguration::mqttRetainAndDiscovery_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<bool>("retain");
    QTest::addColumn<QString>("discoveryPrefix");

    // Retain works the other way round from Confirm: it is off by default, and only the value 1
    // turns it on.
    QTest::newRow("neither key") << QByteArray("Host=h\n") << false << QString();
    QTest::newRow("Retain=1") << QByteArray("Retain=1\n") << true << QString();
    QTest::newRow("Retain in quotes") << QByteArray("retain=\"1\"\n") << true << QString();
    QTest::newRow("Retain=0") << QByteArray("Retain=0\n") << false << QString();
    QTest::newRow("Retain=yes is no 1") << QByteArray("Retain=yes\n") << false << QString();
    // The value is compared as text. Read as a number, 01 would equal 1 and switch retain on.
    QTest::newRow("Retain=01 is no 1") << QByteArray("Retain=01\n") << false << QString();
    QTest::newRow("Discovery") << QByteArray("Discovery=homeassistant\n") << false << u"homeassistant"_s;
    // The slash at the end is cut off, so ha/ and ha give the same prefix.
    QTest::newRow("Discovery with a trailing slash") << QByteArray("Discovery=ha/\n") << false << u"ha"_s;
    QTest::newRow("Discovery empty") << QByteArray("Discovery=\n") << false << QString();
}

void TestConfiguration::mqttRetainAndDiscovery()
{
    QFETCH(QByteArray, section);
    QFETCH(bool, retain);
    QFETCH(QString, discoveryPrefix);

    IniFile ini;
    // The rows hold only the keys; the section header is added here, so each key is read as part
    // of [MQTT].
    ini.loadFromData("[MQTT]\n" + section);
    QCOMPARE(mqttRetain(ini), retain);
    QCOMPARE(mqttDiscoveryPrefix(ini), discoveryPrefix);
}

void TestConfiguration::mqttTlsAndVersion_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("version311");

    QTest::newRow("neither key") << QByteArray("Host=h\n") << false << false;
    QTest::newRow("TLS=1") << QByteArray("TLS=1\n") << true << false;
    QTest::newRow("TLS=0") << QByteArray("TLS=0\n") << false << false;
    QTest::newRow("TLS=yes is no 1") << QByteArray("TLS=yes\n") << false << false;
    // Only the exact text 3.1.1 selects that version. Other values, a higher number such as 5
    // included, fall back to 3.1 without an error.
    QTest::newRow("Version=3.1.1") << QByteArray("Version=3.1.1\n") << false << true;
    QTest::newRow("Version=3.1") << QByteArray("Version=3.1\n") << false << false;
    QTest::newRow("Version=5 stays 3.1") << QByteArray("Version=5\n") << false << false;
    QTest::newRow("Version=311 stays 3.1") << QByteArray("Version=311\n") << false << false;
}

void TestConfiguration::mqttTlsAndVersion()
{
    QFETCH(QByteArray, section);
    QFETCH(bool, tls);
    QFETCH(bool, version311);

    IniFile ini;
    ini.loadFromData("[MQTT]\n" + section);
    QCOMPARE(mqttTls(ini), tls);
    QCOMPARE(mqttVersion311(ini), version311);
}

void TestConfiguration::mqttTlsFilesAtStart_data()
{
    QTest::addColumn<QByteArray>("keys");         // of [MQTT] beside Host, Port and Topic
    QTest::addColumn<bool>("credentialsFolder");  // CREDENTIALS_DIRECTORY set to a folder of its own
    QTest::addColumn<int>("keyFileAccess");       // QFile::Permissions of the key file
    QTest::addColumn<QStringList>("lines");       // %1: the INI file's folder, %2: the credentials folder
    QTest::addColumn<QStringList>("files");       // CA, certificate and key file as looked up

    // The report names host, port and topic, and adds (TLS) only when TLS is switched on.
    const QString startLine = u"MQTT: broker.example:8883:wan (TLS)"_s;
    // Mode 0600. It is kept as an int because the table column is one; the test turns it back into
    // permissions.
    const int ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Without TLS=1 the file keys have no effect: CAFile is set here, yet all three paths stay
    // empty.
    QTest::newRow("plain: no files read") << QByteArray("CAFile=ca.pem\n") << false << ownerOnly
                                          << QStringList{u"MQTT: broker.example:8883:wan"_s}
                                          << QStringList{QString(), QString(), QString()};
    QTest::newRow("TLS, system CAs") << QByteArray("TLS=1\n") << false << ownerOnly << QStringList{startLine}
                                     << QStringList{QString(), QString(), QString()};
    QTest::newRow("relative paths beside the INI file")
        << QByteArray("TLS=1\nCAFile=ca.pem\nCertFile=client.pem\nKeyFile=client.key\n") << false << ownerOnly
        << QStringList{startLine} << QStringList{u"%1/ca.pem"_s, u"%1/client.pem"_s, u"%1/client.key"_s};
    // The credentials folder takes precedence over the INI file's folder. The test leaves it
    // empty, so these paths are formed without asking whether the files are there.
    QTest::newRow("relative paths in the credentials folder")
        << QByteArray("TLS=1\nCAFile=ca.pem\nCertFile=client.pem\nKeyFile=client.key\n") << true << ownerOnly
        << QStringList{startLine} << QStringList{u"%2/ca.pem"_s, u"%2/client.pem"_s, u"%2/client.key"_s};
    // An absolute path is taken as it stands and is not placed in either folder.
    QTest::newRow("absolute path") << QByteArray("TLS=1\nCAFile=/etc/ssl/certs/broker-ca.pem\n") << false << ownerOnly
                                   << QStringList{startLine}
                                   << QStringList{u"/etc/ssl/certs/broker-ca.pem"_s, QString(), QString()};
    // Mode 0644 on the key file adds a second report line after the start line, with the command
    // that would close the access. The path is still handed on, so this is a warning and not a
    // refusal.
    QTest::newRow("key file that others can read")
        << QByteArray("TLS=1\nCertFile=client.pem\nKeyFile=client.key\n") << false << (ownerOnly | QFile::ReadGroup | QFile::ReadOther)
        << QStringList{startLine, u"MQTT: %1/client.key enthält Zugangsdaten und ist für Gruppe oder andere "
                                  "zugänglich. Abhilfe: chmod 600 %1/client.key"_s}
        << QStringList{QString(), u"%1/client.pem"_s, u"%1/client.key"_s};
    // With no KeyFile, the certificate file may hold the key and is checked in its place. Read
    // access for the group alone, mode 0640, is enough for the warning.
    QTest::newRow("key in the certificate file, group may read it")
        << QByteArray("TLS=1\nCertFile=client.key\n") << false << (ownerOnly | QFile::ReadGroup)
        << QStringList{startLine, u"MQTT: %1/client.key enthält Zugangsdaten und ist für Gruppe oder andere "
                                  "zugänglich. Abhilfe: chmod 600 %1/client.key"_s}
        << QStringList{QString(), u"%1/client.key"_s, QString()};
}

// What the start-up report shows, and where the files are looked up, as the executable reads them.
void TestConfiguration::mqttTlsFilesAtStart()
{
    QFETCH(QByteArray, keys);
    QFETCH(bool, credentialsFolder);
    QFETCH(int, keyFileAccess);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, files);

    QTemporaryDir folder;
    QTemporaryDir credentials;
    const QString iniPath = folder.filePath(u"quorix.ini"_s);
    QFile ini(iniPath);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Host, port and topic are complete in every row, so the channel is on and the rows differ
    // only in the keys added behind them.
    ini.write("[MQTT]\nHost=broker.example\nPort=8883\nTopic=wan\n" + keys);
    // Writes the buffered text to disk before readConfiguration opens the file by its path.
    ini.close();
    // Set explicitly, whatever the umask of the machine, so that the key file's mode is the only
    // one that varies between rows.
    QVERIFY(QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner));
    // The key file stays empty: what this test varies is its mode, not its content.
    QFile key(folder.filePath(u"client.key"_s));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.close();
    QVERIFY(QFile::setPermissions(key.fileName(), QFile::Permissions::fromInt(keyFileAccess)));
    if (credentialsFolder)
        qputenv("CREDENTIALS_DIRECTORY", QFile::encodeName(credentials.path()));
    // Collects the report lines in the order they arrive; the comparison below checks their number
    // and order too.
    QStringList reported;
    const Configuration settings
        = readConfiguration(iniPath, true, {}, [&reported](const QString& line) { reported.append(line); });
    // Must come before the comparisons: a failed one returns at once and would leave the variable
    // set for the next row.
    qunsetenv("CREDENTIALS_DIRECTORY");

    // Fills in the folder names, which exist only once the row runs. The list is taken by value,
    // so the edits stay in a copy, and replace covers both places where the warning names the
    // file.
    const auto placed = [&](QStringList texts) {
        for (QString& text : texts)
            text.replace(u"%1"_s, folder.path()).replace(u"%2"_s, credentials.path());
        return texts;
    };
    QCOMPARE(reported, placed(lines));
    QCOMPARE((QStringList{settings.mqttTlsFiles.caFile, settings.mqttTlsFiles.certFile, settings.mqttTlsFiles.keyFile}),
             placed(files));
}

void TestConfiguration::mqttClientIdOfAStart_data()
{
    QTest::addColumn<bool>("iniBesideExecutable");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("clientId");  // %1 stands for the executable's folder

    // With an INI file beside the executable, the executable's path alone is the identifier.
    QTest::newRow("portable") << true << QString() << u"pi"_s << u"%1/quorix"_s;
    // Otherwise the identifier is the executable, a blank, the INI file, an @ and the host name.
    // The next row changes only the host and must give a different text.
    QTest::newRow("installed") << false << QString() << u"pi"_s
                               << u"%1/quorix /home/pi/.config/quorix/quorix.ini@pi"_s;
    QTest::newRow("installed, another machine") << false << QString() << u"nas"_s
                                                << u"%1/quorix /home/pi/.config/quorix/quorix.ini@nas"_s;
    // The file named at the start takes the place of the default quorix.ini in the identifier.
    QTest::newRow("--config") << false << u"/home/pi/.config/quorix/v6.ini"_s << u"pi"_s
                              << u"%1/quorix /home/pi/.config/quorix/v6.ini@pi"_s;
    // Even beside a portable INI file, an instance started on a file of its own names that file.
    QTest::newRow("--config beside a portable file") << true << u"/home/pi/.config/quorix/v4.ini"_s << u"pi"_s
                                                     << u"%1/quorix /home/pi/.config/quorix/v4.ini@pi"_s;
}

// A broker drops the older of two connections with one identifier: watchers that share the
// executable (instances of one install, or two machines with one user name) must still differ.
void TestConfiguration::mqttClientIdOfAStart()
{
    QFETCH(bool, iniBesideExecutable);
    QFETCH(QString, configFile);
    QFETCH(QString, hostName);
    QFETCH(QString, clientId);

    QTemporaryDir folder;
    if (iniBesideExecutable) {
        // Opening for writing creates the file, and it is closed at the end of the block. It stays
        // empty, as its presence beside the executable is all that counts.
        QFile ini(folder.filePath(u"quorix.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
    }
    // Passed in as plain values, so the result does not depend on the account that runs the test.
    const UserDirectories directories{u"/home/pi/.config"_s, u"/home/pi/.local/state"_s};
    // The executable is only a path here; no such file is created in the folder.
    const RunPlaces places = runPlaces(folder.filePath(u"quorix"_s), configFile, directories, hostName);
    QCOMPARE(places.mqttClientId, clientId.arg(folder.path()));
}

void TestConfiguration::userDirectories_data()
{
    QTest::addColumn<QByteArray>("configHome");  // the variable's value; empty: unset
    QTest::addColumn<QString>("expected");       // ~ stands for the home folder

    QTest::newRow("unset") << QByteArray() << u"~/.config"_s;
    // The slash at the end is dropped, so that the path compares equal to its plain form.
    QTest::newRow("absolute") << QByteArrayLiteral("/srv/settings/") << u"/srv/settings"_s;
    // A relative path is not a base directory: the default stands.
    QTest::newRow("relative") << QByteArrayLiteral("settings") << u"~/.config"_s;
}

void TestConfiguration::userDirectories()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);

    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // An empty row value stands for an unset variable, so it is removed rather than set to an
    // empty text.
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
    // Read while the row's value is in place and kept in a variable, so the environment can be put
    // back before the comparison, which may return early.
    const QString found = userDirectoriesFromEnvironment().configHome;
    qputenv("XDG_CONFIG_HOME", saved);
    // The home folder differs between machines, so the ~ in the table is filled in only here.
    QCOMPARE(found, expected.replace(u"~"_s, QDir::homePath()));
}

#include "tst_configuration.moc"
