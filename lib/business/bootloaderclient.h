#ifndef BOOTLOADERCLIENT_H
#define BOOTLOADERCLIENT_H

#include "bootloaderdevice.h"
#include "bootpdatagram.h"
#include "bootpserver.h"
#include "ipaddress.h"
#include "ipinterface.h"
#include "macaddress.h"
#include "object.h"
#include "tftpserver.h"

#include <QString>

#include <memory>

class CBootLoaderClientPrivate;

/// Drives the exchange with a device in its bootloader.
///
/// Search mode (startSearch()) reports every bootloader heard as foundDevice(). Download
/// mode (startDownload()) waits for one device's BOOTP request, finds a free address next
/// to the host's own by ICMP probes (10.0.0.138 without probing on the in-process path of
/// the USB relay), answers the device's request with it (the one it sent last when that came
/// less than RecentRequestMs before, else its next one) and lets a TFTP server deliver the
/// image. A download ends with exactly one of downloadFinished() or
/// downloadFailed(); the client is idle (state 0) when either is emitted.
///
/// The BOOTP and TFTP ports belong to the bootloader service of each host interface
/// (CBootLoaderService), which every client of the process shares: several downloads run at
/// once, each to its own device, and a search hears every bootloader beside them. A free
/// address that another download has given (or is probing) is not given twice.
///
/// States: 0 idle, 2 starting the search, 3 searching, 4 waiting for the device's first
/// request, 5 probing for a free address, 6 waiting for its next request, 7 image transfer.
class CBootLoaderClient : public CObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        DeviceNotFound = 1,
        SocketFailure = 2,
        TransferTimeout = 3,
        TransferFileError = 4,
        SystemError = 5,
        NoFreeAddress = 6,
        WrongFileRequested = 7,
        TransferAborted = 8, // the device ended the transfer with a TFTP ERROR
        ImageTooLarge = 9 // more blocks than TFTP numbers at the device's block size
    };
    Q_ENUM(Error)

    /// Whether this process may open one of the download ports on an interface.
    enum PortState {
        PortFree = 0,
        /// Another program holds it (a DHCP, BOOTP or TFTP server).
        PortHeld = 1,
        /// The system refuses it to this user, and the socket helper could not help.
        PortNotPermitted = 2,
        /// Any other failure.
        PortFailed = 3
    };
    Q_ENUM(PortState)

    /// The download ports on one host interface: BOOTP on the wildcard address tied to the
    /// interface (as the BOOTP server listens), TFTP on the interface's first address.
    struct InterfacePorts
    {
        CIpInterface interface;
        PortState bootp = PortFree;
        PortState tftp = PortFree;
        /// errno of the failures, 0 where the port is free.
        int bootpError = 0;
        int tftpError = 0;
        bool isUsable() const { return bootp == PortFree && tftp == PortFree; }
    };

    static constexpr int ProbeTimeoutMs = 50;
    static constexpr int MaxProbeReplies = 20;
    /// How old the device's request may be when its free address is found, to be answered
    /// at once rather than at its next request. The product family's bootloaders ask every
    /// two seconds under one transaction id per run, and wait for the answer in between: a
    /// reply within half that interval meets one still waiting for it, while the probe of a
    /// free address usually takes 50 to 200 ms (at most 21 probes of 50 ms).
    static constexpr int RecentRequestMs = 1000;

    explicit CBootLoaderClient(QObject *parent = nullptr);
    ~CBootLoaderClient() override;

    /// Ports other than 67/68/69 for the port check (checkPortsOn()), for tests.
    void setPorts(quint16 bootpServerPort, quint16 bootpClientPort, quint16 tftpPort);

    /// Listens for bootloaders on every interface where the BOOTP port can be had. Where it
    /// cannot, startSearchFailed() names the interfaces; false only when it can be had on no
    /// network interface at all.
    bool startSearch();
    void stopSearch();
    /// False when a download is already running.
    bool startDownload(const QString &deviceId, const QString &imageFile, int timeoutMs);
    void stopDownload();
    /// While the download waits for the device's first request, starts that wait anew with
    /// the time given to startDownload(). A caller that listens before the device has left
    /// its operational software keeps the wait from running out while the device still talks.
    void renewDownloadWait();
    /// The device's hardware address where it is known (from its INFO, or from the bootloader
    /// search): requests that carry deviceId are then taken only from that hardware, in a
    /// download and in search mode (foundDevice()); another host that claims the identifier
    /// changes nothing. An invalid address lets the first hardware that asks be the device.
    void setDeviceHardwareAddress(const QString &deviceId, const CMacAddress &address);
    CMacAddress deviceHardwareAddress() const;
    /// RecentRequestMs unless a test sets another; 0 answers the device's next request only.
    void setRecentRequestWindow(int ms);
    int recentRequestWindow() const;
    /// True when the BOOTP port and port 69 on every host interface can be opened.
    bool checkPorts();
    /// The download ports on each host interface with an address, loopback included.
    QList<InterfacePorts> checkInterfacePorts();
    /// The download ports on one interface; the ports are opened and closed again.
    InterfacePorts checkPortsOn(const CIpInterface &intf);

    int state() const;
    /// Whether request is the one this download waits for: its device's identifier, from its
    /// hardware (the bound one, or after the first request the one that sent it). The
    /// bootloader service asks, to hand each request to one download.
    bool isWaitingFor(const CBootpDatagram &request) const;
    int lastError() const;
    CIpAddress assignedAddress() const;
    /// After WrongFileRequested: the name the device asked for (printable ASCII only).
    QString refusedFileName() const;
    /// What the last failure is about, beyond its error: the name asked for
    /// (WrongFileRequested), what the device said (TransferAborted, "error 0: no memory"), the
    /// block size (ImageTooLarge); empty for the others. Printable ASCII only.
    QString errorDetails() const;

    /// The name under which the image is offered to the device: its file name when that is
    /// plain printable ASCII of at most 127 characters, else "image.bin". The host's
    /// folders never appear on the wire.
    static QString remoteFileName(const QString &imageFile);
    static Error mapTftpError(CTftpServer::Error error);
    static QString errorText(int error);

Q_SIGNALS:
    void initialized();
    void downloadAddressAssigned();
    void downloadStarted(const QString &fileName);
    void downloadFinished();
    void downloadFailed(CBootLoaderClient::Error error);
    void downloadProgress(int done, int total);
    void foundDevice(const CBootLoaderDevice &device);
    void startSearchFailed(CBootLoaderClient::Error error, const QString &details);
    /// The device of the download sent its first request: it runs its bootloader now.
    void downloadRequestReceived();

public Q_SLOTS:
    void handleBootpRequest(const CBootpDatagram &request, const CIpInterface &intf);
    void handleBootpError(CBootpServer::Error error, const QString &details);
    void bootpRequestTimeout();
    void tftpError(CTftpServer::Error error);
    void tftpTransferStarted(const QString &fileName, int id);
    void tftpTransferFinished(int id);
    void tftpTransferFailed(int id, CTftpServer::Error error);
    void tftpProgress(int id, int done, int total);
    void icmpAddressExists();
    void icmpAddressIsFree();

private:
    static bool sameHardware(const CBootpDatagram &a, const CBootpDatagram &b);
    bool isFromOtherHardware(const CBootpDatagram &request, const QString &id) const;
    void addressFound();
    void assignAddress();
    bool listen();
    void stopListening();
    void withdrawOffer();
    void startAddressSearch();
    void probe(const CIpAddress &candidate);
    void deleteProber();

    void failDownload(Error error);

    Q_DISABLE_COPY(CBootLoaderClient)
    std::unique_ptr<CBootLoaderClientPrivate> const d;
};

#endif // BOOTLOADERCLIENT_H
