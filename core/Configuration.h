#pragma once

#include "core/DbConnectionSettings.h"

#include <QStringList>

class IniFile;

// Rules by which the INI file's values become the window's settings.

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

// [MQTT] Retain: 1 sets the retain flag on the published answer; 0, any other value or no key
// leaves it off.
bool mqttRetain(const IniFile& ini);

// [MQTT] Discovery: the Home Assistant discovery prefix, usually "homeassistant", without a
// trailing "/"; empty (discovery off) when the key is missing or empty.
QString mqttDiscoveryPrefix(const IniFile& ini);

// [Prog] Notify: 0 turns the desktop notifications off; 1, any other value or no key leaves them on.
bool desktopNotificationsOn(const IniFile& ini);

// The accepted database protocols; the position of a protocol matters (only the first needs no host).
QStringList databaseProtocols();

// True when the statement begins with "UPDATE " or "INSERT ", letters compared without case.
bool isAcceptedStatement(const QString& statement);

// "DB: " and the connection items protocol, host, port and database, joined by ":".
QString dbReportLine(const DbConnectionSettings& settings);

// Drops the double quotes written around "$IP$": the database writer puts the answer in as a
// literal of its own.
QString dropQuotedPlaceholders(const QString& statement);
