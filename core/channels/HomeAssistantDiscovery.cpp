/*
 * Builds the topic and JSON payload that announce one sensor, as pure string functions that send
 * nothing themselves. The id from discoveryObjectId() goes into both the config topic and the
 * payload, so callers must pass the same one to each.
 */
#include "core/channels/HomeAssistantDiscovery.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// An underscore is itself outside the kept set, so runs of them collapse too: "/Wan__IP (1)"
// becomes "_wan_ip_1_", then "wan_ip_1". Text with no allowed character gives an empty string.
QString discoveryCharacters(const QString& text)
{
    static const QRegularExpression others(u"[^a-z0-9-]+"_s);
    QString allowed = text.toLower().replace(others, u"_"_s);
    while (allowed.startsWith(u'_'))
        allowed.remove(0, 1);
    while (allowed.endsWith(u'_'))
        allowed.chop(1);
    return allowed;
}
} // namespace

QString discoveryObjectId(const QString& hostName, const QString& topic)
{
    // The line feed keeps the boundary between the two: without it, "ab" with "c" would hash like
    // "a" with "bc".
    const QByteArray hash = QCryptographicHash::hash((hostName + u'\n' + topic).toUtf8(), QCryptographicHash::Sha1);
    QString id = u"quorix"_s;
    for (const QString& part : {discoveryCharacters(hostName), discoveryCharacters(topic)}) {
        // Skipping an empty part avoids a doubled underscore; the hash still tells such ids apart.
        if (!part.isEmpty())
            id += u'_' + part;
    }
    return id + u'_' + QString::fromLatin1(hash.toHex().left(8));
}

QByteArray discoveryConfigTopic(const QString& prefix, const QString& objectId)
{
    return (prefix + u"/sensor/"_s + objectId + u"/config"_s).toUtf8();
}

QByteArray discoveryConfig(const QString& objectId, const QString& stateTopic, const QString& hostName,
                           const QString& version)
{
    // The identifier depends on the host name alone, so sensors for several topics of one host
    // share a device.
    const QJsonObject device{
        {u"identifiers"_s, QJsonArray{u"quorix_"_s + discoveryCharacters(hostName)}},
        {u"name"_s, u"Quorix"_s},
        {u"manufacturer"_s, u"Quorix-Entwickler"_s},
        {u"model"_s, u"WAN-Adresse von "_s + hostName},
        {u"sw_version"_s, version},
    };
    const QJsonObject config{
        {u"name"_s, u"WAN-Adresse "_s + stateTopic},
        {u"unique_id"_s, objectId},
        {u"object_id"_s, objectId},
        {u"state_topic"_s, stateTopic},
        // The first line without the blanks around it, cut to the 255 characters of a state.
        {u"value_template"_s, u"{{ ((value.splitlines() or [''])[0] | trim)[:255] }}"_s},
        {u"icon"_s, u"mdi:ip-network"_s},
        {u"device"_s, device},
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}
