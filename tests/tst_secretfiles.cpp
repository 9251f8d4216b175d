/*
 * Checks how secrets get from files named in an INI file into the settings and on to the servers
 * that need them. A table of cases writes an INI file and secret files into fresh folders, reads
 * them through readConfiguration and compares the collected report lines and the resulting secret
 * with the expected ones. Two smaller tests cover a named pipe and the key under which a DNS
 * record's state is kept. The last two go end to end, one with the window in this process, the
 * other with a copy of the executable as a child process. CREDENTIALS_DIRECTORY is process-wide
 * state, so it is cleared before the first test and after each read.
 */
#include "ChannelPeers.h"
#include "CycleWait.h"
#include "EchoPage.h"
#include "EventLogEntries.h"
#include "KnotServer.h"
#include "LoopbackHttpServer.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "QuorixRun.h"
#include "TestFiles.h"

#include "core/settings/Configuration.h"
#include "gui/fMain.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// Mode 600, the baseline for INI and secret files: the rows that expect the warning about access
// add group or other bits to it.
constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;

// The start-up report and the settings of an INI file, with CREDENTIALS_DIRECTORY set to
// credentials for as long as it is read, where one is given.
Configuration readWith(const QString& iniPath, const QString& credentials, QStringList& report)
{
    // An empty argument leaves the variable unset, which is not the same as setting it to an empty
    // value.
    if (!credentials.isEmpty())
        qputenv("CREDENTIALS_DIRECTORY", credentials.toUtf8());
    // Lines are appended, not assigned, so a caller that compares the whole report has to pass an
    // empty list.
    const Configuration settings = readConfiguration(iniPath, true, {}, [&report](const QString& line) { report << line; });
    // Without this the folder of one row would still apply to the next read in the same process,
    // and to the window test.
    qunsetenv("CREDENTIALS_DIRECTORY");
    return settings;
}

// The secret a channel ended up with; for DNS, that of the protocol of the first record.
QString secretOf(const Configuration& settings, const QString& channel)
{
    // A channel name that matches none of these three comparisons is treated as DNS.
    if (channel == u"MQTT"_s)
        return settings.sMqttPassword;
    if (channel == u"Telegram"_s)
        return settings.sTelegramToken;
    if (channel == u"DB"_s)
        return settings.DB.password;
    // A record that was skipped leaves the list empty, so it shows up here as an empty secret,
    // just as a password that was not set does.
    if (settings.dnsRecords.isEmpty())
        return {};
    const DnsRecordSettings& record = settings.dnsRecords.first();
    switch (record.protocol) {
    case DnsProtocol::Rfc2136:
        return record.keySecret;
    case DnsProtocol::Dyndns2:
        return record.password;
    // With this protocol the URL itself is the secret, since it can carry a token. The case leaves
    // the switch for the return below, which also gives the function a result after the switch.
    case DnsProtocol::Url:
        break;
    }
    return record.url;
}

// Each of these texts is one section and ends in a line break, so a row can append further keys,
// such as "PasswordFile=secret\n", and they land in that section.
const QByteArray kMqtt = "[MQTT]\nHost=broker.local\nPort=1883\nTopic=wan/ip\nUsername=u\n";
const QByteArray kDb = "[DB]\nProtocol=postgresql-9\nHostName=db1\nDatabase=wan\nUser=u\nExecSQL=UPDATE wan SET ip=$IP$\n";
const QByteArray kRfc2136 = "[DNS]\nProtocol=rfc2136\nName=home.example.org\nServer=192.0.2.53\nKeyName=quorix.\n";
// Expected report lines for a channel that is on. kRfc2136 sets no port, so the ":53" in its line
// also checks the default.
const QString kMqttOn = u"MQTT: broker.local:1883:wan/ip"_s;
const QString kRfc2136On = u"DNS: home.example.org (rfc2136, 192.0.2.53:53)"_s;
} // namespace

// Secrets kept in files of their own, which the INI file names: beside it, or as credentials of
// a systemd service. Read once at start, they reach the real peers of each channel, and no line
// of the program ever shows them.
class TestSecretFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void secretsAtStart_data();
    void secretsAtStart();
    void namedPipeIsNotWaitedFor();
    void correctedFileGivesTheRecordAFreshState();
    void channelsUseTheirSecretFiles();
    void serviceCredentialsReachEveryPeer();

private:
    // Shared by the tests that do not make folders of their own; they use different names in it
    // ("dns.ini" and "dns-password", "service"). The folder goes when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestSecretFiles::initTestCase()
{
    // A service's credentials come from the unit alone, never from the test's own surroundings.
    qunsetenv("CREDENTIALS_DIRECTORY");
    // When initTestCase fails, Qt Test runs none of the test functions, so they can use m_dir
    // without checking it again.
    QVERIFY(m_dir.isValid());
}

// Qt Test calls this before secretsAtStart and then runs that function once per row. The values of
// a row follow the order of the columns and must have exactly their types, hence the explicit
// QByteArray and QString values.
void TestSecretFiles::secretsAtStart_data()
{
    QTest::addColumn<QByteArray>("ini");             // @INI@ stands for the INI file's folder
    QTest::addColumn<QByteArray>("besideIni");       // the file "secret" beside the INI file; null: none
    QTest::addColumn<bool>("credentialsDirectory");  // CREDENTIALS_DIRECTORY set to a folder of its own
    QTest::addColumn<QByteArray>("inCredentials");   // the file "secret" there; null: none
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("secret");             // what the channel uses; empty: none
    QTest::addColumn<QStringList>("report");         // @INI@ and @CRED@ stand for the folders

    // A null array means that no file is written. QByteArray("") is empty but not null and does
    // create a file, which is what separates "fehlt" from "ist leer".
    const QByteArray none;
    QTest::newRow("MQTT PasswordFile, beside the INI file")
        << kMqtt + "PasswordFile=secret\n" << QByteArray("mqtt-pw\n") << false << none << kPrivate << u"MQTT"_s
        << u"mqtt-pw"_s << QStringList{kMqttOn};
    // The literal is split after \xBF because a hex escape takes in as many hex digits as follow:
    // joined, "123" would become part of it.
    QTest::newRow("Telegram TokenFile: CR LF and a byte-order mark dropped, the first line only")
        << QByteArray("[Telegram]\nTokenFile=secret\nChatID=42\n") << QByteArray("\xEF\xBB\xBF" "123:tok\r\nline 2\r\n")
        << false << none << kPrivate << u"Telegram"_s << u"123:tok"_s << QStringList{u"Telegram: aktiv."_s};
    QTest::newRow("DB PasswordFile without a line break")
        << kDb + "PasswordFile=secret\n" << QByteArray("db-pw") << false << none << kPrivate << u"DB"_s << u"db-pw"_s
        << QStringList{u"DB: postgresql-9:db1:wan"_s};
    // The Base64 text is expected unchanged: reading the file does not decode it.
    QTest::newRow("DNS KeySecretFile")
        << kRfc2136 + "KeySecretFile=secret\n" << QByteArray("c2OudvO3MGdqxXGwlTPojl==\n") << false << none << kPrivate
        << u"DNS"_s << u"c2VjcmV0IGtleSBieXRlcw=="_s << QStringList{kRfc2136On};
    QTest::newRow("DNS PasswordFile of dyndns2")
        << QByteArray("[DNS]\nProtocol=dyndns2\nName=a.example.org\nURL=https://members.example.net/nic/update\n"
                      "Username=u\nPasswordFile=secret\n")
        << QByteArray("dyn-pw\r\n") << false << none << kPrivate << u"DNS"_s << u"dyn-pw"_s
        << QStringList{u"DNS: a.example.org (dyndns2, members.example.net)"_s};
    // The report shows just the host of the URL, as path and query may hold the token. $IP$ is
    // still in place after reading.
    QTest::newRow("DNS URLFile of the url protocol")
        << QByteArray("[DNS]\nProtocol=url\nName=cam.example.org\nURLFile=secret\n")
        << QByteArray("https://api.example.net/u?token=T0KEN&ip=$IP$\n") << false << none << kPrivate << u"DNS"_s
        << u"https://api.example.net/u?token=T0KEN&ip=$IP$"_s << QStringList{u"DNS: cam.example.org (url, api.example.net)"_s};
    // The order counts here, because whole lists are compared: first the notice, then the line
    // that the channel is on.
    QTest::newRow("both keys set: the file wins, and a line says so")
        << kMqtt + "Password=old-pw\nPasswordFile=secret\n" << QByteArray("new-pw\n") << false << none << kPrivate
        << u"MQTT"_s << u"new-pw"_s
        << QStringList{u"MQTT: Password und PasswordFile sind beide gesetzt; es gilt PasswordFile."_s, kMqttOn};
    // The file has 70 * 1024 = 71680 bytes and no line break; the first 65536 become the password.
    // A longer file is cut, not refused.
    QTest::newRow("only 64 KiB are read")
        << kMqtt + "PasswordFile=secret\n" << QByteArray(70 * 1024, 'p') << false << none << kPrivate << u"MQTT"_s
        << QString(64 * 1024, u'p') << QStringList{kMqttOn};

    // Both folders hold a file of the same name with different content, so the password shows
    // which one was read.
    QTest::newRow("CREDENTIALS_DIRECTORY: a relative path is looked up there")
        << kMqtt + "PasswordFile=secret\n" << QByteArray("beside-pw\n") << true << QByteArray("service-pw\n") << kPrivate
        << u"MQTT"_s << u"service-pw"_s << QStringList{kMqttOn};
    // The credentials folder exists but has no such file. The one beside the INI file must not
    // step in, and the line names the path in the credentials folder.
    QTest::newRow("CREDENTIALS_DIRECTORY: and only there")
        << kMqtt + "PasswordFile=secret\n" << QByteArray("beside-pw\n") << true << none << kPrivate << u"MQTT"_s
        << QString() << QStringList{u"MQTT: PasswordFile @CRED@/secret fehlt; MQTT bleibt aus."_s};
    QTest::newRow("CREDENTIALS_DIRECTORY: an absolute path stands as it is")
        << kDb + "PasswordFile=@INI@/secret\n" << QByteArray("beside-pw\n") << true << QByteArray("service-pw\n")
        << kPrivate << u"DB"_s << u"beside-pw"_s << QStringList{u"DB: postgresql-9:db1:wan"_s};

    // A file of zero bytes, not a missing one.
    QTest::newRow("an empty file: the channel stays off")
        << kMqtt + "PasswordFile=secret\n" << QByteArray("") << false << none << kPrivate << u"MQTT"_s << QString()
        << QStringList{u"MQTT: PasswordFile @INI@/secret ist leer; MQTT bleibt aus."_s};
    // Once the byte-order mark and the CR are dropped, nothing is left of line one. The token on
    // line two must not be taken in its place.
    QTest::newRow("an empty first line is empty too")
        << QByteArray("[Telegram]\nTokenFile=secret\nChatID=42\n") << QByteArray("\xEF\xBB\xBF\r\n123:tok\n") << false
        << none << kPrivate << u"Telegram"_s << QString()
        << QStringList{u"Telegram: TokenFile @INI@/secret ist leer; Telegram bleibt aus."_s};
    QTest::newRow("a missing file: the channel stays off")
        << kDb + "PasswordFile=secret\n" << none << false << none << kPrivate << u"DB"_s << QString()
        << QStringList{u"DB: PasswordFile @INI@/secret fehlt; DB bleibt aus."_s};
    // "." resolves to the INI file's own folder, and the report gives the path without a trailing
    // "/.".
    QTest::newRow("a folder cannot be read")
        << QByteArray("[Telegram]\nTokenFile=.\nChatID=42\n") << none << false << none << kPrivate << u"Telegram"_s
        << QString() << QStringList{u"Telegram: TokenFile @INI@ ist nicht lesbar; Telegram bleibt aus."_s};
    // KeySecret is set as well, yet it does not serve as a fallback: the file keeps its precedence
    // even when it is missing, and the record is dropped.
    QTest::newRow("a missing file: the DNS record is skipped")
        << kRfc2136 + "KeySecret=c2VjcmV0\nKeySecretFile=secret\n" << none << false << none << kPrivate << u"DNS"_s
        << QString()
        << QStringList{u"DNS: [DNS] KeySecret und KeySecretFile sind beide gesetzt; es gilt KeySecretFile."_s,
                       u"DNS: [DNS] wird übergangen: KeySecretFile @INI@/secret fehlt."_s};
    // No secret file exists here, so an attempt to read one would put a "fehlt" line into the
    // report, which has to stay empty.
    QTest::newRow("a channel that is off reads no file")
        << QByteArray("[MQTT]\nHost=broker.local\nTopic=wan/ip\nPasswordFile=secret\n"
                      "[Telegram]\nTokenFile=secret\n")
        << none << false << none << kPrivate << u"MQTT"_s << QString() << QStringList{};

    // The parentheses around the permissions are needed, as << binds more tightly than |. The mode
    // comes to 644.
    QTest::newRow("a file others may read: a warning, and used all the same")
        << kMqtt + "PasswordFile=secret\n" << QByteArray("mqtt-pw\n") << false << none
        << (kPrivate | QFile::ReadGroup | QFile::ReadOther) << u"MQTT"_s << u"mqtt-pw"_s
        << QStringList{u"MQTT: @INI@/secret enthält Zugangsdaten und ist für Gruppe oder andere zugänglich. "
                       "Abhilfe: chmod 600 @INI@/secret"_s,
                       kMqttOn};
    // One extra bit is enough for the warning: the mode is 620, which gives the group no right to
    // read.
    QTest::newRow("a file the group may write, of a DNS record")
        << kRfc2136 + "KeySecretFile=secret\n" << QByteArray("c2VjcmV0\n") << false << none << (kPrivate | QFile::WriteGroup)
        << u"DNS"_s << u"c2VjcmV0"_s
        << QStringList{u"DNS: [DNS] @INI@/secret enthält Zugangsdaten und ist für Gruppe oder andere zugänglich. "
                       "Abhilfe: chmod 600 @INI@/secret"_s,
                       kRfc2136On};
}

// Each secret key's file as the start reads it: where it is looked up, what of it counts, and the
// one line a missing, unreadable, empty or exposed file gets, which names key and path only.
void TestSecretFiles::secretsAtStart()
{
    // QFETCH makes local copies, so the placeholders in ini and report can be replaced below
    // without changing the table.
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, besideIni);
    QFETCH(bool, credentialsDirectory);
    QFETCH(QByteArray, inCredentials);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(QString, channel);
    QFETCH(QString, secret);
    QFETCH(QStringList, report);

    QTemporaryDir iniDir;
    QTemporaryDir credentials;
    const QString iniPath = iniDir.filePath(u"quorix.ini"_s);
    // The folder's name is known only once it has been created, so @INI@ is filled in here, before
    // the file is written.
    QVERIFY(writeFile(iniPath, ini.replace("@INI@", iniDir.path().toUtf8()), kPrivate));
    if (!besideIni.isNull())
        QVERIFY(writeFile(iniDir.filePath(u"secret"_s), besideIni, permissions));
    // The permissions column applies to the file beside the INI file; this one gets mode 400,
    // which has to be enough for reading.
    if (!inCredentials.isNull())
        QVERIFY(writeFile(credentials.filePath(u"secret"_s), inCredentials, QFile::ReadOwner));

    QStringList lines;
    const Configuration settings = readWith(iniPath, credentialsDirectory ? credentials.path() : QString(), lines);
    for (QString& line : report)
        line.replace(u"@INI@"_s, iniDir.path()).replace(u"@CRED@"_s, credentials.path());
    QCOMPARE(lines, report);
    QCOMPARE(secretOf(settings, channel), secret);
    // Neither file's first line may turn up in a report line, whether the file was used or not. CR
    // and byte-order mark are taken off first, or "123:tok\r" would not match a line that shows
    // "123:tok". An empty first line is let through, because each string contains the empty one.
    for (const QByteArray& content : {besideIni, inCredentials}) {
        const QString firstLine = QString::fromUtf8(content).section(u'\n', 0, 0).remove(u'\r').remove(u'\uFEFF');
        for (const QString& line : std::as_const(lines))
            QVERIFY2(firstLine.isEmpty() || !line.contains(firstLine), qPrintable(line));
    }
}

// A named pipe with no writer would hold the start for good: it counts as unreadable.
void TestSecretFiles::namedPipeIsNotWaitedFor()
{
    QTemporaryDir iniDir;
    const QString iniPath = iniDir.filePath(u"quorix.ini"_s);
    QVERIFY(writeFile(iniPath, kMqtt + "PasswordFile=pipe\n", kPrivate));
    // Mode 0600 rules out missing rights as the reason for the refusal. mkfifo takes a path in the
    // file system's encoding and returns 0 on success.
    QCOMPARE(mkfifo(QFile::encodeName(iniDir.filePath(u"pipe"_s)).constData(), 0600), 0);

    QStringList lines;
    const Configuration settings = readWith(iniPath, {}, lines);
    // Exactly one line is expected, so there is neither a warning about access nor a line that
    // MQTT is on.
    QCOMPARE(lines, QStringList{u"MQTT: PasswordFile %1/pipe ist nicht lesbar; MQTT bleibt aus."_s.arg(iniDir.path())});
    QCOMPARE(secretOf(settings, u"MQTT"_s), QString());
}

// A refused DNS record is remembered under a key of its settings: a password corrected in its file
// lifts the refusal, and the same file finds the remembered state again.
void TestSecretFiles::correctedFileGivesTheRecordAFreshState()
{
    // The INI file is written once and stays the same; between the reads just the password file
    // changes, so a different key can come from nothing else.
    const QString iniPath = m_dir.filePath(u"dns.ini"_s);
    QVERIFY(writeFile(iniPath,
                      "[DNS]\nProtocol=dyndns2\nName=a.example.org\nURL=https://members.example.net/nic/update\n"
                      "Username=u\nPasswordFile=dns-password\n",
                      kPrivate));
    // Writes the password file anew, reads the settings and returns the record's key. An empty key
    // means that writing failed or that there was not exactly one record. QVERIFY cannot be used
    // in here, as it returns without a value; callers check for an empty key instead, or two
    // failures would count as equal keys.
    const auto keyWith = [&](const QByteArray& password) {
        QStringList lines;
        if (!writeFile(m_dir.filePath(u"dns-password"_s), password, kPrivate))
            return QByteArray();
        const Configuration settings = readWith(iniPath, {}, lines);
        return settings.dnsRecords.size() == 1 ? settingsKey(settings.dnsRecords.first()) : QByteArray();
    };
    const QByteArray wrong = keyWith("falsch\n");
    QVERIFY(!wrong.isEmpty());
    // CR LF and LF give the same password and so the same key. This also shows that a second read
    // of unchanged settings arrives at the same key.
    QCOMPARE(keyWith("falsch\r\n"), wrong);
    const QByteArray corrected = keyWith("richtig\n");
    QVERIFY(!corrected.isEmpty());
    QVERIFY(corrected != wrong);
}

// The real window with the real peers of MQTT (an account on mosquitto), Telegram (the Bot API's
// stand-in) and the database: each secret comes from a file beside the INI file, each line ending
// in CR LF.
void TestSecretFiles::channelsUseTheirSecretFiles()
{
    const QByteArray mqttPassword = "mqtt-aus-datei";
    ChannelPeers peers;
    ChannelPeers::Settings settings;
    settings.execSql = u"INSERT INTO wan (ip) VALUES (CAST($IP$ AS TEXT))"_s;
    settings.mqttAccount = {"quorix", mqttPassword};
    settings.dbPassword = u"db-aus-datei"_s;
    settings.secretsInFiles = true;
    QString error;
    QVERIFY2(peers.start(settings, &error), qPrintable(error));
    // Were the password in the INI file too, the rest of the test could pass without its file ever
    // being read.
    QVERIFY(!fileContents(peers.filePath(u"quorix.ini"_s)).contains(mqttPassword));
    // The answer has to be in place before the window starts its first cycle.
    peers.echoPage().setAnswer("203.0.113.7");
    {
        // The block destroys the window before peers.stop(), so the program does not outlive the
        // servers it talks to.
        TfrmMain window(peers.seams());
        window.show();
        QVERIFY(waitForCycleEnd(window));
        // The message travels through the broker and may arrive after the cycle has ended, so this
        // waits while the event loop runs.
        QTRY_COMPARE(peers.subscriber().messages().size(), 1);
        QCOMPARE(peers.subscriber().messages().at(0).payload, QByteArray("203.0.113.7"));
        QCOMPARE(peers.telegram().requestCount(peers.telegramPath()), 1);
        QCOMPARE(peers.storedAddresses(), QStringList{u"203.0.113.7"_s});
        const QStringList log = eventLogEntries(window);
        // Finding these two lines also proves that the log was read: the loop below would pass on
        // an empty list.
        QVERIFY2(log.contains(u"Telegram: aktiv."_s) && log.contains(u"DB: sqlite-3:%1"_s.arg(peers.databasePath())),
                 qPrintable(log.join(u'\n')));
        for (const QString& line : log) {
            QVERIFY2(!line.contains(QString::fromUtf8(mqttPassword)) && !line.contains(settings.dbPassword)
                         && !line.contains(peers.telegramToken()),
                     qPrintable(line));
        }
    }
    peers.stop();
}

// The executable as a systemd service with LoadCredential= starts it: CREDENTIALS_DIRECTORY names
// a private folder that holds the MQTT password, the TSIG key's secret, the provider's password and
// an update URL with its token. Each secret reaches its peer, and none appears in the program's
// output, its daily log or what it keeps for the DNS records.
void TestSecretFiles::serviceCredentialsReachEveryPeer()
{
    const QByteArray mqttPassword = "dienst-mqtt-7f3a";
    const QByteArray dynPassword = "dienst-dyn-91c2";
    const QByteArray camToken = "dienst-token-c0ffee";
    const MosquittoBroker broker({{"quorix", mqttPassword}});
    // Subscribed before the program starts, as a message that is not retained would not reach a
    // later subscriber. "wan/#" covers the topic wan/ip.
    MqttSubscriber subscriber(broker, "wan/#");
    const KnotServer knot;
    LoopbackHttpServer provider;
    LoopbackHttpServer::Reply good;
    good.body = "good 203.0.113.7";
    provider.setReply("/nic/update", good);
    LoopbackHttpServer::Reply ok;
    ok.body = "OK";
    // The token is part of the path, so a request with a wrong or missing token would not count
    // for this path further down.
    provider.setReply("/cam/" + camToken, ok);
    const EchoPage page("203.0.113.7");

    QTemporaryDir credentials;
    QVERIFY(credentials.isValid());
    // The names are the relative paths that the INI text below gives in its File keys. Each file
    // ends in a line break, which must not become part of the secret.
    for (const auto& [name, secret] :
         {std::pair{u"mqtt-password"_s, mqttPassword}, std::pair{u"dns-key"_s, KnotServer::keySecret().toUtf8()},
          std::pair{u"dyn-password"_s, dynPassword},
          std::pair{u"cam-url"_s, provider.url("/cam/" + camToken + "?ip=$IP$").toUtf8()}})
        QVERIFY(writeFile(credentials.filePath(name), secret + '\n', QFile::ReadOwner));

    const QString workDir = m_dir.filePath(u"service"_s);
    QVERIFY(QDir().mkpath(workDir + u"/bin"_s));
    const QString executable = workDir + u"/bin/quorix"_s;
    // A copy lets the INI file lie beside the executable without writing to the folder the program
    // was built in.
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), executable));
    // One DNS section for each of the three protocols. The text holds names of secret files but
    // none of the secrets, so it can take part in the search at the end.
    const QByteArray ini = "[Prog]\nConfirm=0\n[Link]\nURL=" + page.url().toUtf8()
                         + "\n[MQTT]\nHost=127.0.0.1\nPort=" + QByteArray::number(broker.port())
                         + "\nTopic=wan/ip\nUsername=quorix\nPasswordFile=mqtt-password\n"
                           "[DNS]\nProtocol=rfc2136\nName=home.example.test\nServer=127.0.0.1\nPort="
                         + QByteArray::number(knot.port()) + "\nKeyName=" + KnotServer::keyName().toUtf8()
                         + "\nKeyAlgorithm=" + KnotServer::keyAlgorithm().toUtf8()
                         + "\nKeySecretFile=dns-key\n"
                           "[DNS-dyn]\nProtocol=dyndns2\nName=dyn.example.net\nURL=" + provider.url("/nic/update").toUtf8()
                         + "\nUsername=anna\nPasswordFile=dyn-password\n"
                           "[DNS-cam]\nProtocol=url\nName=cam.example.net\nURLFile=cam-url\n";
    QVERIFY(writeFile(workDir + u"/bin/quorix.ini"_s, withoutRouter(ini), kPrivate));

    QuorixRun run(executable, workDir);
    // processEnvironment() returns a copy, so it has to be set again, and before start(), since a
    // running process no longer picks it up. The variable reaches the child process alone; what
    // QuorixRun had already put into the environment is kept.
    QProcessEnvironment environment = run.process().processEnvironment();
    environment.insert(u"CREDENTIALS_DIRECTORY"_s, credentials.path());
    run.process().setProcessEnvironment(environment);
    run.start();

    // The 30 seconds also cover the start of the program and its first cycle.
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 1, 30000);
    QCOMPARE(subscriber.messages().at(0).payload, QByteArray("203.0.113.7"));
    QTRY_COMPARE_WITH_TIMEOUT(knot.records(u"home.example.test."_s, u"A"_s), QStringList{u"203.0.113.7"_s}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(provider.requestCount("/nic/update"), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(provider.requestCount("/cam/" + camToken), 1, 30000);
    const QList<QByteArray> heads = provider.requestHeads();
    // The result is dereferenced without a check for the end: the wait for a request to
    // /nic/update above has already succeeded.
    const auto dynHead = *std::find_if(heads.cbegin(), heads.cend(),
                                       [](const QByteArray& head) { return head.contains("/nic/update"); });
    // Basic authentication sends the Base64 form of "user:password", so the parentheses must take
    // in both parts before toBase64().
    QVERIFY2(dynHead.contains("Authorization: Basic " + ("anna:" + dynPassword).toBase64()), dynHead.constData());
    // A server sees its request before the program has dealt with the answer. Waiting for the line
    // of each record makes sure that this output exists before it is collected below.
    for (const QString& name : {u"home.example.test"_s, u"dyn.example.net"_s, u"cam.example.net"_s})
        QTRY_VERIFY2_WITH_TIMEOUT(run.standardError().contains(u"DNS: %1 → 203.0.113.7"_s.arg(name)),
                                  qPrintable(run.standardError()), 30000);

    // Everything the program wrote or said, with the folder of its state.
    QByteArray written = run.standardError().toUtf8() + run.process().readAllStandardOutput();
    // The folder with the credentials lies outside these two, so the secret files themselves are
    // not searched.
    for (const QString& folder : {workDir, run.stateHome()}) {
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The copied executable is left out, as it is not something the program wrote.
            if (!path.endsWith(u"/bin/quorix"_s))
                written += fileContents(path);
        }
    }
    // The address has to be found first: in an empty collection the absence of the secrets would
    // prove nothing.
    QVERIFY(written.contains("203.0.113.7"));
    // The token is looked for by itself, not as part of the whole URL, so a shortened or rewritten
    // URL would be noticed too.
    for (const QByteArray& secret : {mqttPassword, KnotServer::keySecret().toUtf8(), dynPassword, camToken})
        QVERIFY2(!written.contains(secret), secret.constData());
}

// The class with Q_OBJECT is declared in this source file, so the output of moc has to be included
// below; without it the program would not link.
QTEST_MAIN(TestSecretFiles)
#include "tst_secretfiles.moc"
