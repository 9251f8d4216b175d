/*
 * Decides from the environment and one path lookup, without connecting.
 */
#include "core/system/SessionBus.h"

#include <QFileInfo>
#include <QString>

using namespace Qt::StringLiterals;

bool sessionBusAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset directory would otherwise test /bus.
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + u"/bus"_s);
}
