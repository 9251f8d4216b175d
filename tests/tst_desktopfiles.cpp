#include "CycleWait.h"

#include "core/dns/DnsRecordSettings.h"
#include "core/settings/Configuration.h"
#include "gui/EventLogModel.h"
#include "core/settings/IniFile.h"
#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// What a desktop install brings along besides the executable: the icon the windows use, and the
// example configuration installed beside the executable.
class TestDesktopFiles : public QObject {
    Q_OBJECT

private slots:
    void iconResource_data();
    void iconResource();
    void exampleAsShipped_switchesNothingOn();
    void exampleUncommented_showsEveryKeyWithWorkingValues();

private:
    static QByteArray readExample();
};

QByteArray TestDesktopFiles::readExample()
{
    QFile file(QStringLiteral(QUORIX_INI_EXAMPLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestDesktopFiles::iconResource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");  // 0: scalable

    QTest::newRow("scalable") << u":/icons/quorix.svg"_s << 0;
    QTest::newRow("48 px") << u":/icons/quorix-48.png"_s << 48;
    QTest::newRow("128 px") << u":/icons/quorix-128.png"_s << 128;
}

// The resource lives in the static core library: it must reach every executable that links it.
void TestDesktopFiles::iconResource()
{
    QFETCH(QString, path);
    QFETCH(int, size);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    if (size == 0) {
        QVERIFY(file.readAll().contains("<svg"));
        return;
    }
    QImage image;
    QVERIFY(image.load(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
}

// Renamed to quorix.ini as it stands, the example must start the tool like an empty file does:
// no channel announced, no own URL, the default interval.
void TestDesktopFiles::exampleAsShipped_switchesNothingOn()
{
    const QByteArray example = readExample();
    QVERIFY(!example.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iniPath = dir.filePath(u"quorix.ini"_s);
    QFile ini(iniPath);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    QCOMPARE(ini.write(example), example.size());
    ini.close();

    MainWindowSeams seams;
    seams.askRouter = false;
    seams.tls = {true, u"OpenSSL 3.0.99 test"_s};
    // Nothing listens on port 1: the first query fails at once.
    seams.echoEndpoints = {u"127.0.0.1:1/echo"_s};
    seams.iniFile = iniPath;
    // The daily log and the history go to the test's own folder, not the working directory.
    seams.dailyLogFolder = dir.path();
    TfrmMain window(std::move(seams));
    window.show();
    QVERIFY(waitForCycleEnd(window));

    auto* model = qobject_cast<EventLogModel*>(window.findChild<QListView*>(u"lstLog"_s)->model());
    QStringList log;
    for (int row = 0; row < model->rowCount(); ++row)
        log.append(model->entry(row));
    QCOMPARE(log, (QStringList{u"SSL: OpenSSL 3.0.99 test"_s, u"E: Keine Internetverbindung."_s}));
    QCOMPARE(window.watcher().settings().slUrls, QStringList{u"https://127.0.0.1:1/echo"_s});
    QCOMPARE(window.watcher().Timer1->interval(), 60000);
}

// Every key the tool reads is in the example, spelled as the tool reads it, and the sample values
// a user uncomments switch each channel on. The DNS examples have their section lines commented
// out as well: an empty [DNS] section would be reported as skipped.
void TestDesktopFiles::exampleUncommented_showsEveryKeyWithWorkingValues()
{
    const QByteArray example = readExample();
    QVERIFY(!example.isEmpty());

    QStringList lines = QString::fromUtf8(example).split(u'\n');
    static const QRegularExpression commentedKey(u"^;(?=[A-Za-z][A-Za-z0-9]*=|\\[DNS)"_s);
    for (QString& line : lines)
        line.remove(commentedKey);
    IniFile ini;
    ini.loadFromData(lines.join(u'\n').toUtf8());

    const QList<std::pair<QString, QStringList>> sections = {
        {u"Prog"_s, {u"Intervall"_s, u"Confirm"_s, u"Router"_s, u"Notify"_s, u"History"_s}},
        {u"Link"_s, {u"URL"_s, u"URL2"_s, u"IPVersion"_s}},
        {u"Run"_s, {u"Cmd"_s, u"Param"_s}},
        {u"MQTT"_s, {u"Host"_s, u"Port"_s, u"Topic"_s, u"Username"_s, u"Password"_s, u"PasswordFile"_s, u"Retain"_s,
                     u"Discovery"_s, u"TLS"_s, u"CAFile"_s, u"CertFile"_s, u"KeyFile"_s, u"Version"_s}},
        {u"Telegram"_s, {u"Token"_s, u"TokenFile"_s, u"ChatID"_s}},
        {u"DB"_s,
         {u"Protocol"_s, u"HostName"_s, u"Port"_s, u"Database"_s, u"User"_s, u"Password"_s, u"PasswordFile"_s,
          u"LibraryLocation"_s, u"ExecSQL"_s}},
        {u"DNS-home"_s,
         {u"Protocol"_s, u"Name"_s, u"Server"_s, u"Port"_s, u"Zone"_s, u"TTL"_s, u"KeyName"_s, u"KeyAlgorithm"_s,
          u"KeySecret"_s, u"KeySecretFile"_s}},
        {u"DNS-dyn"_s, {u"Protocol"_s, u"URL"_s, u"Name"_s, u"Username"_s, u"Password"_s, u"PasswordFile"_s}},
        {u"DNS-cam"_s, {u"Protocol"_s, u"Name"_s, u"URL"_s, u"URLFile"_s, u"Success"_s}},
    };
    for (const auto& [section, keys] : sections)
        QCOMPARE(ini.keys(section), keys);

    // The interval shown is the one the tool uses when the key is missing.
    IniFile empty;
    QCOMPARE(queryIntervalSeconds(ini), queryIntervalSeconds(empty));
    QCOMPARE(watchedIpVersion(ini), watchedIpVersion(empty));
    QCOMPARE(mqttRetain(ini), mqttRetain(empty));
    QCOMPARE(mqttTls(ini), mqttTls(empty));
    QCOMPARE(mqttVersion311(ini), mqttVersion311(empty));
    QCOMPARE(addressConfirmation(ini), addressConfirmation(empty));
    QCOMPARE(routerOn(ini), routerOn(empty));
    QCOMPARE(desktopNotificationsOn(ini), desktopNotificationsOn(empty));
    QCOMPARE(historyOn(ini), historyOn(empty));

    QCOMPARE(configuredUrls(ini).size(), 2);
    QVERIFY(!ini.readString(u"Run"_s, u"Cmd"_s, {}).isEmpty());
    QVERIFY(isMqttChannelOn(ini.readString(u"MQTT"_s, u"Host"_s, {}), ini.readInteger(u"MQTT"_s, u"Port"_s, 0),
                            ini.readString(u"MQTT"_s, u"Topic"_s, {})));
    QVERIFY(!ini.readString(u"Telegram"_s, u"Token"_s, {}).isEmpty());
    QVERIFY(!ini.readString(u"Telegram"_s, u"ChatID"_s, {}).isEmpty());
    QVERIFY(databaseProtocols().contains(ini.readString(u"DB"_s, u"Protocol"_s, {})));
    QVERIFY(!ini.readString(u"DB"_s, u"Database"_s, {}).isEmpty());
    QVERIFY(isAcceptedStatement(ini.readString(u"DB"_s, u"ExecSQL"_s, {})));

    QStringList skipped;
    const QList<DnsRecordSettings> records = readDnsRecords(ini, QStringLiteral(QUORIX_INI_EXAMPLE),
                                                            [&](const QString& line) { skipped.append(line); });
    QCOMPARE(skipped, QStringList{});
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).protocol, DnsProtocol::Rfc2136);
    QCOMPARE(records.at(1).protocol, DnsProtocol::Dyndns2);
    QCOMPARE(records.at(2).protocol, DnsProtocol::Url);
    const DnsRecordSettings defaults;
    QCOMPARE(records.at(0).port, defaults.port);
    QCOMPARE(records.at(0).ttl, defaults.ttl);
    QCOMPARE(records.at(0).keyAlgorithm, defaults.keyAlgorithm);
}

QTEST_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
