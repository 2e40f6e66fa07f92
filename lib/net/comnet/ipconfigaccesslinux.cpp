/*
 * Takes one picture of the host's interfaces, routes and resolver settings and answers the
 * per-interface queries from it. fetch() fills the shared tables; the read methods find their
 * entry by interface index and copy values into the CIpInterface given. beginRead() renews the
 * picture, and listInterfaces() takes one only if there is none yet. The other read methods never
 * fetch, so before that they find no interface and return false. Per-link name server files and
 * product names are read when asked for, not during fetch().
 */
#include "ipconfigaccesslinux.h"

#include "linkaddress_linux.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// What fetch() learned about one interface. mac stays unset for the loopback interface and for
// hardware addresses that parseMac() rejects.
struct LinkData
{
    int index = 0;
    QString name;
    int type = CIpInterface::TypeUnknown;
    std::optional<CMacAddress> mac;
    CIpAddressList addresses;
    // Set by any IPv4 address, loopback included; readDhcp() depends on it.
    bool hasAddress = false;
    bool leased = false;
    bool up = false;
    bool carrier = false;
    bool inBridge = false;
};

int typeOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Loopback:
        return CIpInterface::TypeLoopback;
    case QNetworkInterface::Ppp:
        return CIpInterface::TypePpp;
    case QNetworkInterface::Ethernet:
        return CIpInterface::TypeEthernet;
    case QNetworkInterface::Unknown:
        return CIpInterface::TypeUnknown;
    default:
        return CIpInterface::TypeOther;
    }
}

// Accepts exactly six hexadecimal parts of at most FF each. An interface without a hardware
// address gives an empty text, which splits into one part and yields no value, as do longer
// link-layer addresses.
std::optional<CMacAddress> parseMac(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return std::nullopt;
    uchar bytes[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = parts.at(i).toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return std::nullopt;
        bytes[i] = uchar(v);
    }
    return CMacAddress(bytes);
}

// A file that cannot be opened looks the same as an empty one, and callers treat both as "no
// data". Content beyond 64 KiB is cut off.
QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(64 * 1024);
}

// A name server token may carry a port, an interface or a server name ("1.2.3.4:53%2#dns").
std::optional<CIpAddress> parseServer(QString token)
{
    for (const QLatin1Char c : {QLatin1Char('#'), QLatin1Char('%')}) {
        const int at = token.indexOf(c);
        if (at >= 0)
            token.truncate(at);
    }
    // A single colon can only introduce a port. IPv6 text has at least two, so it stays whole and
    // is rejected by the protocol test.
    if (token.count(QLatin1Char(':')) == 1)
        token.truncate(token.indexOf(QLatin1Char(':')));
    QHostAddress a;
    if (!a.setAddress(token) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return CIpAddress(a);
}

} // namespace

class CIpConfigAccessLinuxPrivate
{
public:
    CIpConfigAccessLinux::Paths paths;
    QList<LinkData> links;
    // Maps an interface index to a position in links. Positions stay right while the list grows,
    // where pointers to elements might not.
    QHash<int, int> linkByIndex;
    // Default gateways by interface name, in routing-table order.
    QHash<QString, QList<CIpAddress>> gateways;
    QList<CIpAddress> resolvConfServers;
    bool fetched = false;

    void fetch();
    void readRoutes();
    void readResolvConf();
    const LinkData *link(int index) const;
    QString productName(const LinkData &link) const;
    bool sysfsMatches(const LinkData &link) const;
};

void CIpConfigAccessLinuxPrivate::fetch()
{
    links.clear();
    linkByIndex.clear();
    // Asked of the kernel in this thread's network namespace, as the interfaces are.
    std::vector<int> bridged;
    LinkAddress::portsInBridges(&bridged);
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &ni : all) {
        LinkData l;
        l.index = ni.index();
        l.name = ni.name();
        l.type = typeOf(ni.type());
        l.up = ni.flags().testFlag(QNetworkInterface::IsUp);
        l.carrier = ni.flags().testFlag(QNetworkInterface::IsRunning);
        l.inBridge = std::find(bridged.cbegin(), bridged.cend(), l.index) != bridged.cend();
        if (l.type != CIpInterface::TypeLoopback)
            l.mac = parseMac(ni.hardwareAddress());
        const QList<QNetworkAddressEntry> entries = ni.addressEntries();
        for (const QNetworkAddressEntry &e : entries) {
            // IPv6 entries are skipped, so an interface with IPv6 only counts as having no
            // address.
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            l.hasAddress = true;
            // One address with a finite lifetime is enough to mark the whole interface as leased.
            if (!e.isPermanent())
                l.leased = true;
            if (l.type != CIpInterface::TypeLoopback) {
                // Qt reports -1 for an unknown prefix length. Anything outside 1 to 32 is stored
                // as 0, which CIpAddress takes as "none given".
                const int prefix = e.prefixLength();
                l.addresses.append(CIpAddress(
                    e.ip().toIPv4Address(), quint8(prefix > 0 && prefix <= 32 ? prefix : 0)));
            }
        }
        // The rest of the system knows the loopback interface by 127.0.0.1 without prefix.
        if (l.type == CIpInterface::TypeLoopback && l.hasAddress)
            l.addresses.append(CIpAddress(0x7F000001u));
        // Must come before the append: the current size is the position the new entry is about to
        // get.
        linkByIndex.insert(l.index, links.size());
        links.append(l);
    }
    readRoutes();
    readResolvConf();
    fetched = true;
}

void CIpConfigAccessLinuxPrivate::readRoutes()
{
    gateways.clear();
    // The calling thread's namespace; /proc/net follows the process's main thread.
    QByteArray table = readSmallFile(QStringLiteral("/proc/thread-self/net/route"));
    if (table.isEmpty())
        table = readSmallFile(QStringLiteral("/proc/net/route"));
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 because the first line holds the column titles. The empty piece after the last
    // newline fails the field count below.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        const quint32 dest = f.at(1).toUInt(&ok1, 16);
        const quint32 gw = f.at(2).toUInt(&ok2, 16);
        const uint flags = f.at(3).toUInt(&ok3, 16);
        const quint32 mask = f.at(7).toUInt(&ok4, 16);
        const uint up = 0x1, gateway = 0x2;
        // Only a default route has both destination and mask zero; a line with an unreadable
        // number is passed over too.
        if (!(ok1 && ok2 && ok3 && ok4) || dest != 0 || mask != 0)
            continue;
        if ((flags & (up | gateway)) != (up | gateway) || gw == 0)
            continue;
        // The table holds addresses in network byte order, printed as host-order numbers.
        const quint32 value = qFromBigEndian(gw);
        gateways[QString::fromLatin1(f.at(0))].append(CIpAddress(value));
    }
}

void CIpConfigAccessLinuxPrivate::readResolvConf()
{
    resolvConfServers.clear();
    const QList<QByteArray> lines = readSmallFile(paths.resolvConf).split('\n');
    for (const QByteArray &raw : lines) {
        const QList<QByteArray> f = raw.simplified().split(' ');
        if (f.size() < 2 || f.at(0) != "nameserver")
            continue;
        // IPv6 servers and malformed entries are dropped; the rest keep the order of the file.
        if (auto a = parseServer(QString::fromLatin1(f.at(1))))
            resolvConfServers.append(*a);
    }
}

const LinkData *CIpConfigAccessLinuxPrivate::link(int index) const
{
    // The pointer refers into links, so it must not be kept across the next fetch(), which clears
    // that list.
    const auto it = linkByIndex.constFind(index);
    return it == linkByIndex.constEnd() ? nullptr : &links.at(*it);
}

bool CIpConfigAccessLinuxPrivate::sysfsMatches(const LinkData &l) const
{
    // sysfs shows the namespace it was mounted in, which need not be ours.
    const QByteArray index
        = readSmallFile(paths.sysClassNet + QLatin1Char('/') + l.name + QStringLiteral("/ifindex"));
    // A missing or unreadable file converts to 0, which is no kernel interface index, so it does
    // not match. A name with a slash would lead to a different path and is refused.
    return !l.name.contains(QLatin1Char('/')) && index.trimmed().toInt() == l.index;
}

QString CIpConfigAccessLinuxPrivate::productName(const LinkData &l) const
{
    // The udev file is found by index and the sysfs entry by name. In another namespace either
    // could belong to a different adapter, so no name is given unless both agree.
    if (!sysfsMatches(l))
        return QString();
    QString vendor, model;
    const QList<QByteArray> udev
        = readSmallFile(paths.udevData + QStringLiteral("/n%1").arg(l.index)).split('\n');
    // 25 and 26 are the lengths of the two key prefixes, so mid() returns just the value. If a key
    // occurs twice, the later line wins.
    for (const QByteArray &line : udev) {
        if (line.startsWith("E:ID_MODEL_FROM_DATABASE="))
            model = QString::fromUtf8(line.mid(25)).trimmed();
        else if (line.startsWith("E:ID_VENDOR_FROM_DATABASE="))
            vendor = QString::fromUtf8(line.mid(26)).trimmed();
    }
    // udev's database name is preferred; sysfs is tried only when it gave no model.
    if (model.isEmpty()) {
        // A USB adapter: the USB device above the network function names its product.
        const QString device
            = paths.sysClassNet + QLatin1Char('/') + l.name + QStringLiteral("/device/..");
        // Once a product is found here, the vendor is replaced as well, even by an empty text, so
        // a udev vendor is never paired with a USB product name.
        model = QString::fromUtf8(readSmallFile(device + QStringLiteral("/product"))).trimmed();
        if (!model.isEmpty())
            vendor = QString::fromUtf8(readSmallFile(device + QStringLiteral("/manufacturer")))
                         .trimmed();
    }
    if (model.isEmpty())
        return QString();
    return vendor.isEmpty() ? model : vendor + QLatin1Char(' ') + model;
}

CIpConfigAccessLinux::CIpConfigAccessLinux()
    : d(new CIpConfigAccessLinuxPrivate)
{ }

CIpConfigAccessLinux::CIpConfigAccessLinux(const Paths &paths)
    : d(new CIpConfigAccessLinuxPrivate)
{
    d->paths = paths;
}

CIpConfigAccessLinux::~CIpConfigAccessLinux() = default;

QString CIpConfigAccessLinux::name() const
{
    return QStringLiteral("CIpConfigAccessLinux");
}

bool CIpConfigAccessLinux::isAvailable() const
{
    return true;
}

// Drops the previous picture entirely, so changes since the last snapshot are seen.
void CIpConfigAccessLinux::beginRead()
{
    d->fetch();
}

bool CIpConfigAccessLinux::readHostName(CIpHostConfig &config)
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return false;
    config.setHostName(name);
    return true;
}

bool CIpConfigAccessLinux::listInterfaces(CIpHostConfig &config)
{
    if (!d->fetched)
        d->fetch();
    // An earlier backend's list decides the interfaces and their order, so nothing is added to it.
    if (config.interfaceCount() > 0)
        return false;
    // Only the index is filled in here. It is the key by which the other read methods find the
    // interface again.
    for (const LinkData &l : std::as_const(d->links))
        config.append(CIpInterface(l.index));
    return !d->links.isEmpty();
}

bool CIpConfigAccessLinux::readNames(CIpInterface &iface, bool set)
{
    const LinkData *l = d->link(iface.index());
    if (!l)
        return false;
    if (set) {
        iface.setAdapterName(l->name);
        // The interface name serves as a first description. readDescription() replaces it when a
        // product is known, so it has to run after this method.
        iface.setDescription(l->name);
        iface.setType(l->type);
        iface.setLinkState(l->up, l->carrier);
        iface.setInBridge(l->inBridge);
        if (l->mac)
            iface.setMacAddress(*l->mac);
    }
    return true;
}

bool CIpConfigAccessLinux::readAddresses(CIpInterface &iface, bool set)
{
    const LinkData *l = d->link(iface.index());
    if (!l || l->addresses.isEmpty())
        return false;
    if (set) {
        for (const CIpAddress &a : l->addresses)
            iface.addAddress(a, false);
    }
    return true;
}

bool CIpConfigAccessLinux::readDhcp(CIpInterface &iface, bool set)
{
    const LinkData *l = d->link(iface.index());
    // Without an IPv4 address there is no lifetime to judge by, so the answer is "unknown" (false)
    // rather than "no DHCP".
    if (!l || !l->hasAddress)
        return false;
    if (set)
        iface.setDhcp(l->leased);
    return true;
}

bool CIpConfigAccessLinux::readGateways(CIpInterface &iface, bool set)
{
    const LinkData *l = d->link(iface.index());
    if (!l)
        return false;
    // The routing table names interfaces instead of numbering them, hence the lookup by name; an
    // unlisted name gives an empty list.
    const QList<CIpAddress> found = d->gateways.value(l->name);
    if (found.isEmpty())
        return false;
    if (set) {
        for (const CIpAddress &a : found)
            iface.addGateway(a, false);
    }
    return true;
}

bool CIpConfigAccessLinux::readDnsServers(CIpInterface &iface, bool set)
{
    const LinkData *l = d->link(iface.index());
    if (!l || l->type == CIpInterface::TypeLoopback)
        return false;
    QList<CIpAddress> servers;
    const QString linkFile = d->paths.resolvedLinks + QStringLiteral("/%1").arg(l->index);
    bool perLink = false;
    // The file is named by index alone, so the sysfs check guards against taking the servers of
    // another namespace's interface with the same number.
    if (QFile::exists(linkFile) && d->sysfsMatches(*l)) {
        perLink = true;
        const QList<QByteArray> lines = readSmallFile(linkFile).split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("SERVERS=") && !line.startsWith("DNS="))
                continue;
            const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            const QStringList tokens = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &t : tokens) {
                if (auto a = parseServer(t))
                    servers.append(*a);
            }
        }
    }
    // A per-link file settles the matter even if it names no usable server: the method then
    // returns false and does not turn to resolv.conf.
    if (!perLink)
        servers = d->resolvConfServers;
    if (servers.isEmpty())
        return false;
    if (set) {
        for (const CIpAddress &a : std::as_const(servers))
            iface.addDnsServer(a, false);
    }
    return true;
}

void CIpConfigAccessLinux::readDescription(CIpInterface &iface)
{
    const LinkData *l = d->link(iface.index());
    if (!l)
        return;
    const QString product = d->productName(*l);
    // With no product found, the description already in place is kept.
    if (!product.isEmpty())
        iface.setDescription(product);
}
