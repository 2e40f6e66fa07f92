#ifndef NEROVIADEVFINDER_H
#define NEROVIADEVFINDER_H

#include "bootloaderclient.h"
#include "bootloaderdevice.h"
#include "ipinterface.h"
#include "mdapreply.h"
#include "neroviadev.h"

#include <QObject>
#include <QString>

#include <memory>

class CAddressLease;
class CNeroviaDevFinderPrivate;

/// Keeps the list of devices on the local network: searches at a fixed interval (protocol
/// version 1.1, optionally 1.0 as well), optionally listens for bootloaders, and reports devices
/// that appear (deviceFound) and disappear (deviceDied).
///
/// A device that has not answered during four ticks is reported dead. A device that changes
/// between operational and bootloader mode, or gains or loses access, is reported dead and
/// found again. stop() forgets every device without reporting it, so the next start() reports
/// them all again.
///
/// Nothing is heard on a port without an IPv4 address: searches go out from no address there,
/// and no server listens on it. With setGiveTemporaryAddresses() the finder gives such ports a
/// temporary address while it runs; a device found on a port with one keeps that address while
/// the device lives (CNeroviaDev::portLease()).
class CNeroviaDevFinder : public QObject
{
    Q_OBJECT

public:
    enum Warning { BootLoaderSearchFailed = 1 };
    Q_ENUM(Warning)

    CNeroviaDevFinder();
    ~CNeroviaDevFinder() override;

    /// Before the first start().
    void setSearchBootLoader(bool on);
    void setSearchMdap10(bool on);
    /// Ports that are up with a cable but have no IPv4 address get a temporary one
    /// (CAddressLease::share()) while the finder runs, for the front ends that upgrade or
    /// recover a device: a modem on a cable straight into the computer is found there. Each
    /// port is tried once a run; a refusal is told by temporaryAddressRefused().
    void setGiveTemporaryAddresses(bool on);
    /// Only devices whose identifier contains the text (case-sensitive) are reported.
    void setAntIdFilter(const QString &filter);
    /// The search interval the reported devices take along (CNeroviaDev::setSearchInterval()):
    /// CNeroviaDev::SearchIntervalMs unless a test shortens it.
    void setDeviceSearchInterval(int ms);
    int deviceSearchInterval() const;

    void start(int intervalMs);
    void stop();
    bool isRunning() const;

    /// True when the ports of the bootloader download can be opened.
    bool checkPorts();

    /// The host's Ethernet ports that are up with a cable but have no IPv4 address, as last
    /// looked at (at start() and with every check for silent devices). Nothing is heard on
    /// them: a device there, in its bootloader or not, is found once the port has an address
    /// (CAddressLease gives it a temporary one).
    QList<CIpInterface> portsWithoutAddress() const;

    struct TemporaryAddress
    {
        QString port;
        CIpAddress address;
    };
    /// The temporary addresses this finder gave and holds, by port name.
    QList<TemporaryAddress> temporaryAddresses() const;

Q_SIGNALS:
    void started();
    void stopped();
    void deviceFound(const CNeroviaDev &device);
    void deviceDied(const CNeroviaDev &device);
    void warning(CNeroviaDevFinder::Warning warning, const QString &details);
    /// portsWithoutAddress() changed.
    void portsWithoutAddressChanged();
    /// A port without an address got the temporary address (setGiveTemporaryAddresses()).
    void temporaryAddressGiven(const QString &port, const CIpAddress &address);
    /// A port without an address could not be given one; reason says why, in the user's
    /// words.
    void temporaryAddressRefused(const QString &port, const QString &reason);

protected:
    void timerEvent(QTimerEvent *event) override;

public Q_SLOTS:
    void slotMdapDeviceFound(const CMdapReply &reply, const CIpInterface &intf);
    void slotBootLoaderFoundDevice(const CBootLoaderDevice &device);
    void slotBootLoaderStartSearchFailed(CBootLoaderClient::Error error, const QString &details);

private:
    Q_DISABLE_COPY(CNeroviaDevFinder)
    std::unique_ptr<CNeroviaDevFinderPrivate> const d;
};

#endif // NEROVIADEVFINDER_H
