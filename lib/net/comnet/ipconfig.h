#ifndef IPCONFIG_H
#define IPCONFIG_H

#include "iphostconfig.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CIpConfigAccess;
class CIpConfigPrivate;

/// Reads the host's IP configuration into a snapshot, merging its backends: the first backend
/// that lists interfaces decides them and their order; names may be overwritten by every
/// later backend; addresses, DHCP use, gateways and name servers are stored by the first
/// backend that supplies them.
///
///     CIpHostConfig config = CIpConfig().readHostConfig();
///
/// The backends are made on the first read and kept; on Linux there is one,
/// CIpConfigAccessLinux. Tests give a reader backends of their own.
class CIpConfig
{
public:
    using Backends = std::vector<std::unique_ptr<CIpConfigAccess>>;
    using BackendFactory = std::function<Backends()>;

    CIpConfig();
    /// A reader with these backends instead of the system's.
    explicit CIpConfig(Backends backends);
    ~CIpConfig();

    CIpHostConfig readHostConfig();
    QStringList backendNames();

    /// What readers made from now on create as their backends (empty: the system's).
    static void setBackendFactory(const BackendFactory &factory);
    static Backends createSystemBackends();

private:
    CIpConfig(const CIpConfig &) = delete;
    CIpConfig &operator=(const CIpConfig &) = delete;
    std::unique_ptr<CIpConfigPrivate> const d;
};

#endif // IPCONFIG_H
