#include "core/settings/SecretFiles.h"

#include "core/settings/CredentialFiles.h"
#include "core/settings/IniFile.h"
#include "core/settings/SecretsExposure.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// More than any password, token or key: a file named by mistake (a log, an image) is not read whole.
constexpr qint64 kMostBytesRead = 64 * 1024;

// The secret a file holds, or why it holds none: "fehlt", "ist nicht lesbar", "ist leer".
SecretValue secretOfFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {{}, u"fehlt"_s};
    QFile file(path);
    // Only a plain file: a folder cannot be read, and opening a named pipe would wait for a writer
    // that may never come, holding the start.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {{}, u"ist nicht lesbar"_s};
    QByteArray bytes = file.read(kMostBytesRead);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (const qsizetype lineBreak = bytes.indexOf('\n'); lineBreak >= 0)
        bytes.truncate(lineBreak);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return {{}, u"ist leer"_s};
    return {QString::fromUtf8(bytes), {}};
}
} // namespace

SecretFiles::SecretFiles(const IniFile& ini, const QString& iniPath, Report report, QProcessEnvironment environment)
    : m_ini(ini)
    , m_iniPath(iniPath)
    , m_report(std::move(report))
    , m_environment(std::move(environment))
{
}

SecretValue SecretFiles::read(const QString& section, const QString& key, const QString& prefix) const
{
    const QString inIni = m_ini.readString(section, key, QString());
    const QString fileKey = key + u"File"_s;
    const QString configured = m_ini.readString(section, fileKey, QString());
    if (configured.isEmpty())
        return {inIni, {}};

    if (!inIni.isEmpty())
        m_report(u"%1%2 und %3 sind beide gesetzt; es gilt %3."_s.arg(prefix, key, fileKey));
    const QString path = credentialFilePath(configured, m_iniPath, m_environment);
    SecretValue secret = secretOfFile(path);
    if (!secret.problem.isEmpty())
        return {{}, u"%1 %2 %3"_s.arg(fileKey, path, secret.problem)};
    if (const QString exposure = secretFileExposureLine(prefix, path); !exposure.isEmpty())
        m_report(exposure);
    return secret;
}

std::optional<QString> SecretFiles::channelSecret(const QString& section, const QString& key) const
{
    const QString prefix = section + u": "_s;
    SecretValue secret = read(section, key, prefix);
    if (!secret.problem.isEmpty()) {
        m_report(u"%1%2; %3 bleibt aus."_s.arg(prefix, secret.problem, section));
        return std::nullopt;
    }
    return std::move(secret.value);
}
