#ifndef IPINTERFACE_H
#define IPINTERFACE_H

#include "ipaddresslist.h"
#include "macaddress.h"

#include <QMetaType>
#include <QString>

#include <memory>

class CIpInterfacePrivate;

/// One network interface of the host, as a value.
///
/// The index is the interface's identity: monitors and servers match interfaces across
/// snapshots by it. The first address is the address of the interface everywhere: sockets
/// are tied to it, devices are reached through it, changes are detected on it.
/// CIpInterface::nullInterface() stands for "no particular interface" (for the servers: all).
class CIpInterface
{
public:
    enum Type { TypeUnknown = 0, TypeLoopback = 1, TypePpp = 2, TypeEthernet = 3, TypeOther = 4 };

    CIpInterface();
    explicit CIpInterface(int index);
    CIpInterface(const CIpInterface &other);
    CIpInterface &operator=(const CIpInterface &other);
    ~CIpInterface();

    int index() const;
    QString description() const;
    QString adapterName() const;
    CMacAddress macAddress() const;
    int type() const;
    bool dhcpKnown() const;
    bool dhcpEnabled() const;
    const CIpAddressList &addresses() const;
    const CIpAddressList &gateways() const;
    const CIpAddressList &dnsServers() const;

    /// The link: administratively up, and with a carrier (a cable and a peer that is on).
    bool isUp() const;
    bool hasCarrier() const;
    /// The port belongs to a bridge, bond or team, whose addresses are its own: the host side
    /// of a container's or a virtual machine's link, a port of a bond.
    bool isInBridge() const;
    /// An Ethernet port that is up and has a carrier but no IPv4 address, and belongs to no
    /// bridge: typically a device on a cable straight into the computer, with no DHCP server on
    /// that link. Nothing is found there until the port has an address (CAddressLease gives it
    /// a temporary one).
    bool isPortWithoutAddress() const;

    /// addresses().at(i): the null address when i is out of range.
    const CIpAddress &address(int i = 0) const;
    int addressCount() const;
    int gatewayCount() const;
    int dnsServerCount() const;

    void setDescription(const QString &description);
    void setAdapterName(const QString &name);
    void setMacAddress(const CMacAddress &mac);
    void setType(int type);
    void setLinkState(bool up, bool carrier);
    void setInBridge(bool inBridge);
    /// Marks DHCP use as known and stores it.
    void setDhcp(bool enabled);
    void addAddress(const CIpAddress &address, bool atFront = false);
    void addGateway(const CIpAddress &address, bool atFront = false);
    void addDnsServer(const CIpAddress &address, bool atFront = false);

    /// Index, adapter name, DHCP flag and the three lists without prefixes.
    bool operator==(const CIpInterface &other) const;
    bool operator!=(const CIpInterface &other) const { return !(*this == other); }

    bool isNull() const;
    static const CIpInterface &nullInterface();

private:
    std::unique_ptr<CIpInterfacePrivate> d;
};

Q_DECLARE_METATYPE(CIpInterface)

#endif // IPINTERFACE_H
