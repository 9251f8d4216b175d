#include "core/channels/CommandRunner.h"

#include "core/channels/ArgumentSplitter.h"
#include "core/channels/ProcessLauncher.h"

using namespace Qt::StringLiterals;

QStringList commandArguments(const QString& parameters, const QString& firstLine)
{
    // Split before replacing: the first line comes from a web page and must
    // never add, remove or split arguments of the user's command.
    QStringList arguments = splitArguments(parameters);
    for (QString& argument : arguments)
        argument.replace(u"$IP$"_s, firstLine, Qt::CaseSensitive);
    return arguments;
}

void runCommand(const QString& command, const QString& parameters, const QString& firstLine)
{
    if (command.isEmpty())
        return;
    startProcess(command, commandArguments(parameters, firstLine));
}
