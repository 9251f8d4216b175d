/*
 * Builds the warning line, with a chmod command ready to paste, for a file that group or others
 * may read or write. For the INI file two things must come together, loose permissions and a
 * secret in it; a secret's own file is judged by its permissions alone. Both ways share the
 * permission test and the shell quoting, and an empty text means there is nothing to report.
 */
#include "core/settings/SecretsExposure.h"

#include "core/settings/IniFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// A [DNS…] section holds a key's secret, a password, or an update URL of the provider's own,
// which carries a token.
bool dnsSectionHoldsSecret(const IniFile& ini, const QString& section)
{
    const auto holds = [&](const QString& key) { return !ini.readString(section, key, QString()).isEmpty(); };
    // A URL counts only together with Protocol=url, whose spelling may vary: " URL " passes as
    // well.
    return holds(u"KeySecret"_s) || holds(u"Password"_s)
        || (ini.readString(section, u"Protocol"_s, QString()).trimmed().compare(u"url"_s, Qt::CaseInsensitive) == 0
            && holds(u"URL"_s));
}

bool holdsSecret(const IniFile& ini)
{
    if (!ini.readString(u"MQTT"_s, u"Password"_s, QString()).isEmpty()
        || !ini.readString(u"DB"_s, u"Password"_s, QString()).isEmpty()
        || !ini.readString(u"Telegram"_s, u"Token"_s, QString()).isEmpty())
        return true;
    // DNS sections are known by their prefix alone, so all sections are walked; [dns-home] counts
    // too.
    const QStringList sections = ini.sections();
    return std::any_of(sections.cbegin(), sections.cend(), [&](const QString& section) {
        return section.startsWith(u"DNS"_s, Qt::CaseInsensitive) && dnsSectionHoldsSecret(ini, section);
    });
}

// The path as a shell word, so that the fix can be pasted as it stands.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_./+,:@%-]+$"_s);
    if (plain.match(path).hasMatch())
        return path;
    // Inside single quotes the shell takes everything literally but the quote itself, so each one
    // closes the quoting, adds an escaped quote and reopens it: it's.ini becomes 'it'\''s.ini'.
    return u'\'' + QString(path).replace(u"'"_s, u"'\\''"_s) + u'\'';
}

bool groupOrOthersMayReach(const QString& path)
{
    constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                                | QFile::WriteOther;
    // One of the four bits is enough: mode 0640 counts, 0600 and 0711 do not.
    return QFile::permissions(path) & kGroupOrOthers;
}
} // namespace

QString secretsExposureLine(const QString& iniPath, const IniFile& ini)
{
    if (!groupOrOthersMayReach(iniPath) || !holdsSecret(ini))
        return {};
    return u"INI: %1 enthält Kennwörter und ist für Gruppe oder andere zugänglich. Abhilfe: chmod 600 %2"_s.arg(
        iniPath, shellWord(iniPath));
}

QString secretFileExposureLine(const QString& prefix, const QString& path)
{
    if (!groupOrOthersMayReach(path))
        return {};
    return u"%1%2 enthält Zugangsdaten und ist für Gruppe oder andere zugänglich. Abhilfe: chmod 600 %3"_s.arg(
        prefix, path, shellWord(path));
}
