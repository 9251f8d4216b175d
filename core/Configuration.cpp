/*
 * Reads single settings from the INI file, replacing missing or unsuitable values by defaults, and
 * checks or reshapes values that callers pass in. The functions keep no state between calls, so
 * they need no order.
 */
#include "core/Configuration.h"

#include "core/IniFile.h"
#include "core/channels/DatabaseProtocols.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

QString iniPathForExecutable(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    const QString name = executable.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts no extension: "quorix.bin" gives "quorix.ini", but ".quorix"
    // gives ".quorix.ini".
    const QString baseName = dot > 0 ? name.left(dot) : name;
    return executable.absolutePath() + u'/' + baseName + u".ini"_s;
}

int queryIntervalSeconds(const IniFile& ini)
{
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
        // Compared without case, so that a key written "ipversion" does not have its value queried
        // as a URL.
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
    return !host.isEmpty() && port >= 1 && port <= 65535 && !topic.isEmpty();
}

bool mqttRetain(const IniFile& ini)
{
    return ini.readString(u"MQTT"_s, u"Retain"_s, QString()) == u"1"_s;
}

QString mqttDiscoveryPrefix(const IniFile& ini)
{
    QString prefix = ini.readString(u"MQTT"_s, u"Discovery"_s, QString());
    // "homeassistant//" becomes "homeassistant"; a value of slashes alone becomes empty and so
    // turns discovery off.
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

bool desktopNotificationsOn(const IniFile& ini)
{
    return ini.readString(u"Prog"_s, u"Notify"_s, QString()) != u"0"_s;
}

QStringList databaseProtocols()
{
    using namespace DatabaseProtocol;
    return {Sqlite, MariaDb, MySql, Postgres, SqlServer, Ado, Asa, Firebird, InterBase, Oracle, Sybase};
}

// Seven characters cover the keyword and its blank: "update t" passes as "UPDATE ", while a
// leading blank or a tab after the keyword fails.
bool isAcceptedStatement(const QString& statement)
{
    // Only the letters a to z count as equal in either case, as SQL keywords are ASCII.
    QString head = statement.left(7);
    for (QChar& c : head) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return head == u"UPDATE "_s || head == u"INSERT "_s;
}

namespace {
QString reportItem(const QString& item)
{
    // Quotes an item that holds the separator, doubling its inner quotes, so that the colon in
    // C:\data.db does not look like the start of another item.
    if (!item.contains(u':') && !item.contains(u'"'))
        return item;
    QString quoted = item;
    return u'"' + quoted.replace(u"\""_s, u"\"\""_s) + u'"';
}
} // namespace

QString dbReportLine(const DbConnectionSettings& settings)
{
    QStringList items{reportItem(settings.protocol)};
    if (!settings.hostName.isEmpty())
        items.append(reportItem(settings.hostName));
    // Port 0 counts as not set and, like an empty host, leaves no gap between colons.
    if (settings.port > 0)
        items.append(QString::number(settings.port));
    if (!settings.database.isEmpty())
        items.append(reportItem(settings.database));
    return u"DB: "_s + items.join(u':');
}

QString dropQuotedPlaceholders(const QString& statement)
{
    QString result = statement;
    // Only quotes directly around the placeholder go; "IP $IP$" in quotes keeps them.
    return result.replace(u"\"$IP$\""_s, u"$IP$"_s);
}
