/*
 * Finds out whether the BOOTP and TFTP ports can be opened on the interface that leads to a
 * device, and words the obstacles for the user. The check goes from cheap to costly: devices that
 * need no port leave first, then the user's rights are queried, and only then are the ports tried.
 * Each early return keeps the default verdict Usable unless a reason against it was set before.
 */
#include "downloadportcheck.h"

#include "bootloaderusbrelay.h"
#include "bootpserver.h"
#include "ipmonitor.h"
#include "neroviadev.h"
#include "portaccess.h"
#include "sockethelper.h"
#include "tftpserver.h"
#include "udpportusers.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// The wizard's catalogue has these lines under the context of its port checks.
QString nameOf(const CIpInterface &intf)
{
    return intf.adapterName().isEmpty() ? intf.description() : intf.adapterName();
}

// Builds the line for one port, or an empty string for a free one. An interface index above 0 in
// tiedTo looks for clashes with a socket tied to that interface on any address; 0 looks for
// clashes on the interface's first address. That address must exist when the port is held.
QString problem(CBootLoaderClient::PortState state, int error, quint16 port, int tiedTo,
    const CIpInterface &intf)
{
    const QString where = nameOf(intf);
    switch (state) {
    case CBootLoaderClient::PortFree:
        return QString();
    case CBootLoaderClient::PortHeld: {
        const QHostAddress address = tiedTo > 0 ? QHostAddress(QHostAddress::AnyIPv4)
                                                : QHostAddress(intf.address(0).ip4Addr());
        const QList<CUdpPortUsers::Socket> sockets
            = CUdpPortUsers::clashing(CUdpPortUsers::sockets(port), tiedTo, address);
        // An empty description means the holder could not be named, and the line then speaks of
        // another program.
        const QString holder = CUdpPortUsers::describe(CUdpPortUsers::holders(sockets), sockets);
        return holder.isEmpty()
            ? QCoreApplication::translate(
                "CDownloadPorts", "port %1 on %2 is held by another program")
                  .arg(port)
                  .arg(where)
            : QCoreApplication::translate("CDownloadPorts", "port %1 on %2 is held by %3")
                  .arg(port)
                  .arg(where, holder);
    }
    case CBootLoaderClient::PortNotPermitted:
        return QCoreApplication::translate(
            "CDownloadPorts", "port %1 on %2 may not be opened by this user")
            .arg(port)
            .arg(where);
    case CBootLoaderClient::PortFailed:
        break;
    }
    // The system's own error text explains what the states above do not cover.
    return QCoreApplication::translate("CDownloadPorts", "port %1 on %2 cannot be opened: %3")
        .arg(port)
        .arg(where, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

CDownloadPortCheck CDownloadPortCheck::forDevice(const CNeroviaDev &device)
{
    CDownloadPortCheck check;
    // A device behind the USB relay is served inside the program: no port is needed.
    CIpInterface intf = device.interface();
    if (CBootLoaderUsbRelay::isRelayedInterface(intf)
        || intf.description().toLower().contains(QLatin1String("nerovia")))
        return check;
    // The interface as it is now.
    const CIpHostConfig config = CIpMonitor::hostConfig();
    // The device carries the interface as it was when found. If its index is gone by now, that
    // older record is used.
    if (const CIpInterface *now = config.findByIndex(intf.index()))
        intf = *now;
    check.m_ports.interface = intf;
    // Without an IPv4 address there is nothing to open a port on, so the check stops with the
    // interface filled in but no port tried.
    if (intf.addressCount() == 0 || intf.address(0).ip4Addr() == 0)
        return check;
    // First whether this user has a way to the ports at all (the group, polkit, root): that
    // opens nothing and asks nobody.
    const CPortAccess access = CPortAccess::query(true);
    if (!access.isAvailable()) {
        check.m_verdict = NoPrivilege;
        check.m_remedy = access.remedy();
        return check;
    }
    // Cleared before the attempt, so that the remedy read further down belongs to this check and
    // not to an earlier one.
    CSocketHelper::forgetLastFailure();
    CBootLoaderClient client;
    check.m_ports = client.checkPortsOn(intf);
    if (check.m_ports.isUsable())
        return check;
    // Missing rights go before a held port: with BOOTP not permitted and TFTP held, the user is
    // told about the rights first.
    if (check.m_ports.bootp == CBootLoaderClient::PortNotPermitted
        || check.m_ports.tftp == CBootLoaderClient::PortNotPermitted) {
        check.m_verdict = NoPrivilege;
        const QString remedy = CSocketHelper::privilegeRemedy();
        // The helper's remedy is preferred as the more specific one; the general one fills in when
        // it has none.
        check.m_remedy = remedy.isEmpty() ? access.remedy() : remedy;
        return check;
    }
    check.m_verdict = Held;
    return check;
}

QString CDownloadPortCheck::interfaceName() const
{
    return nameOf(m_ports.interface);
}

QStringList CDownloadPortCheck::problems(
    const CBootLoaderClient::InterfacePorts &ports, bool heldOnly)
{
    const auto counts = [heldOnly](CBootLoaderClient::PortState s) {
        return heldOnly ? s == CBootLoaderClient::PortHeld || s == CBootLoaderClient::PortFailed
                        : s != CBootLoaderClient::PortFree;
    };
    QStringList out;
    // BOOTP is looked up by interface index and TFTP by address, hence the index here and the 0
    // below.
    if (counts(ports.bootp))
        out.append(problem(ports.bootp, ports.bootpError, CBootpServer::ServerPort,
            ports.interface.index(), ports.interface));
    if (counts(ports.tftp))
        out.append(
            problem(ports.tftp, ports.tftpError, CTftpServer::DefaultPort, 0, ports.interface));
    return out;
}
