#pragma once

#include <QString>

class IniFile;

// The INI file holds the MQTT and database passwords, the Telegram bot token, and the keys,
// passwords and update URLs with tokens of the DNS records, unless they stand in files of their
// own (PasswordFile=…), which the INI file only names. When it holds one of them and group or
// others may read or write it, the start-up report's line that says so and
// how to close it; otherwise an empty text. The settings are read all the same.
QString secretsExposureLine(const QString& iniPath, const IniFile& ini);

// A file of its own that holds a secret or a private key, when group or others may read or write
// it: the line that says so and how to close it, after prefix ("MQTT: "); otherwise an empty
// text. The file is used all the same.
QString secretFileExposureLine(const QString& prefix, const QString& path);
