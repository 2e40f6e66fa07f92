#include "coredumpguard.h"

#include <QLoggingCategory>

#include <sys/prctl.h>

Q_LOGGING_CATEGORY(lcCoreDump, "nerovia.framework.coredump")

void CCoreDumpGuard::passwordHeld()
{
    if (!isDumpable())
        return;
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qCWarning(lcCoreDump) << "cannot keep the password out of core dumps:" << errno;
}

bool CCoreDumpGuard::isDumpable()
{
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
}
