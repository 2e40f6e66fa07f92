/*
 * Looks for a bus address in the environment, then for the socket named bus in the runtime folder.
 */
#include "sessionbus.h"

#include <QFileInfo>
#include <QString>

namespace CSessionBus {

bool isRunning()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

} // namespace CSessionBus
