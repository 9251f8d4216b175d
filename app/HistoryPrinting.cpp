/*
 * Recognizes a history start from the raw arguments and prints the history. printHistory() finds
 * the address family, reads the records, cuts them by date and exports them; a standard exception
 * from any of these steps ends in one line on standard error and exit code 1.
 */
#include "app/HistoryPrinting.h"

#include "core/history/HistoryReading.h"
#include "core/settings/Configuration.h"
#include "core/settings/IniFile.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <string_view>

using namespace Qt::StringLiterals;

bool asksForHistory(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows "--" is no longer an option.
        if (argument == "--")
            return false;
        for (const std::string_view option : {"--history", "--format", "--since"}) {
            // The whole name must match, alone or before '=': "--format=csv" counts, "--formats"
            // does not.
            if (argument.starts_with(option)
                && (argument.size() == option.size() || argument.at(option.size()) == '='))
                return true;
        }
    }
    return false;
}

int printHistory(const RunPlaces& places, const HistoryRequest& request)
{
    try {
        // The family tells the records of an IPv6 watcher from those of an IPv4 one on the same file.
        int family = 4;
        // Without an INI file the family stays 4.
        if (IniFile::exists(places.iniFile)) {
            IniFile ini;
            ini.load(places.iniFile);
            family = watchedIpVersion(ini);
        }
        HistoryRecords records = readHistory(places.dailyLogFolder, {places.iniFile, family});
        if (request.since.isValid())
            records = historySince(records, request.since);
        // The whole text is made before the first byte goes out, so a failure until then leaves
        // standard output empty.
        const QByteArray text = exportHistory(records, request.format).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorix: cannot print the history of %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(places.iniFile)), error.what());
        return 1;
    }
}
