/*
 * Builds the one Configuration value the program runs on. readConfiguration has readIniFile load
 * the file, then passes the same IniFile, SecretFiles and report callback through one reader per
 * section, and finally appends the built-in echo pages. The calls run in the order in which their
 * lines are to appear in the start-up report. Channels carry no on/off flag: MQTT, Telegram and
 * the database count as off when a required field is empty, so a reader switches its channel off
 * by clearing or not filling that field.
 */
#include "core/settings/Configuration.h"

#include "core/address/EchoEndpoints.h"
#include "core/settings/CredentialFiles.h"
#include "core/settings/IniFile.h"
#include "core/settings/SecretFiles.h"
#include "core/settings/SecretsExposure.h"
#include "core/address/TextLines.h"
#include "core/channels/DatabaseProtocols.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

QString iniPathForExecutable(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    const QString name = executable.fileName();
    // Only the last extension goes, and a dot at position 0 is part of the name: "a.b.exe" gives
    // "a.b.ini", ".tool" gives ".tool.ini".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString baseName = dot > 0 ? name.left(dot) : name;
    return executable.absolutePath() + u'/' + baseName + u".ini"_s;
}

int queryIntervalSeconds(const IniFile& ini)
{
    // A 5 becomes 10 and 7200 becomes 3600, while "60s" is no integer and gives 60. As even 0
    // becomes 10, an iInterval of 0 can only mean that there was no INI file, which queryInterval
    // relies on.
    return std::clamp(ini.readInteger(u"Prog"_s, u"Intervall"_s, 60), 10, 3600);
}

int watchedIpVersion(const IniFile& ini)
{
    return ini.readInteger(u"Link"_s, kIpVersionKey, 4) == 6 ? 6 : 4;
}

QStringList configuredUrls(const IniFile& ini)
{
    QStringList urls;
    for (const QString& key : ini.keys(u"Link"_s)) {
        if (key.compare(kIpVersionKey, Qt::CaseInsensitive) == 0)
            continue;
        const QString url = ini.readString(u"Link"_s, key, QString());
        if (!url.isEmpty())
            urls.append(url);
    }
    return urls;
}

bool isMqttChannelOn(const QString& host, int port, const QString& topic)
{
    // A missing or malformed port is read as 0 and so leaves the channel off.
    return !host.isEmpty() && port >= 1 && port <= 65535 && !topic.isEmpty();
}

bool addressConfirmation(const IniFile& ini)
{
    // The value is compared as text, so "false" or "00" also leaves confirmation on.
    return ini.readString(u"Prog"_s, u"Confirm"_s, QString()) != u"0"_s;
}

bool mqttRetain(const IniFile& ini)
{
    return ini.readString(u"MQTT"_s, u"Retain"_s, QString()) == u"1"_s;
}

bool mqttTls(const IniFile& ini)
{
    return ini.readString(u"MQTT"_s, u"TLS"_s, QString()) == u"1"_s;
}

bool mqttVersion311(const IniFile& ini)
{
    return ini.readString(u"MQTT"_s, u"Version"_s, QString()) == u"3.1.1"_s;
}

bool routerOn(const IniFile& ini)
{
    return ini.readString(u"Prog"_s, u"Router"_s, QString()) != u"0"_s;
}

QString mqttDiscoveryPrefix(const IniFile& ini)
{
    // Every trailing slash goes: "homeassistant//" becomes "homeassistant", and a lone "/" becomes
    // empty, which means no discovery.
    QString prefix = ini.readString(u"MQTT"_s, u"Discovery"_s, QString());
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

bool desktopNotificationsOn(const IniFile& ini)
{
    return ini.readString(u"Prog"_s, u"Notify"_s, QString()) != u"0"_s;
}

bool historyOn(const IniFile& ini)
{
    return ini.readString(u"Prog"_s, u"History"_s, QString()) != u"0"_s;
}

QStringList databaseProtocols()
{
    using namespace DatabaseProtocol;
    // Sqlite must stay first: readDatabaseSection demands a host name for any protocol at another
    // position.
    return {Sqlite, MariaDb, MySql, Postgres, SqlServer, Ado, Asa, Firebird, InterBase, Oracle, Sybase};
}

bool isAcceptedStatement(const QString& statement)
{
    // Only the letters a to z count as equal in either case, as SQL keywords are ASCII.
    QString head = statement.left(7);
    // The blank is the seventh character compared, so "update t" passes while "UPDATES" or a bare
    // "UPDATE" does not.
    for (QChar& c : head) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return head == u"UPDATE "_s || head == u"INSERT "_s;
}

namespace {
QString reportItem(const QString& item)
{
    // The report line joins its items with ":", so an item holding one is quoted to keep the
    // borders readable: C:\a.db becomes "C:\a.db". Quotes inside are doubled, so a"b becomes
    // "a""b".
    if (!item.contains(u':') && !item.contains(u'"'))
        return item;
    QString quoted = item;
    return u'"' + quoted.replace(u"\""_s, u"\"\""_s) + u'"';
}
} // namespace

QString dbReportLine(const DbConnectionSettings& settings)
{
    // Empty items and a port of 0 are left out together with their colon. User and password never
    // go into this line.
    QStringList items{reportItem(settings.protocol)};
    if (!settings.hostName.isEmpty())
        items.append(reportItem(settings.hostName));
    if (settings.port > 0)
        items.append(QString::number(settings.port));
    if (!settings.database.isEmpty())
        items.append(reportItem(settings.database));
    return u"DB: "_s + items.join(u':');
}

QString dropQuotedPlaceholders(const QString& statement)
{
    // replace() works in place, hence the copy. A placeholder in single quotes is left as it
    // stands.
    QString result = statement;
    return result.replace(u"\"$IP$\""_s, u"$IP$"_s);
}

namespace {

using Report = std::function<void(const QString& line)>;

void readRunSection(const IniFile& ini, Configuration& settings, const Report& report)
{
    settings.sRunCmd = ini.readString(u"Run"_s, u"Cmd"_s, QString());
    settings.sRunParam = ini.readString(u"Run"_s, u"Param"_s, QString());
    if (!settings.sRunCmd.isEmpty())
        report(u"Run: "_s + settings.sRunCmd + u' ' + settings.sRunParam);
}

// The key may stand in the certificate file; a key that group or others can read is no secret.
MqttTlsFiles readMqttTlsFiles(const IniFile& ini, const QString& iniFile, const Report& report)
{
    const auto path = [&](const QString& key) {
        const QString configured = ini.readString(u"MQTT"_s, key, QString());
        return configured.isEmpty() ? QString() : credentialFilePath(configured, iniFile);
    };
    // The braces fill the members by position, so these paths must keep the order in which
    // MqttTlsFiles declares them.
    const MqttTlsFiles files{path(u"CAFile"_s), path(u"CertFile"_s), path(u"KeyFile"_s)};
    const QString keyPath = files.keyFile.isEmpty() ? files.certFile : files.keyFile;
    if (!keyPath.isEmpty()) {
        // A readable key is only reported; the paths are returned all the same.
        if (const QString exposure = secretFileExposureLine(u"MQTT: "_s, keyPath); !exposure.isEmpty())
            report(exposure);
    }
    return files;
}

void readMqttSection(const IniFile& ini, const QString& iniFile, const SecretFiles& secrets, Configuration& settings,
                     const Report& report)
{
    settings.sMqttHost = ini.readString(u"MQTT"_s, u"Host"_s, QString());
    settings.iMqttPort = ini.readInteger(u"MQTT"_s, u"Port"_s, 0);
    settings.sMqttTopic = ini.readString(u"MQTT"_s, u"Topic"_s, QString());
    settings.sMqttUser = ini.readString(u"MQTT"_s, u"Username"_s, QString());
    settings.bMqttRetain = mqttRetain(ini);
    settings.sMqttDiscovery = mqttDiscoveryPrefix(ini);
    settings.bMqttTls = mqttTls(ini);
    settings.bMqttV311 = mqttVersion311(ini);
    // A password file is read only for a channel that is on, and one that gives none leaves it off.
    if (isMqttChannelOn(settings.sMqttHost, settings.iMqttPort, settings.sMqttTopic)) {
        // No value at all differs from an empty password: the first clears the host and so turns
        // the channel off, the second is used as it is.
        const std::optional<QString> password = secrets.channelSecret(u"MQTT"_s, u"Password"_s);
        if (!password)
            settings.sMqttHost.clear();
        settings.sMqttPassword = password.value_or(QString());
    }
    // Tested again because the missing password above may have cleared the host; a channel
    // switched off that way gets no report line and no TLS file lookup.
    if (!isMqttChannelOn(settings.sMqttHost, settings.iMqttPort, settings.sMqttTopic))
        return;
    report(u"MQTT: "_s + settings.sMqttHost + u':' + QString::number(settings.iMqttPort) + u':' + settings.sMqttTopic
           + (settings.bMqttTls ? u" (TLS)"_s : QString()));
    if (settings.bMqttTls)
        settings.mqttTlsFiles = readMqttTlsFiles(ini, iniFile, report);
}

void readTelegramSection(const IniFile& ini, const SecretFiles& secrets, Configuration& settings,
                         const Report& report)
{
    settings.sTelegramChatId = ini.readString(u"Telegram"_s, u"ChatID"_s, QString());
    // Without a chat the channel is off: its token is not even read.
    if (!settings.sTelegramChatId.isEmpty())
        settings.sTelegramToken = secrets.channelSecret(u"Telegram"_s, u"Token"_s).value_or(QString());
    // A token that could not be had was turned into an empty string above, so the channel stays
    // off without a line. The line itself names neither token nor chat.
    if (!settings.sTelegramToken.isEmpty() && !settings.sTelegramChatId.isEmpty())
        report(u"Telegram: aktiv."_s);
}

void readDatabaseSection(const IniFile& ini, const SecretFiles& secrets, Configuration& settings,
                         const Report& report)
{
    settings.slProtocols = databaseProtocols();
    DbConnectionSettings& db = settings.DB;
    db.protocol = ini.readString(u"DB"_s, u"Protocol"_s, QString());
    // The iterator points into settings.slProtocols and is used again below, so the list must not
    // change before needsHost is worked out.
    const auto found = std::find_if(settings.slProtocols.cbegin(), settings.slProtocols.cend(),
                                    [&db](const QString& name) { return name.compare(db.protocol, Qt::CaseInsensitive) == 0; });
    // An unlisted protocol stays set without any other setting: the writer still tries it and
    // reports what fails.
    if (found == settings.slProtocols.cend())
        return;

    // Takes the list's own spelling, so later comparisons need not allow for the case used in the
    // INI file.
    db.protocol = *found;
    db.hostName = ini.readString(u"DB"_s, u"HostName"_s, QString());
    db.port = ini.readInteger(u"DB"_s, u"Port"_s, 0);
    db.database = ini.readString(u"DB"_s, u"Database"_s, QString());
    db.user = ini.readString(u"DB"_s, u"User"_s, QString());
    db.libraryLocation = ini.readString(u"DB"_s, u"LibraryLocation"_s, QString());
    settings.sExecSql = trimControls(ini.readString(u"DB"_s, u"ExecSQL"_s, QString()));

    const bool needsHost = found != settings.slProtocols.cbegin();
    // Clearing the protocol is what turns the channel off; the other fields keep what was read.
    // This comes before the password, so no secret is fetched for a channel that cannot work.
    if (db.database.isEmpty() || !isAcceptedStatement(settings.sExecSql) || (needsHost && db.hostName.isEmpty())) {
        db.protocol.clear();
        return;
    }
    const std::optional<QString> password = secrets.channelSecret(u"DB"_s, u"Password"_s);
    if (!password) {
        db.protocol.clear();
        return;
    }
    db.password = *password;
    report(dbReportLine(db));
    settings.sExecSql = dropQuotedPlaceholders(settings.sExecSql);
}

Configuration readIniFile(const QString& iniFile, bool tlsAvailable, const Report& report)
{
    Configuration settings;
    // Without a file the defaults stand, including iInterval 0. A dangling link counts as
    // existing, so it reaches load() and throws instead of passing for a missing file.
    if (!IniFile::exists(iniFile))
        return settings;
    IniFile ini;
    ini.load(iniFile);
    // An exposed file is reported, but reading goes on.
    if (const QString exposure = secretsExposureLine(iniFile, ini); !exposure.isEmpty())
        report(exposure);
    const SecretFiles secrets(ini, iniFile, report);

    settings.iInterval = queryIntervalSeconds(ini);
    settings.bConfirm = addressConfirmation(ini);
    settings.bRouter = routerOn(ini);
    settings.bNotify = desktopNotificationsOn(ini);
    settings.bHistory = historyOn(ini);
    settings.slUrls = configuredUrls(ini);
    settings.iIpVersion = watchedIpVersion(ini);
    if (settings.iIpVersion == 6)
        report(u"Link: IPv6"_s);
    // A section that holds nothing but comments does not count as existing, so its reader is
    // skipped and the defaults stay.
    if (ini.sectionExists(u"Run"_s))
        readRunSection(ini, settings, report);
    if (ini.sectionExists(u"MQTT"_s))
        readMqttSection(ini, iniFile, secrets, settings, report);
    // Needs no section check: without [Telegram] the chat ID is empty and the reader does nothing.
    if (tlsAvailable)
        readTelegramSection(ini, secrets, settings, report);
    if (ini.sectionExists(u"DB"_s))
        readDatabaseSection(ini, secrets, settings, report);
    settings.dnsRecords = readDnsRecords(ini, iniFile, report);
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (const DnsRecordSettings& record : std::as_const(settings.dnsRecords))
        report(dnsStartLine(record));
    return settings;
}

} // namespace

Configuration readConfiguration(const QString& iniFile, bool tlsAvailable, const BuiltInEndpoints& builtIn,
                                const Report& report)
{
    Configuration settings = readIniFile(iniFile, tlsAvailable, report);
    // Appended last so that the configured pages come first. The address family must already have
    // been read, as it picks the list.
    settings.slUrls += echoEndpointUrls(settings.iIpVersion == 6 ? builtIn.ipv6 : builtIn.ipv4, tlsAvailable);
    return settings;
}

std::chrono::milliseconds queryInterval(const Configuration& settings)
{
    // With an INI file the interval is at least 10 s, so the 15 s apply only without one.
    return settings.iInterval > 0 ? std::chrono::seconds(settings.iInterval) : std::chrono::milliseconds(15000);
}
