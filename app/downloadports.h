#ifndef DOWNLOADPORTS_H
#define DOWNLOADPORTS_H

#include "bootloaderclient.h"

#include <QList>
#include <QString>
#include <QStringList>

class CNeroviaDev;

/// What the wizard makes of the download ports (BOOTP 67, TFTP 69) on the host's interfaces.
/// A program that holds them on one interface (a virtual-machine bridge's DHCP server) does not
/// keep a device on another interface from being upgraded; one that holds them on every
/// interface a device can be reached on does. Ports that only the socket helper may open for
/// this user stop nothing before the upgrade itself: the Overview page tells what to do.
namespace CDownloadPorts {

struct Verdict
{
    /// Another program holds the ports on every interface a device can be reached on.
    bool refused = false;
    /// The message that says so, naming the holders.
    QString refusal;
    /// One line for each interface where a port is held, while another one is free.
    QStringList warnings;
};

/// Judges the ports found on each interface. Loopback does not count: nothing of the
/// download listens there (the USB relay reaches the servers inside the program).
Verdict judge(const QList<CBootLoaderClient::InterfacePorts> &ports);
/// "port 67 on eth1 is held by dnsmasq (pid 812)", for each port that is not free (heldOnly:
/// each port that another program holds or that fails otherwise; not those of privilege).
QStringList problems(const CBootLoaderClient::InterfacePorts &ports, bool heldOnly);
/// Checks the ports on the interface the device is reached on (none for a device behind the
/// USB relay, which is served inside the program). Empty when they can be opened; otherwise
/// what keeps the Wizard from upgrading the device, and what to do.
QString blocker(const CNeroviaDev &device);

} // namespace CDownloadPorts

#endif // DOWNLOADPORTS_H
