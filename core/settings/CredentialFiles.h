#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where a file named in the INI file is looked up: secrets kept in files of their own, and the
// certificate and key files of a TLS connection.
//
// - An absolute path stands as it is.
// - A relative path, when CREDENTIALS_DIRECTORY is set (systemd's LoadCredential= hands a service
//   its credentials there), is looked up in that folder and only there, so a service never
//   reads a file of the same name from anywhere else.
// - Otherwise a relative path is taken from the folder of the INI file.
QString credentialFilePath(const QString& configured, const QString& iniPath,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
