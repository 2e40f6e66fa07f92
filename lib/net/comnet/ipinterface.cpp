/*
 * Holds one interface's data behind a private object: the setters fill it, the getters read it
 * back, and the add methods build the address, gateway and DNS lists through one shared helper.
 * Each CIpInterface owns its private object alone, so a copy is deep and later changes to one do
 * not show in the other. Equality compares only part of the data, and the null test is built on
 * that equality, so a change to operator== also changes what counts as null.
 */
#include "ipinterface.h"

class CIpInterfacePrivate
{
public:
    int index = 0;
    QString description;
    QString adapterName;
    CMacAddress macAddress;
    int type = CIpInterface::TypeUnknown;
    // Tells "DHCP is off" from "nobody has said": dhcpEnabled is false in both cases, and only
    // setDhcp() sets this flag.
    bool dhcpKnown = false;
    bool dhcpEnabled = false;
    bool up = false;
    bool carrier = false;
    bool inBridge = false;
    CIpAddressList addresses;
    CIpAddressList gateways;
    CIpAddressList dnsServers;
};

namespace {

void addTo(CIpAddressList &list, const CIpAddress &address, bool atFront)
{
    if (atFront)
        list.prepend(address);
    else
        list.append(address);
}

} // namespace

CIpInterface::CIpInterface()
    : d(new CIpInterfacePrivate)
{ }

CIpInterface::CIpInterface(int index)
    : d(new CIpInterfacePrivate)
{
    d->index = index;
}

// Declaring the copy operations suppresses the implicit moves, so even std::move() copies and d is
// not left empty.
CIpInterface::CIpInterface(const CIpInterface &other)
    : d(new CIpInterfacePrivate(*other.d))
{ }

CIpInterface &CIpInterface::operator=(const CIpInterface &other)
{
    // The new copy is complete before reset() deletes the old object, so an exception while
    // copying leaves this interface as it was.
    if (this != &other)
        d.reset(new CIpInterfacePrivate(*other.d));
    return *this;
}

CIpInterface::~CIpInterface() = default;

int CIpInterface::index() const
{
    return d->index;
}

QString CIpInterface::description() const
{
    return d->description;
}

QString CIpInterface::adapterName() const
{
    return d->adapterName;
}

CMacAddress CIpInterface::macAddress() const
{
    return d->macAddress;
}

int CIpInterface::type() const
{
    return d->type;
}

bool CIpInterface::isUp() const
{
    return d->up;
}

bool CIpInterface::hasCarrier() const
{
    return d->carrier;
}

bool CIpInterface::isInBridge() const
{
    return d->inBridge;
}

bool CIpInterface::isPortWithoutAddress() const
{
    if (d->type != TypeEthernet || !d->up || !d->carrier || d->inBridge)
        return false;
    for (const CIpAddress &a : d->addresses) {
        if (a.isValid() && a.ip4Addr() != 0)
            return false;
    }
    return true;
}

void CIpInterface::setLinkState(bool up, bool carrier)
{
    d->up = up;
    d->carrier = carrier;
}

void CIpInterface::setInBridge(bool inBridge)
{
    d->inBridge = inBridge;
}

bool CIpInterface::dhcpKnown() const
{
    return d->dhcpKnown;
}

bool CIpInterface::dhcpEnabled() const
{
    return d->dhcpEnabled;
}

const CIpAddressList &CIpInterface::addresses() const
{
    return d->addresses;
}

const CIpAddressList &CIpInterface::gateways() const
{
    return d->gateways;
}

const CIpAddressList &CIpInterface::dnsServers() const
{
    return d->dnsServers;
}

const CIpAddress &CIpInterface::address(int i) const
{
    return d->addresses.at(i);
}

int CIpInterface::addressCount() const
{
    return d->addresses.count();
}

int CIpInterface::gatewayCount() const
{
    return d->gateways.count();
}

int CIpInterface::dnsServerCount() const
{
    return d->dnsServers.count();
}

void CIpInterface::setDescription(const QString &description)
{
    d->description = description;
}

void CIpInterface::setAdapterName(const QString &name)
{
    d->adapterName = name;
}

void CIpInterface::setMacAddress(const CMacAddress &mac)
{
    d->macAddress = mac;
}

void CIpInterface::setType(int type)
{
    d->type = type;
}

void CIpInterface::setDhcp(bool enabled)
{
    d->dhcpKnown = true;
    d->dhcpEnabled = enabled;
}

void CIpInterface::addAddress(const CIpAddress &address, bool atFront)
{
    addTo(d->addresses, address, atFront);
}

void CIpInterface::addGateway(const CIpAddress &address, bool atFront)
{
    addTo(d->gateways, address, atFront);
}

void CIpInterface::addDnsServer(const CIpAddress &address, bool atFront)
{
    addTo(d->dnsServers, address, atFront);
}

// Description, MAC address, type, link state, bridge membership and dhcpKnown are left out, so a
// cable pulled with the addresses unchanged compares equal. The lists are compared as text, so
// their order matters.
bool CIpInterface::operator==(const CIpInterface &other) const
{
    return d->index == other.d->index && d->adapterName == other.d->adapterName
        && d->addresses.toString() == other.d->addresses.toString()
        && d->gateways.toString() == other.d->gateways.toString()
        && d->dnsServers.toString() == other.d->dnsServers.toString()
        && d->dhcpEnabled == other.d->dhcpEnabled;
}

// Null is decided by value: index 0, no adapter name, empty lists and DHCP off are enough, even if
// a description or a MAC address is set. The pointer test only saves the comparison.
bool CIpInterface::isNull() const
{
    return this == &nullInterface() || *this == nullInterface();
}

const CIpInterface &CIpInterface::nullInterface()
{
    static const CIpInterface null;
    return null;
}
