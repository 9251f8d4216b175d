#include "app/CommandLine.h"
#include "app/GermanQtTexts.h"
#include "app/HistoryPrinting.h"
#include "app/LeaveAtOnce.h"
#include "app/OffscreenNotices.h"
#include "app/SingleWatcher.h"
#include "app/TerminationSignals.h"
#include "core/system/EarlyCycleTriggers.h"
#include "core/system/LibraryThreads.h"
#include "core/system/SessionBus.h"
#include "core/system/StandardErrorLog.h"
#include "core/http/TlsProbe.h"
#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace {
// A tool that must keep watching also runs where there is no desktop (a home server, a container).
// Returns whether it chose the offscreen platform for that reason.
bool useOffscreenPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// Every text of the program is UTF-8, the caption's "©" included. Started without a locale (LANG
// unset, as on a minimal system), the C library would take bytes for ASCII, and X11 would get the
// caption's UTF-8 bytes as Latin-1 letters in the window's WM_NAME.
void useUtf8CharacterSet()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void nameApplication()
{
    QCoreApplication::setApplicationName(u"Quorix"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIX_VERSION));
}

int runMainWindow(QApplication& application, MainWindowSeams seams, bool startInTray, const SingleWatcher& watcher)
{
    // Where no window shows the event log (no display, or the offscreen platform chosen by the
    // service unit or -platform), its entries go to standard error, which a service hands to the
    // journal; the platform's notices about its missing window features stay out of it.
    if (QGuiApplication::platformName() == u"offscreen"_s) {
        dropOffscreenPlatformNotices();
        seams.copyLogEntry = writeEntryToStandardError;
    } else {
        seams.desktop = sessionBusAnnounced();
    }
    TfrmMain frmMain(std::move(seams));
    // Ended by the service manager or Ctrl+C, the program closes its window as the user would.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &frmMain, &QWidget::close);
    // A later start on the same INI file brings this window instead of watching twice.
    QObject::connect(&watcher, &SingleWatcher::showRequested, &frmMain, [&frmMain] {
        frmMain.showNormal();
        frmMain.raise();
        frmMain.activateWindow();
    });
    // Hidden in the tray the start-up sequence runs all the same: the report, the timer, the first cycle.
    if (startInTray && frmMain.hasTray())
        frmMain.start();
    else
        frmMain.show();
    // A new network or a wake-up is looked at within seconds, not only when the interval is up.
    EarlyCycleTriggers earlyCycles;
    QObject::connect(&earlyCycles, &EarlyCycleTriggers::networkChanged, &frmMain.watcher(), &Watcher::networkChanged);
    QObject::connect(&earlyCycles, &EarlyCycleTriggers::wokeUp, &frmMain.watcher(), &Watcher::wokeUp);
    earlyCycles.start();
    // The main window and the help window both take the application's icon.
    QIcon icon;
    icon.addFile(u":/icons/quorix-48.png"_s);
    icon.addFile(u":/icons/quorix-128.png"_s);
    application.setWindowIcon(icon);
    const int exitCode = application.exec();
    // A thread still busy inside a library must not see the clean-up of the process: the
    // application object and the static objects stay as they are, and the process leaves.
    if (!frmMain.watcher().endCycleThread()) {
        std::fputs("quorix: the query cycle did not end in time; leaving without clean-up\n", stderr);
        leaveAtOnce(exitCode);
    }
    if (!frmMain.watcher().endRouterThread() || libraryThreadsRunning() > 0)
        leaveAtOnce(exitCode);
    return exitCode;
}
} // namespace

int main(int argc, char* argv[])
{
    // The history is printed before anything opens a display, so that a stale DISPLAY (a closed
    // remote session) cannot abort it.
    if (asksForHistory(argc, argv)) {
        QCoreApplication application(argc, argv);
        nameApplication();
        const std::variant<int, StartRequest> start = handleCommandLine();
        if (const int* exitCode = std::get_if<int>(&start))
            return *exitCode;
        const StartRequest& request = std::get<StartRequest>(start);
        if (request.history)
            return printHistory(request.places, *request.history);
    }

    MainWindowSeams seams;
    seams.tls = probeTls();

    const bool noDisplay = useOffscreenPlatformWithoutDisplay();
    QApplication application(argc, argv);
    useUtf8CharacterSet();
    // No application display name: Qt would append it to every window caption on X11 and Wayland.
    nameApplication();
    QGuiApplication::setDesktopFileName(u"quorix"_s);

    const std::variant<int, StartRequest> start = handleCommandLine();
    if (const int* exitCode = std::get_if<int>(&start))
        return *exitCode;
    const StartRequest& request = std::get<StartRequest>(start);
    const RunPlaces& places = request.places;
    // The windows speak German, Qt's own dialogs and menus included; the command line, like the
    // man page, stays English, so the translations come only now.
    useGermanQtTexts(application);
    seams.iniFile = places.iniFile;
    seams.dailyLogFolder = places.dailyLogFolder;
    seams.mqttClientId = places.mqttClientId;
    seams.configFile = request.configFile;
    const std::unique_ptr<SingleWatcher> watcher = SingleWatcher::claim(places.iniFile);
    if (!watcher) {
        std::fprintf(stderr, "quorix: a watcher of %s runs already; its window is shown\n",
                     qPrintable(QDir::toNativeSeparators(places.iniFile)));
        return 0;
    }
    if (noDisplay)
        std::fputs("quorix: no display found, running without a visible window (offscreen platform)\n", stderr);
    return runMainWindow(application, std::move(seams), request.tray, *watcher);
}
