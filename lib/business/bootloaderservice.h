#ifndef BOOTLOADERSERVICE_H
#define BOOTLOADERSERVICE_H

#include "bootpdatagram.h"
#include "ipaddress.h"
#include "ipinterface.h"
#include "object.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class CBootLoaderClient;
class CBootLoaderServicePrivate;
class CTftpOffer;

/// The bootloader service of one host interface (or of the USB relay's path): it owns the
/// interface's BOOTP socket (port 67) and TFTP server (port 69), which every running download
/// and search of the process shares, since each port can be held once per interface.
///
/// A CBootLoaderClient listens through attach() while it searches or waits for its device;
/// the services then hold the BOOTP port of every interface, and each request that comes in
/// goes to every searching client and to the one download that waits for that device
/// (identifier, and hardware address where known). A download serves its image through an
/// offer on the service of the interface its device asked on (offer()): the TFTP server serves
/// all of them at once, each from a port of its own and each to the address its device was
/// given only. The ports are closed again when the last client detaches and the last offer is
/// withdrawn.
///
/// The addresses given to devices and not yet released are kept (reserveAddress()): the
/// free-address probes of parallel downloads skip them, since a bootloader does not answer
/// pings before it takes its address. The record covers every process of the user on this
/// host (CAddressClaim), so that two console runs on one bench never give the same address.
///
/// Everything runs on the thread of the clients (the GUI thread).
class CBootLoaderService : public CObject
{
    Q_OBJECT

public:
    ~CBootLoaderService() override;

    /// Listens for client: opens the BOOTP port of every host interface and the relay path
    /// where no other client has. False, with *error set ("AlreadyBound on eth1", one entry
    /// per interface), when a port could not be opened on some interface; the client stays
    /// attached all the same (it hears the others) until detach().
    static bool attach(CBootLoaderClient *client, QString *error = nullptr);
    static void detach(CBootLoaderClient *client);
    static bool isAttached(const CBootLoaderClient *client);
    /// The service of intf (its first address; the relay path by its record) while it runs.
    static CBootLoaderService *find(const CIpInterface &intf);
    /// How many services run, and how many clients listen (tests).
    static int serviceCount();
    static int clientCount();
    /// True when this process holds the port on intf itself, for the port check.
    static bool holdsBootpPort(const CIpInterface &intf);
    /// True while the BOOTP port is held on at least one network interface (the relay path
    /// does not count): bootloaders on a LAN can be heard somewhere.
    static bool listensOnNetwork();
    static bool holdsTftpPort(const CIpInterface &intf);

    /// Keeps address for holder: the free-address probe of every other download skips it.
    /// False when another holder has it, in this process or another of the user's.
    static bool reserveAddress(const CIpAddress &address, const void *holder);
    static void releaseAddress(const CIpAddress &address, const void *holder);
    static void releaseAddresses(const void *holder);
    static bool isAddressReserved(const CIpAddress &address, const void *except = nullptr);
    static int reservedCount();

    CIpInterface interface() const;
    bool isRelayPath() const;

    /// Sends the reply to request on this interface, giving the device yourAddress and the
    /// boot file name fileName.
    bool reply(
        const CBootpDatagram &request, const QHostAddress &yourAddress, const QString &fileName);
    /// Offers filePath under remoteName, to nobody until CTftpOffer::setPeer(), on this
    /// interface's TFTP server (opened on first use); null when port 69 cannot be opened.
    CTftpOffer *offer(const QString &filePath, const QString &remoteName);
    /// Ends an offer without a signal; the server closes with its last offer.
    void withdraw(CTftpOffer *offer);
    /// How the offers' transfers are timed (tests; the production values otherwise).
    static void setTftpTimings(int startTimeoutMs, int retransmitIntervalMs);

private:
    friend class CBootLoaderServiceHub;
    explicit CBootLoaderService(const CIpInterface &intf);

    bool startBootp(QString *error);
    void stopBootp();
    bool isIdle() const;

    Q_DISABLE_COPY(CBootLoaderService)
    std::unique_ptr<CBootLoaderServicePrivate> const d;
};

#endif // BOOTLOADERSERVICE_H
