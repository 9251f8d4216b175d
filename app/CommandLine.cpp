#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int kUsageError = 2;

QString description(const RunPlaces& places)
{
    const QString dailyLogFolder = places.dailyLogFolder.isEmpty() ? QDir::currentPath() : places.dailyLogFolder;
    return u"Watches the public (WAN) address of this machine: at a fixed interval it asks\n"
           "address-echo web pages for the address, shows the answer with an event log, and hands a\n"
           "change on to a daily log file, a command, MQTT, Telegram and a database.\n"
           "\n"
           "Settings: %1\n"
           "  (read once at start; without it four built-in echo pages are asked every 15 seconds\n"
           "  and every channel is off)\n"
           "Daily log: yymmdd_Log.txt in %2\n"
           "  %3\n"
           "Without a display Quorix runs on the offscreen platform and also writes every event-log\n"
           "entry to standard error, one line each."_s
        .arg(QDir::toNativeSeparators(places.iniFile), QDir::toNativeSeparators(dailyLogFolder),
             places.portable ? u"(portable use: the INI file beside the executable; the daily log in the working directory)"_s
                             : u"(made when missing; a quorix.ini beside the executable would be read instead)"_s);
}

int usageError(const QString& message)
{
    const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(program),
                 qPrintable(message), qPrintable(program));
    return kUsageError;
}
} // namespace

std::variant<int, StartRequest> handleCommandLine()
{
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption config(u"config"_s, u"Reads the settings from <file> instead."_s, u"file"_s);
    parser.addOption(config);
    const QCommandLineOption tray(u"tray"_s, u"Starts with the window hidden in the desktop's tray, where there is one."_s);
    parser.addOption(tray);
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

    const QString configFile = parser.value(config);
    if (parser.isSet(config) && configFile.isEmpty())
        return usageError(u"The option --config needs a file."_s);
    const RunPlaces places = runPlaces(QCoreApplication::applicationFilePath(), configFile,
                                       userDirectoriesFromEnvironment(), QSysInfo::machineHostName());
    if (parser.isSet(help)) {
        parser.setApplicationDescription(description(places));
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // --help-all adds Qt's own options; the parser prints that text itself and ends the program.
    if (parser.isSet(u"help-all"_s)) {
        parser.setApplicationDescription(description(places));
        parser.process(arguments);
        return 0;
    }
    // A watcher started on a file that is not there would watch with no channel at all.
    if (parser.isSet(config) && !QFileInfo(places.iniFile).isFile())
        return usageError(u"Cannot read the settings '%1': no such file."_s.arg(QDir::toNativeSeparators(places.iniFile)));
    return StartRequest{places, parser.isSet(config) ? places.iniFile : QString(), parser.isSet(tray)};
}
