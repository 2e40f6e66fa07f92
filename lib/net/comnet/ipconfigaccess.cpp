/*
 * Gives each operation of a configuration source a default that supplies nothing, so a backend
 * overrides only what it can deliver.
 */
#include "ipconfigaccess.h"

CIpConfigAccess::CIpConfigAccess() = default;
CIpConfigAccess::~CIpConfigAccess() = default;

QString CIpConfigAccess::name() const
{
    return QString();
}

bool CIpConfigAccess::readHostName(CIpHostConfig &)
{
    return false;
}

bool CIpConfigAccess::listInterfaces(CIpHostConfig &)
{
    return false;
}

bool CIpConfigAccess::readNames(CIpInterface &, bool)
{
    return false;
}

bool CIpConfigAccess::readAddresses(CIpInterface &, bool)
{
    return false;
}

bool CIpConfigAccess::readDhcp(CIpInterface &, bool)
{
    return false;
}

bool CIpConfigAccess::readGateways(CIpInterface &, bool)
{
    return false;
}

bool CIpConfigAccess::readDnsServers(CIpInterface &, bool)
{
    return false;
}

void CIpConfigAccess::readDescription(CIpInterface &) { }

// A backend that does not override this takes part in each read, since the reader drops only those
// that answer false.
bool CIpConfigAccess::isAvailable() const
{
    return true;
}

void CIpConfigAccess::beginRead() { }
