#ifndef IPCONFIGACCESS_H
#define IPCONFIGACCESS_H

#include "iphostconfig.h"
#include "ipinterface.h"

#include <QString>

/// One source of the host's IP configuration. CIpConfig asks every available backend in
/// order; with set false a per-interface operation queries but stores nothing (a value an
/// earlier backend supplied is kept). The results are not used by the reader.
class CIpConfigAccess
{
public:
    CIpConfigAccess();
    virtual ~CIpConfigAccess();

    virtual QString name() const;
    virtual bool readHostName(CIpHostConfig &config);
    /// Appends one CIpInterface(index) per interface, only if the snapshot has none yet.
    virtual bool listInterfaces(CIpHostConfig &config);
    virtual bool readNames(CIpInterface &iface, bool set);
    virtual bool readAddresses(CIpInterface &iface, bool set);
    virtual bool readDhcp(CIpInterface &iface, bool set);
    virtual bool readGateways(CIpInterface &iface, bool set);
    virtual bool readDnsServers(CIpInterface &iface, bool set);
    virtual void readDescription(CIpInterface &iface);
    /// Fixed when the backend is constructed.
    virtual bool isAvailable() const;

    /// Called by the reader once before each snapshot, so a backend can fetch its tables once.
    virtual void beginRead();

private:
    CIpConfigAccess(const CIpConfigAccess &) = delete;
    CIpConfigAccess &operator=(const CIpConfigAccess &) = delete;
};

#endif // IPCONFIGACCESS_H
