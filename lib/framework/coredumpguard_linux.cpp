/*
 * Sets Linux's per-process dumpable flag to 0; passwordHeld() reads the flag first and skips the
 * change when done.
 */
#include "coredumpguard.h"

#include "frameworklog_p.h"

#include <sys/prctl.h>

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
