#pragma once

#include <QString>

// Where one start of the program reads its settings and writes its daily log, and the name it
// gives itself at the MQTT broker.
//
// - Portable use: a quorix.ini beside the executable is read, and the daily log goes to the
//   working directory, as a copy in a folder of its own has always done.
// - An installed program: $XDG_CONFIG_HOME/quorix/quorix.ini, daily log in $XDG_STATE_HOME/quorix/.
// - --config FILE: that INI file; the daily log in $XDG_STATE_HOME/quorix/<FILE's base name>/, so
//   that two watchers started with their own INI files keep their own logs.
struct RunPlaces {
    QString iniFile;
    QString dailyLogFolder;  // empty: the working directory
    bool portable = false;
    QString mqttClientId;
};

// The user's folders for settings and state as XDG_CONFIG_HOME and XDG_STATE_HOME set them; a
// variable that is unset, empty or not an absolute path gives ~/.config or ~/.local/state.
struct UserDirectories {
    QString configHome;
    QString stateHome;
};
UserDirectories userDirectoriesFromEnvironment();

// configFile: the --config option's value, empty without the option; a relative path is taken
// from the working directory.
RunPlaces runPlaces(const QString& executablePath, const QString& configFile, const UserDirectories& directories,
                    const QString& hostName);
