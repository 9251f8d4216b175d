#pragma once

#include <QString>

// The settings of the database connection `DB`. An empty protocol switches the database channel off.
struct DbConnectionSettings {
    QString protocol;
    QString hostName;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString libraryLocation;
};
