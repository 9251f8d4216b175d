#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

class IniFile;

// What a secret key gives: the secret, or why the file named for it gives none.
struct SecretValue {
    QString value;    // empty where neither the key nor a file gives one
    QString problem;  // "PasswordFile /etc/quorix/mqtt-password fehlt"; empty when all is well
};

// The secrets of the INI file, each of which may stand in a file of its own instead: the key with
// "File" appended names it ([MQTT] PasswordFile=mqtt-password). Such a file is looked up as
// credentialFilePath says, read once and at most 64 KiB of it, and its secret is the content up
// to the first line break, without a trailing CR or a leading UTF-8 byte-order mark. The file wins
// over the key. No line ever shows a secret, only the key and the path.
class SecretFiles {
public:
    using Report = std::function<void(const QString& line)>;

    SecretFiles(const IniFile& ini, const QString& iniPath, Report report,
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    // The secret of key in section. The lines reported begin with prefix ("DNS: [DNS-home] "): that
    // both keys are set and the file wins, and that group or others may read or write the file. A
    // file that is missing, unreadable or empty gives no secret and a problem instead.
    SecretValue read(const QString& section, const QString& key, const QString& prefix) const;

    // The same for a channel whose section bears its name (MQTT, Telegram, DB): a problem is
    // reported as the channel's line, "MQTT: PasswordFile … fehlt; MQTT bleibt aus.", and gives
    // no secret, so that the caller leaves the channel off.
    std::optional<QString> channelSecret(const QString& section, const QString& key) const;

private:
    const IniFile& m_ini;
    QString m_iniPath;
    Report m_report;
    QProcessEnvironment m_environment;
};
