#pragma once

#include <QByteArray>
#include <QString>

// Home Assistant's MQTT discovery: a retained configuration message that makes the WAN address
// appear as a sensor of a "Quorix" device, with no set-up in Home Assistant.

// The sensor's object id, also its unique id: "quorix_", the host name and the topic in the
// characters discovery allows (lower-case letters, digits, "_" and "-"; every other run of
// characters becomes one "_"), then eight hex digits of a hash of the exact host name and topic.
// The same watcher keeps its id across restarts; two watchers whose topics differ get two ids,
// even where their topics read alike in those characters ("wan/ip" and "wan_ip").
QString discoveryObjectId(const QString& hostName, const QString& topic);

// "<prefix>/sensor/<object id>/config".
QByteArray discoveryConfigTopic(const QString& prefix, const QString& objectId);

// The configuration as JSON: name, unique_id and object_id, the state topic, a value template that
// takes the first line of the answer (a state holds at most 255 characters, the answer may be
// longer), an icon and the device with the program's version.
QByteArray discoveryConfig(const QString& objectId, const QString& stateTopic, const QString& hostName,
                           const QString& version);
