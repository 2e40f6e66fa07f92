/*
 * Supplies the Linux backend as the system's default set.
 */
#include "ipconfig.h"

#include "ipconfigaccesslinux.h"

CIpConfig::Backends CIpConfig::createSystemBackends()
{
    Backends backends;
    backends.push_back(std::make_unique<CIpConfigAccessLinux>());
    return backends;
}
