#pragma once

#include "core/address/EchoEndpoints.h"
#include "core/watch/Watcher.h"
#include "gui/help/HelpWindowSeams.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the main window takes from its surroundings, besides what its watcher takes. The program
// fills it from the system; tests put loopback servers, a fixed clock and their own files in.
// Never read from the user's INI file.
struct MainWindowSeams : WatcherSeams {
    QStringList echoEndpoints = builtInEchoEndpoints(4);
    QStringList echoEndpoints6 = builtInEchoEndpoints(6);  // with [Link] IPVersion=6
    std::function<void(QWidget* parent, const QString& text)> showMessage;  // empty: a message box
    // Set where no window shows the event log (the offscreen platform): every entry goes there too.
    std::function<void(const QString& entry)> copyLogEntry;
    HelpWindowSeams help;
    // Asks where the history window exports to; "" when cancelled. Empty: a save dialog.
    std::function<QString(QWidget* parent, const QString& suggestedName)> historyExportFileName;
    // Set where windows are drawn and a session bus is announced: desktop notifications and the tray.
    bool desktop = false;
    QString configFile;  // this start's --config file, for the autostart entry; empty: none
};
