#include "downloadports.h"

#include "applog_p.h"
#include "bootloaderusbrelay.h"
#include "ipmonitor.h"
#include "neroviadev.h"
#include "portaccess.h"
#include "sockethelper.h"
#include "udpportusers.h"

#include <QCoreApplication>

#include <cstring>

namespace CDownloadPorts {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CDownloadPorts", text);
}

QString interfaceName(const CIpInterface &intf)
{
    return intf.adapterName().isEmpty() ? intf.description() : intf.adapterName();
}

QString problem(CBootLoaderClient::PortState state, int error, quint16 port, int tiedTo,
    const CIpInterface &intf)
{
    const QString where = interfaceName(intf);
    switch (state) {
    case CBootLoaderClient::PortFree:
        return QString();
    case CBootLoaderClient::PortHeld: {
        const QHostAddress address = tiedTo > 0 ? QHostAddress(QHostAddress::AnyIPv4)
                                                : QHostAddress(intf.address(0).ip4Addr());
        const QList<CUdpPortUsers::Socket> sockets
            = CUdpPortUsers::clashing(CUdpPortUsers::sockets(port), tiedTo, address);
        const QString holder = CUdpPortUsers::describe(CUdpPortUsers::holders(sockets), sockets);
        return holder.isEmpty()
            ? tr("port %1 on %2 is held by another program").arg(port).arg(where)
            : tr("port %1 on %2 is held by %3").arg(port).arg(where, holder);
    }
    case CBootLoaderClient::PortNotPermitted:
        return tr("port %1 on %2 may not be opened by this user").arg(port).arg(where);
    case CBootLoaderClient::PortFailed:
        break;
    }
    return tr("port %1 on %2 cannot be opened: %3")
        .arg(port)
        .arg(where, QString::fromLocal8Bit(std::strerror(error)));
}

QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

QString privilegeText(const QString &remedy)
{
    QString text = tr("The Wizard may not open the UDP ports that the upgrade needs (BOOTP port "
                      "67, TFTP port 69), so it does not start the upgrade; the device is left as "
                      "it is.");
    if (!remedy.isEmpty())
        text += QLatin1Char('\n') + capitalised(remedy) + QLatin1Char('.');
    return text;
}

} // namespace

QStringList problems(const CBootLoaderClient::InterfacePorts &ports, bool heldOnly)
{
    const auto counts = [heldOnly](CBootLoaderClient::PortState s) {
        return heldOnly ? s == CBootLoaderClient::PortHeld || s == CBootLoaderClient::PortFailed
                        : s != CBootLoaderClient::PortFree;
    };
    QStringList out;
    if (counts(ports.bootp))
        out.append(problem(ports.bootp, ports.bootpError, CBootpServer::ServerPort,
            ports.interface.index(), ports.interface));
    if (counts(ports.tftp))
        out.append(
            problem(ports.tftp, ports.tftpError, CTftpServer::DefaultPort, 0, ports.interface));
    return out;
}

Verdict judge(const QList<CBootLoaderClient::InterfacePorts> &ports)
{
    Verdict verdict;
    QStringList held;
    bool anyFree = false;
    for (const CBootLoaderClient::InterfacePorts &p : ports) {
        if (p.interface.type() == CIpInterface::TypeLoopback
            || (p.interface.address(0).ip4Addr() >> 24) == 127)
            continue;
        const QStringList lines = problems(p, true);
        anyFree = anyFree || lines.isEmpty();
        held += lines;
    }
    if (held.isEmpty())
        return verdict;
    if (!anyFree) {
        verdict.refused = true;
        QStringList lines;
        for (const QString &line : std::as_const(held))
            lines.append(capitalised(line) + QLatin1Char('.'));
        verdict.refusal = tr("The Wizard can't run because it can't open the required UDP ports "
                             "(BOOTP port 67, TFTP port 69).\nPlease make sure that no BOOTP or "
                             "DHCP server is running on this system.\n\n%1")
                              .arg(lines.join(QLatin1Char('\n')));
        return verdict;
    }
    for (const QString &line : std::as_const(held))
        verdict.warnings.append(
            tr("Remark: %1; a device connected there cannot be upgraded.").arg(line));
    return verdict;
}

QString blocker(const CNeroviaDev &device)
{
    // A device behind the USB relay is served inside the program: no port is needed.
    CIpInterface intf = device.interface();
    if (CBootLoaderUsbRelay::isRelayedInterface(intf)
        || intf.description().toLower().contains(QLatin1String("nerovia")))
        return QString();
    // The interface as it is now.
    const CIpHostConfig config = CIpMonitor::hostConfig();
    if (const CIpInterface *now = config.findByIndex(intf.index()))
        intf = *now;
    if (intf.addressCount() == 0 || intf.address(0).ip4Addr() == 0)
        return QString();
    // First whether this user has a way to the ports at all (the group, polkit, root): that
    // opens nothing and asks nobody.
    const CPortAccess access = CPortAccess::query(true);
    QString text;
    if (!access.isAvailable()) {
        text = privilegeText(access.remedy());
    } else {
        CSocketHelper::forgetLastFailure();
        CBootLoaderClient client;
        const CBootLoaderClient::InterfacePorts ports = client.checkPortsOn(intf);
        if (ports.isUsable())
            return QString();
        if (ports.bootp == CBootLoaderClient::PortNotPermitted
            || ports.tftp == CBootLoaderClient::PortNotPermitted) {
            const QString remedy = CSocketHelper::privilegeRemedy();
            text = privilegeText(remedy.isEmpty() ? access.remedy() : remedy);
        } else {
            QStringList lines;
            for (const QString &line : problems(ports, false))
                lines.append(capitalised(line) + QLatin1Char('.'));
            text = tr("The Wizard can't answer the device's bootloader, so it does not start the "
                      "upgrade; the device is left as it is.\n%1\nStop that program while "
                      "upgrading, or connect the device to another network interface.")
                       .arg(lines.join(QLatin1Char('\n')));
        }
    }
    qCWarning(lcWizard).noquote() << "the upgrade cannot start:"
                                  << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace CDownloadPorts
