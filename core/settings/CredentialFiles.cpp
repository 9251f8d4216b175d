/*
 * Resolves a file name from the INI file to a path.
 */
#include "core/settings/CredentialFiles.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString credentialFilePath(const QString& configured, const QString& iniPath, const QProcessEnvironment& environment)
{
    // An empty name must stay empty: joined to a folder, it would come out as the folder itself.
    if (configured.isEmpty() || QDir::isAbsolutePath(configured))
        return configured;
    const QString credentials = environment.value(u"CREDENTIALS_DIRECTORY"_s);
    const QString folder = credentials.isEmpty() ? QFileInfo(iniPath).absolutePath() : credentials;
    return QDir::cleanPath(folder + u'/' + configured);
}
