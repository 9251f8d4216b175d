#include "core/dns/DnsRecordSettings.h"
#include "core/settings/IniFile.h"
#include "core/settings/SecretsExposure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The [DNS…] sections as the start reads them: which records come about, in which order, what the
// start-up report says of each, and which settings count for the remembered state.
class TestDnsSettings : public QObject {
    Q_OBJECT

private slots:
    void recordsAndStartLines_data();
    void recordsAndStartLines();
    void settingsKeyFollowsEverySetting();
    void secretsWarningCoversDnsKeys_data();
    void secretsWarningCoversDnsKeys();
};

namespace {
const QByteArray kRfc2136Keys = "Server=192.0.2.53\nKeyName=quorix.\nKeySecret=c2VjcmV0IGtleSBieXRlcw==\n";

QStringList reportOf(const QByteArray& ini)
{
    IniFile file;
    file.loadFromData(ini);
    QStringList lines;
    // No section names a secret file, so the INI file's place does not matter.
    for (const DnsRecordSettings& record :
         readDnsRecords(file, u"/etc/quorix/quorix.ini"_s, [&lines](const QString& line) { lines << line; }))
        lines << dnsStartLine(record);
    return lines;
}
} // namespace

void TestDnsSettings::recordsAndStartLines_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("report");

    QTest::newRow("each protocol, in file order, any letter case of the section")
        << QByteArray("[dns-b]\nProtocol=dyndns2\nName=a.example.org, b.example.org\n"
                      "URL=https://members.example.net/nic/update\nUsername=u\nPassword=p\n"
                      "[Prog]\nIntervall=60\n"
                      "[DNS]\nProtocol=RFC2136\nName=home.example.org\n" + kRfc2136Keys + "Port=5353\n"
                      "[DNS2]\nProtocol=url\nName=cam.example.org\nURL=https://api.example.net/u?token=SECRET&ip=$IP$\n")
        << QStringList{u"DNS: a.example.org, b.example.org (dyndns2, members.example.net)"_s,
                       u"DNS: home.example.org (rfc2136, 192.0.2.53:5353)"_s,
                       u"DNS: cam.example.org (url, api.example.net)"_s};
    QTest::newRow("an IPv6 server is bracketed before its port")
        << QByteArray("[DNS]\nProtocol=rfc2136\nName=h.example.org\nServer=2001:db8::53\nKeyName=k\n"
                      "KeySecret=c2VjcmV0\n")
        << QStringList{u"DNS: h.example.org (rfc2136, [2001:db8::53]:53)"_s};
    QTest::newRow("a section that only begins like DNS is no record")
        << QByteArray("[Prog]\nK=1\n[MyDNS]\nProtocol=url\nName=x\nURL=https://e.example.net/\n") << QStringList{};
    QTest::newRow("a section of comments alone is absent")
        << QByteArray("[DNS]\n;Protocol=url\n;Name=x\n[Prog]\nK=1\n") << QStringList{};
    QTest::newRow("no or an unknown protocol")
        << QByteArray("[DNS]\nName=h.example.org\n[DNS2]\nProtocol=nsupdate\nName=h.example.org\n")
        << QStringList{u"DNS: [DNS] wird übergangen: Protocol fehlt oder ist unbekannt (rfc2136, dyndns2 oder url)."_s,
                       u"DNS: [DNS2] wird übergangen: Protocol fehlt oder ist unbekannt (rfc2136, dyndns2 oder url)."_s};
    QTest::newRow("no name") << QByteArray("[DNS]\nProtocol=url\nURL=https://e.example.net/\n")
                             << QStringList{u"DNS: [DNS] wird übergangen: Name fehlt."_s};
    QTest::newRow("a key algorithm ldns cannot sign with")
        << QByteArray("[DNS]\nProtocol=rfc2136\nName=h.example.org\n" + kRfc2136Keys + "KeyAlgorithm=hmac-sha384\n")
        << QStringList{u"DNS: [DNS] wird übergangen: KeyAlgorithm hmac-sha384 wird nicht unterstützt (hmac-sha256, "
                       "hmac-sha512 oder hmac-sha1)."_s};
    QTest::newRow("a secret that is no base64, never shown")
        << QByteArray("[DNS]\nProtocol=rfc2136\nName=h.example.org\nServer=192.0.2.53\nKeyName=k\nKeySecret=not*base64\n")
        << QStringList{u"DNS: [DNS] wird übergangen: KeySecret ist kein Base64."_s};
    QTest::newRow("no server") << QByteArray("[DNS]\nProtocol=rfc2136\nName=h.example.org\nKeyName=k\nKeySecret=c2VjcmV0\n")
                               << QStringList{u"DNS: [DNS] wird übergangen: Server fehlt."_s};
    QTest::newRow("an update URL that is no http(s) URL, never shown")
        << QByteArray("[DNS]\nProtocol=url\nName=h.example.org\nURL=ftp://u:SECRET@e.example.net/\n")
        << QStringList{u"DNS: [DNS] wird übergangen: URL fehlt oder ist keine http(s)-URL."_s};
    QTest::newRow("a Success that is no regular expression")
        << QByteArray("[DNS]\nProtocol=url\nName=h.example.org\nURL=https://e.example.net/\nSuccess=(ok\n")
        << QStringList{u"DNS: [DNS] wird übergangen: Success ist kein gültiger regulärer Ausdruck."_s};
}

void TestDnsSettings::recordsAndStartLines()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, report);

    const QStringList lines = reportOf(ini);
    QCOMPARE(lines, report);
    for (const QString& line : lines)
        QVERIFY2(!line.contains(u"SECRET"_s) && !line.contains(u"c2VjcmV0"_s), qPrintable(line));
}

// The remembered state of a record is kept under this key: a corrected password or secret must
// lift a stop, and the same settings must find their state again after a restart.
void TestDnsSettings::settingsKeyFollowsEverySetting()
{
    DnsRecordSettings record;
    record.protocol = DnsProtocol::Dyndns2;
    record.name = u"home.example.org"_s;
    record.url = u"https://members.example.net/nic/update"_s;
    record.username = u"anna"_s;
    record.password = u"wrong"_s;
    const QByteArray key = settingsKey(record);
    QCOMPARE(settingsKey(record), key);
    QVERIFY(!key.contains("wrong"));

    DnsRecordSettings corrected = record;
    corrected.password = u"right"_s;
    QVERIFY(settingsKey(corrected) != key);
    // Values do not run together: "ab" + "c" is not "a" + "bc".
    DnsRecordSettings shifted = record;
    shifted.username = u"ann"_s;
    shifted.password = u"awrong"_s;
    QVERIFY(settingsKey(shifted) != key);
}

void TestDnsSettings::secretsWarningCoversDnsKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("warned");

    QTest::newRow("KeySecret") << QByteArray("[DNS]\nProtocol=rfc2136\nKeySecret=c2VjcmV0\n") << true;
    QTest::newRow("Password") << QByteArray("[DNS-home]\nProtocol=dyndns2\nPassword=p\n") << true;
    QTest::newRow("the URL of the url protocol carries a token")
        << QByteArray("[dns2]\nProtocol=url\nURL=https://api.example.net/?token=t\n") << true;
    QTest::newRow("the URL of dyndns2 carries none")
        << QByteArray("[DNS]\nProtocol=dyndns2\nURL=https://members.example.net/nic/update\n") << false;
    QTest::newRow("a section that is no DNS record") << QByteArray("[Notes]\nPassword=p\n") << false;
    QTest::newRow("secrets in files of their own, which the INI file only names")
        << QByteArray("[DNS]\nProtocol=rfc2136\nKeySecretFile=dns-key\n[DNS2]\nProtocol=url\nURLFile=dns-url\n"
                      "[MQTT]\nPasswordFile=mqtt-password\n[Telegram]\nTokenFile=bot\n[DB]\nPasswordFile=db\n")
        << false;
}

void TestDnsSettings::secretsWarningCoversDnsKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, warned);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"quorix.ini"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    IniFile parsed;
    parsed.loadFromData(ini);
    QCOMPARE(!secretsExposureLine(path, parsed).isEmpty(), warned);
}

QTEST_GUILESS_MAIN(TestDnsSettings)
#include "tst_dnssettings.moc"
