#pragma once

#include "core/channels/DbConnectionSettings.h"
#include "core/channels/MqttTlsFiles.h"
#include "core/dns/DnsRecordSettings.h"

#include <QStringList>

#include <chrono>
#include <functional>

class IniFile;

// The settings, read once from the INI file at start. The watcher keeps this one value and hands a
// copy to every query cycle, so a cycle never shares a setting with anyone while it runs; a new
// key is added here and in readConfiguration, and nowhere else.
struct Configuration {
    int iInterval = 0;   // seconds between two queries; 0 without an INI file: Timer1's 15 s
    int iIpVersion = 4;  // the address family watched: 4 or 6
    bool bConfirm = true;  // a changed address goes out only once a second page confirms it
    bool bRouter = true;   // ask the LAN's router for its WAN address
    bool bNotify = true;   // desktop notifications
    bool bHistory = true;  // record periods, outages and unwatched spans in history.sqlite
    QStringList slUrls;
    QString sTelegramToken;
    QString sTelegramChatId;
    QString sMqttHost;
    int iMqttPort = 0;
    QString sMqttTopic;
    QString sMqttUser;
    QString sMqttPassword;
    bool bMqttRetain = false;
    QString sMqttDiscovery;  // Home Assistant's discovery prefix; empty: no discovery
    bool bMqttTls = false;   // TLS and nothing else with the broker
    MqttTlsFiles mqttTlsFiles;  // CAFile, CertFile and KeyFile, looked up; read only with TLS
    bool bMqttV311 = false;  // MQTT 3.1.1 rather than 3.1
    QString sRunCmd;
    QString sRunParam;
    QString sExecSql;
    QStringList slProtocols;  // filled only when the INI file has a [DB] section
    DbConnectionSettings DB;  // an empty protocol: no database channel
    QList<DnsRecordSettings> dnsRecords;  // the [DNS…] sections that can work, in file order
};

// The echo pages asked after the configured ones, for each address family: host name and path.
struct BuiltInEndpoints {
    QStringList ipv4;
    QStringList ipv6;
};

// Reads the INI file into the settings and reports each configured channel through report, in the
// order of the start-up report; the built-in pages of the watched family follow the configured
// URLs. No file: the settings stay as they are made, with the built-in pages. Throws
// std::runtime_error when the file exists but cannot be read. tlsAvailable: Telegram needs TLS, so
// without it its keys are not even read, and the built-in pages are asked over http.
Configuration readConfiguration(const QString& iniFile, bool tlsAvailable, const BuiltInEndpoints& builtIn,
                                const std::function<void(const QString& line)>& report);

// The time between two queries: iInterval, or 15 s where no INI file gave one.
std::chrono::milliseconds queryInterval(const Configuration& settings);

// Rules by which the INI file's values become the settings.

// The file beside the executable that bears its base name, with ".ini" as its extension.
QString iniPathForExecutable(const QString& executablePath);

// [Prog] Intervall in seconds, clamped into 10 to 3600; 60 when absent or no integer.
int queryIntervalSeconds(const IniFile& ini);

// The [Link] key that chooses the address family; every other key of the section is a URL.
inline constexpr QLatin1StringView kIpVersionKey{"IPVersion"};

// [Link] IPVersion: 6 watches the IPv6 address; anything else, or no key, the IPv4 address.
int watchedIpVersion(const IniFile& ini);

// The values of the [Link] keys but IPVersion, in file order, empty values skipped.
QStringList configuredUrls(const IniFile& ini);

bool isMqttChannelOn(const QString& host, int port, const QString& topic);

// [Prog] Confirm: 0 hands a changed address on as the first page gives it; 1, any other value or
// no key has further pages confirm it first.
bool addressConfirmation(const IniFile& ini);

// [MQTT] Retain: 1 sets the retain flag on the published answer; 0, any other value or no key
// leaves it off.
bool mqttRetain(const IniFile& ini);

// [MQTT] TLS: 1 speaks TLS with the broker; 0, any other value or no key plain MQTT.
bool mqttTls(const IniFile& ini);

// [MQTT] Version: 3.1.1 speaks MQTT 3.1.1; any other value or no key MQTT 3.1.
bool mqttVersion311(const IniFile& ini);

// [Prog] Router: 0 turns asking the LAN's router off; 1, any other value or no key leaves it on.
bool routerOn(const IniFile& ini);

// [MQTT] Discovery: the Home Assistant discovery prefix, usually "homeassistant", without a
// trailing "/"; empty (discovery off) when the key is missing or empty.
QString mqttDiscoveryPrefix(const IniFile& ini);

// [Prog] Notify: 0 turns the desktop notifications off; 1, any other value or no key leaves them on.
bool desktopNotificationsOn(const IniFile& ini);

// [Prog] History: 0 turns the history file off; 1, any other value or no key leaves it on.
bool historyOn(const IniFile& ini);

// The accepted database protocols; the position of a protocol matters (only the first needs no host).
QStringList databaseProtocols();

// True when the statement begins with "UPDATE " or "INSERT ", letters compared without case.
bool isAcceptedStatement(const QString& statement);

// "DB: " and the connection items protocol, host, port and database, joined by ":".
QString dbReportLine(const DbConnectionSettings& settings);

// Drops the double quotes written around "$IP$": the database writer puts the answer in as a
// literal of its own.
QString dropQuotedPlaceholders(const QString& statement);
