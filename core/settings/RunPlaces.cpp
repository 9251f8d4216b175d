#include "core/settings/RunPlaces.h"

#include "core/settings/Configuration.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
QString baseDirectory(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + fallbackBelowHome;
}
} // namespace

UserDirectories userDirectoriesFromEnvironment()
{
    return {baseDirectory("XDG_CONFIG_HOME", u".config"_s), baseDirectory("XDG_STATE_HOME", u".local/state"_s)};
}

RunPlaces runPlaces(const QString& executablePath, const QString& configFile, const UserDirectories& directories,
                    const QString& hostName)
{
    RunPlaces places;
    const QString besideExecutable = iniPathForExecutable(executablePath);
    const QString stateFolder = directories.stateHome + u"/quorix"_s;
    if (!configFile.isEmpty()) {
        const QFileInfo config(configFile);
        places.iniFile = config.absoluteFilePath();
        places.dailyLogFolder = stateFolder + u'/' + config.completeBaseName();
    } else if (QFileInfo::exists(besideExecutable)) {
        places.iniFile = besideExecutable;
        places.portable = true;
    } else {
        places.iniFile = directories.configHome + u"/quorix/quorix.ini"_s;
        places.dailyLogFolder = stateFolder;
    }
    // A broker drops the older of two connections with one identifier. The executable's path tells
    // a portable copy from any other; installed watchers share it, so theirs also names their INI
    // file and the machine, which tells two instances or two machines with one user name apart.
    places.mqttClientId = places.portable ? executablePath
                                          : u"%1 %2@%3"_s.arg(executablePath, places.iniFile, hostName);
    return places;
}
