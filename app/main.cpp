#include "app/TlsProbe.h"
#include "app/fMain.h"

#include <QApplication>
#include <QIcon>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>

namespace {
// A tool that must keep watching also runs where there is no desktop (a server, a container).
void useOffscreenPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    std::fputs("quorix: no display found, running without a visible window (offscreen platform)\n", stderr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
}
} // namespace

int main(int argc, char* argv[])
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    MainWindowSeams seams;
    seams.tls = probeTls();

    useOffscreenPlatformWithoutDisplay();
    QApplication application(argc, argv);
    application.setApplicationDisplayName(QStringLiteral("Quorix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorix"));

    int result = 0;
    {
        TfrmMain frmMain(std::move(seams));
        frmMain.show();
        // The main window and the help window both take the application's icon. Decoding it waits
        // until the first query cycle, which showing the window has run, is done.
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/quorix-48.png"));
        icon.addFile(QStringLiteral(":/icons/quorix-128.png"));
        application.setWindowIcon(icon);
        result = application.exec();
    }
    curl_global_cleanup();
    return result;
}
