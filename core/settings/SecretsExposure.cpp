#include "core/settings/SecretsExposure.h"

#include "core/settings/IniFile.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
bool holdsSecret(const IniFile& ini)
{
    return !ini.readString(u"MQTT"_s, u"Password"_s, QString()).isEmpty()
        || !ini.readString(u"DB"_s, u"Password"_s, QString()).isEmpty()
        || !ini.readString(u"Telegram"_s, u"Token"_s, QString()).isEmpty();
}

// The path as a shell word, so that the fix can be pasted as it stands.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_./+,:@%-]+$"_s);
    if (plain.match(path).hasMatch())
        return path;
    return u'\'' + QString(path).replace(u"'"_s, u"'\\''"_s) + u'\'';
}
} // namespace

QString secretsExposureLine(const QString& iniPath, const IniFile& ini)
{
    constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                                | QFile::WriteOther;
    if (!(QFile::permissions(iniPath) & kGroupOrOthers) || !holdsSecret(ini))
        return {};
    return u"INI: %1 enthält Kennwörter und ist für Gruppe oder andere zugänglich. Abhilfe: chmod 600 %2"_s.arg(
        iniPath, shellWord(iniPath));
}
