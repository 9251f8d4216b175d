/*
 * Turns the program's arguments into either an exit code or a StartRequest. The order of the
 * checks in handleCommandLine() decides which one wins: malformed arguments first, then the
 * version, then the places, because the help text names them, then the help, and last what only a
 * real start or a history print needs. So --help still answers when the --config file does not
 * exist, but not beside an unknown option. Errors go through usageError() to standard error, while
 * the help and the version go to standard output.
 */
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
    // An empty folder stands for the working directory; the help shows the actual path instead of
    // a blank.
    const QString dailyLogFolder = places.dailyLogFolder.isEmpty() ? QDir::currentPath() : places.dailyLogFolder;
    // The arg() with several arguments fills %1 to %3 in one pass, so a path that itself contains
    // "%2" is not filled in again.
    return u"Watches the public (WAN) address of this machine: at a fixed interval it asks\n"
           "address-echo web pages for the address, shows the answer with an event log, and hands a\n"
           "change on to a daily log file, a command, MQTT, Telegram and a database.\n"
           "\n"
           "Settings: %1\n"
           "  (read once at start; without it four built-in echo pages are asked every 15 seconds\n"
           "  and every channel is off)\n"
           "Daily log: yymmdd_Log.txt in %2\n"
           "  %3\n"
           "History: history.sqlite in the same folder (--history prints it; [Prog] History=0 turns\n"
           "  recording off)\n"
           "Without a display Quorix runs on the offscreen platform and also writes every event-log\n"
           "entry to standard error, one line each."_s
        .arg(QDir::toNativeSeparators(places.iniFile), QDir::toNativeSeparators(dailyLogFolder),
             places.portable ? u"(portable use: the INI file beside the executable; the daily log in the working directory)"_s
                             : u"(made when missing; a quorix.ini beside the executable would be read instead)"_s);
}

int usageError(const QString& message)
{
    // The name the program was started by, without its folder; value(0) gives an empty string
    // rather than failing when there are no arguments.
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
    const QCommandLineOption history(
        u"history"_s, u"Prints the recorded addresses, outages and unwatched spans, oldest first, and ends."_s);
    parser.addOption(history);
    const QCommandLineOption format(u"format"_s, u"With --history: prints as text (the default), csv or json."_s,
                                    u"format"_s);
    parser.addOption(format);
    const QCommandLineOption since(u"since"_s, u"With --history: leaves out what ended before <date> (YYYY-MM-DD)."_s,
                                   u"date"_s);
    parser.addOption(since);
    const QStringList arguments = QCoreApplication::arguments();

    // parse() only records what it finds. process() would print errors, the version or the help
    // itself and end the program with its own exit codes.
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
    // value() is empty both without --config and for "--config=", so isSet() has to tell them
    // apart; otherwise the second would quietly start with the default places.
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
    // configFile takes the path as runPlaces() gives it, not as typed, and stays empty without
    // --config. The history stays unset until its options have been checked.
    StartRequest request{places, parser.isSet(config) ? places.iniFile : QString(), parser.isSet(tray), std::nullopt};
    if (!parser.isSet(history)) {
        // Without --history these two would have no effect, so they are refused instead of being
        // ignored and starting a watcher.
        for (const QCommandLineOption& historyOption : {format, since}) {
            if (parser.isSet(historyOption))
                return usageError(
                    u"The option --%1 goes with --history only."_s.arg(historyOption.names().constFirst()));
        }
        return request;
    }
    HistoryRequest printing;
    // Without --format the default of HistoryRequest, text, stays.
    if (parser.isSet(format)) {
        const std::optional<HistoryFormat> chosen = historyFormat(parser.value(format));
        if (!chosen)
            return usageError(u"Unknown format '%1': text, csv or json."_s.arg(parser.value(format)));
        printing.format = *chosen;
    }
    if (parser.isSet(since)) {
        // Qt's ISO reading would also take "2026/01/01" and a time after the date.
        printing.since = QDate::fromString(parser.value(since), Qt::ISODate);
        // The date is written out again and must equal what was typed: "2026/01/01" may be read as
        // a date but comes back as "2026-01-01" and is refused. An invalid date must not get
        // through, because it means "no limit" to the printing and the whole history would come
        // out.
        if (!printing.since.isValid() || printing.since.toString(Qt::ISODate) != parser.value(since))
            return usageError(u"Not a date: '%1' (YYYY-MM-DD)."_s.arg(parser.value(since)));
    }
    request.history = printing;
    return request;
}
