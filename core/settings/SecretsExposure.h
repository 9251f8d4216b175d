#pragma once

#include <QString>

class IniFile;

// The INI file holds the MQTT and database passwords, the Telegram bot token, and the keys,
// passwords and update URLs with tokens of the DNS records. When it holds one of them and group or
// others may read or write it, the start-up report's line that says so and
// how to close it; otherwise an empty text. The settings are read all the same.
QString secretsExposureLine(const QString& iniPath, const IniFile& ini);
