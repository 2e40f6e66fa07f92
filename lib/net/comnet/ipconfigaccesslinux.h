#ifndef IPCONFIGACCESSLINUX_H
#define IPCONFIGACCESSLINUX_H

#include "ipconfigaccess.h"

#include <memory>

class CIpConfigAccessLinuxPrivate;

/// The host configuration as the Linux kernel of the calling thread's network namespace
/// holds it: interfaces, hardware addresses, kinds and IPv4 addresses (primary first) from
/// QNetworkInterface; DHCP use from the address lifetimes (a leased address has a finite
/// one); default gateways from the routing table; name servers from systemd-resolved's
/// per-link data, else from resolv.conf; the description from udev or sysfs (the adapter's
/// product) else the interface name; the interface name as adapter name. The loopback
/// interface gets the single address 127.0.0.1 without prefix.
class CIpConfigAccessLinux : public CIpConfigAccess
{
public:
    struct Paths
    {
        QString resolvConf = QStringLiteral("/etc/resolv.conf");
        QString resolvedLinks = QStringLiteral("/run/systemd/resolve/netif");
        QString udevData = QStringLiteral("/run/udev/data");
        QString sysClassNet = QStringLiteral("/sys/class/net");
    };

    CIpConfigAccessLinux();
    /// Reads the files named in paths (tests give their own).
    explicit CIpConfigAccessLinux(const Paths &paths);
    ~CIpConfigAccessLinux() override;

    QString name() const override;
    bool readHostName(CIpHostConfig &config) override;
    bool listInterfaces(CIpHostConfig &config) override;
    bool readNames(CIpInterface &iface, bool set) override;
    bool readAddresses(CIpInterface &iface, bool set) override;
    bool readDhcp(CIpInterface &iface, bool set) override;
    bool readGateways(CIpInterface &iface, bool set) override;
    bool readDnsServers(CIpInterface &iface, bool set) override;
    void readDescription(CIpInterface &iface) override;
    bool isAvailable() const override;
    void beginRead() override;

private:
    std::unique_ptr<CIpConfigAccessLinuxPrivate> const d;
};

#endif // IPCONFIGACCESSLINUX_H
