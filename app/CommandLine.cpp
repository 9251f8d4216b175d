#include "app/CommandLine.h"

#include "app/Configuration.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int kUsageError = 2;

QString description()
{
    return u"Watches the public (WAN) address of this machine: at a fixed interval it asks\n"
           "address-echo web pages for the address, shows the answer with an event log, and hands a\n"
           "change on to a daily log file, a command, MQTT, Telegram and a database.\n"
           "\n"
           "Settings: %1\n"
           "  (the INI file beside the executable, read once at start; without it four built-in echo\n"
           "  pages are asked every 15 seconds and every channel is off)\n"
           "Daily log: yymmdd_Log.txt in the working directory (now %2)\n"
           "Without a display Quorix runs on the offscreen platform and also writes every event-log\n"
           "entry to standard error, one line each."_s
        .arg(QDir::toNativeSeparators(iniPathForExecutable(QCoreApplication::applicationFilePath())),
             QDir::toNativeSeparators(QDir::currentPath()));
}

int usageError(const QString& message)
{
    const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(program),
                 qPrintable(message), qPrintable(program));
    return kUsageError;
}
} // namespace

std::optional<int> handleCommandLine()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QStringList arguments = QCoreApplication::arguments();

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // --help-all adds Qt's own options; the parser prints that text itself and ends the program.
    if (parser.isSet(u"help-all"_s)) {
        parser.process(arguments);
        return 0;
    }
    return std::nullopt;
}
