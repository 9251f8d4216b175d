#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the help window takes from its surroundings. The program leaves it empty; tests hand in
// their own package and answer the save dialog and the browser themselves.
struct HelpWindowSeams {
    QByteArray package;  // empty: the embedded help package, resource :/help/Hilfe.zip
    // Asks where to save a member; returns "" when cancelled. Empty: a save dialog.
    std::function<QString(QWidget* parent, const QString& suggestedName)> saveFileName;
    // Hands a web address to the browser. Empty: the desktop's default browser.
    std::function<void(const QUrl&)> openUrl;
};
