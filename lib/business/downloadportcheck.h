#ifndef DOWNLOADPORTCHECK_H
#define DOWNLOADPORTCHECK_H

#include "bootloaderclient.h"
#include "ipinterface.h"

#include <QString>
#include <QStringList>

class CNeroviaDev;

/// Whether the download ports (BOOTP 67, TFTP 69) can be had for one device, before it is
/// sent into its bootloader or its download starts: on the interface it is reached on, and
/// only there. A DHCP server that holds the ports on another interface (a virtual machines'
/// bridge) keeps nothing from this device; one on its own interface does, as does a user with
/// no way to the ports at all. A device behind the USB relay is served inside the program and
/// needs no port. The wizard's Overview page and the console's upgrade and recover ask it.
class CDownloadPortCheck
{
public:
    enum Verdict {
        Usable, ///< the ports can be opened there (or none is needed)
        NoPrivilege, ///< this user may not open them: remedy()
        Held ///< another program holds one there, or it cannot be opened: problems()
    };

    /// Looks at the interface as it is now; the ports are opened and closed again, through
    /// the socket helper where this user needs it.
    static CDownloadPortCheck forDevice(const CNeroviaDev &device);

    Verdict verdict() const { return m_verdict; }
    bool isUsable() const { return m_verdict == Usable; }
    /// The interface that was checked (invalid where none was).
    CIpInterface interface() const { return m_ports.interface; }
    QString interfaceName() const;
    CBootLoaderClient::InterfacePorts ports() const { return m_ports; }
    /// NoPrivilege: what the user does to get the ports ("join the group ...").
    QString remedy() const { return m_remedy; }
    /// Held: one line a port, "port 67 on eth1 is held by dnsmasq (pid 812)".
    QStringList problems() const { return problems(m_ports, false); }

    /// The lines for each port of ports that is not free (heldOnly: only those another
    /// program holds or that fail otherwise, not those of privilege).
    static QStringList problems(const CBootLoaderClient::InterfacePorts &ports, bool heldOnly);

private:
    Verdict m_verdict = Usable;
    CBootLoaderClient::InterfacePorts m_ports;
    QString m_remedy;
};

#endif // DOWNLOADPORTCHECK_H
