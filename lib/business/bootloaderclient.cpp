#include "bootloaderclient.h"

#include "bootloaderservice.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "icmp.h"
#include "ipmonitor.h"
#include "relaychannellink.h"
#include "tftpoffer.h"
#include "tftpudplink.h"
#include "udpsocket.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>

class CBootLoaderClientPrivate
{
public:
    int state = 0;
    // Attached to the bootloader services while it searches or waits for its device.
    bool listening = false;
    // The service of the interface the device asked on, and the image offered there.
    QPointer<CBootLoaderService> service;
    QPointer<CTftpOffer> offer;
    QString deviceId;
    // The hardware that deviceId belongs to, where the caller knows it.
    QString boundDeviceId;
    CMacAddress boundHardware;
    QString imageFile;
    CBootpDatagram request;
    CIpInterface intf;
    QTimer timer;
    QPointer<CIcmp> icmp;
    CIpAddress candidate;
    CIpAddress assignedAddress;
    QString refusedFileName;
    QString errorDetails;
    // The device's latest request of the download: its transaction and when it came.
    quint32 latestXid = 0;
    QElapsedTimer latestRequest;
    int recentRequestMs = CBootLoaderClient::RecentRequestMs;
    int probeCount = 0;
    // The full wait for the first request. The wait for the next one, in state 6, gets half of it.
    int timeoutMs = 0;
    int lastError = 0;
    quint16 bootpServerPort = CBootpServer::ServerPort;
    quint16 bootpClientPort = CBootpServer::ClientPort;
    quint16 tftpPort = CTftpServer::DefaultPort;
};

namespace {

// What the bootloader behind the USB relay is given; nobody else can hold it there.
const char usbDeviceAddress[] = "10.0.0.138";

} // namespace

CBootLoaderClient::CBootLoaderClient(QObject *parent)
    : CObject(parent)
    , d(std::make_unique<CBootLoaderClientPrivate>())
{
    // A wait runs out once; each state that needs the timer starts it again.
    d->timer.setSingleShot(true);
    connect(&d->timer, &QTimer::timeout, this, &CBootLoaderClient::bootpRequestTimeout);
}

CBootLoaderClient::~CBootLoaderClient()
{
    stopListening();
    withdrawOffer();
    CBootLoaderService::releaseAddresses(this);
    delete d->icmp;
}

void CBootLoaderClient::setPorts(quint16 bootpServerPort, quint16 bootpClientPort, quint16 tftpPort)
{
    d->bootpServerPort = bootpServerPort;
    d->bootpClientPort = bootpClientPort;
    d->tftpPort = tftpPort;
}

int CBootLoaderClient::state() const
{
    return d->state;
}
int CBootLoaderClient::lastError() const
{
    return d->lastError;
}
CIpAddress CBootLoaderClient::assignedAddress() const
{
    return d->assignedAddress;
}
QString CBootLoaderClient::refusedFileName() const
{
    return d->refusedFileName;
}
QString CBootLoaderClient::errorDetails() const
{
    return d->errorDetails;
}

void CBootLoaderClient::setDeviceHardwareAddress(
    const QString &deviceId, const CMacAddress &address)
{
    d->boundDeviceId = address.isValid() ? deviceId : QString();
    d->boundHardware = address;
}

CMacAddress CBootLoaderClient::deviceHardwareAddress() const
{
    return d->boundHardware;
}

void CBootLoaderClient::setRecentRequestWindow(int ms)
{
    d->recentRequestMs = qMax(0, ms);
}

int CBootLoaderClient::recentRequestWindow() const
{
    return d->recentRequestMs;
}

bool CBootLoaderClient::isFromOtherHardware(const CBootpDatagram &request, const QString &id) const
{
    if (!d->boundHardware.isValid() || id != d->boundDeviceId)
        return false;
    return request.hlen() != 6
        || !std::equal(d->boundHardware.bytes(), d->boundHardware.bytes() + 6,
            reinterpret_cast<const uchar *>(request.chaddr()));
}

bool CBootLoaderClient::listen()
{
    if (d->state >= 3)
        return false;
    QString error;
    d->listening = true;
    if (CBootLoaderService::attach(this, &error))
        return true;
    handleBootpError(CBootpServer::OpenFailed, error);
    return false;
}

void CBootLoaderClient::stopListening()
{
    if (!d->listening)
        return;
    d->listening = false;
    CBootLoaderService::detach(this);
}

bool CBootLoaderClient::isWaitingFor(const CBootpDatagram &request) const
{
    if (d->state < 4 || d->state > 6)
        return false;
    const QString id = request.vendor().deviceId().trimmed();
    if (id != d->deviceId || isFromOtherHardware(request, id))
        return false;
    return d->state == 4 || sameHardware(request, d->request);
}

bool CBootLoaderClient::startSearch()
{
    if (d->state == 3)
        return true;
    // A running download keeps its state; the search would take over its BOOTP server.
    if (d->state > 3)
        return false;
    d->lastError = NoError;
    d->state = 2;
    // A port held on one interface (a DHCP server of virtual machines) leaves the others: the
    // search goes on where it listens, with the warning that names the rest.
    if (!listen() && !CBootLoaderService::listensOnNetwork()) {
        stopListening();
        d->state = 0;
        return false;
    }
    d->state = 3;
    return true;
}

void CBootLoaderClient::stopSearch()
{
    // Only a search is stopped here: a download keeps its servers until stopDownload().
    if (d->state != 2 && d->state != 3)
        return;
    stopListening();
    d->state = 0;
}

bool CBootLoaderClient::startDownload(
    const QString &deviceId, const QString &imageFile, int timeoutMs)
{
    if (d->state > 3)
        return false;
    if (d->state == 0 && !listen())
        qCWarning(lcBootLoader) << "BOOTP port not open everywhere: the device may not be heard";
    // A new download gives its device a new address.
    withdrawOffer();
    CBootLoaderService::releaseAddresses(this);
    d->lastError = NoError;
    d->deviceId = deviceId;
    d->imageFile = imageFile;
    d->assignedAddress = CIpAddress();
    d->refusedFileName.clear();
    d->errorDetails.clear();
    d->latestRequest.invalidate();
    d->state = 4;
    d->timeoutMs = timeoutMs;
    d->timer.start(timeoutMs);
    deleteProber();
    d->icmp = new CIcmp(this, "prober");
    connect(d->icmp, &CIcmp::echoReply, this, &CBootLoaderClient::icmpAddressExists);
    connect(d->icmp, &CIcmp::timeout, this, &CBootLoaderClient::icmpAddressIsFree);
    qCInfo(lcBootLoader) << "download: waiting" << timeoutMs << "ms for" << deviceId.left(32);
    return true;
}

void CBootLoaderClient::stopDownload()
{
    // The address given stays kept after the transfer, while the device writes the image
    // under it; the end of the download gives it back.
    CBootLoaderService::releaseAddresses(this);
    if (d->state < 4)
        return;
    d->timer.stop();
    stopListening();
    withdrawOffer();
    deleteProber();
    d->state = 0;
}

void CBootLoaderClient::renewDownloadWait()
{
    // Limited to state 4, because state 6 has a shorter wait and states 5 and 7 run without the
    // timer.
    if (d->state == 4)
        d->timer.start(d->timeoutMs);
}

void CBootLoaderClient::handleBootpRequest(const CBootpDatagram &request, const CIpInterface &intf)
{
    const QString id = request.vendor().deviceId().trimmed();
    if (isFromOtherHardware(request, id)) {
        qCInfo(lcBootLoader) << "ignored a request for" << id.left(32) << "from"
                             << CBootLoaderDevice(request, intf).macAddress().toString()
                             << "instead of" << d->boundHardware.toString();
        return;
    }
    switch (d->state) {
    case 3:
        emitSignal(&CBootLoaderClient::foundDevice, CBootLoaderDevice(request, intf));
        return;
    case 4: {
        if (id != d->deviceId)
            return;
        d->timer.stop();
        d->request = request;
        d->intf = intf;
        const bool relayPath = CRelayChannelLink::isRelayInterface(intf);
        withdrawOffer();
        // The image is offered on the TFTP server of the interface the device asked on, which
        // the downloads there share; nobody is served until the device has its address.
        d->service = CBootLoaderService::find(intf);
        d->offer
            = d->service ? d->service->offer(d->imageFile, remoteFileName(d->imageFile)) : nullptr;
        if (!d->offer) {
            failDownload(SocketFailure);
            return;
        }
        connect(
            d->offer, &CTftpOffer::transferStarted, this, &CBootLoaderClient::tftpTransferStarted);
        connect(d->offer, &CTftpOffer::transferFinished, this,
            &CBootLoaderClient::tftpTransferFinished);
        connect(
            d->offer, &CTftpOffer::transferFailed, this, &CBootLoaderClient::tftpTransferFailed);
        connect(d->offer, &CTftpOffer::progress, this, &CBootLoaderClient::tftpProgress);
        d->latestXid = request.xid();
        d->latestRequest.start();
        if (relayPath) {
            d->assignedAddress = CIpAddress(QString::fromLatin1(usbDeviceAddress));
            deleteProber();
            d->state = 6;
            const QPointer<CBootLoaderClient> guard(this);
            emitSignal(&CBootLoaderClient::downloadRequestReceived);
            if (guard && d->state == 6)
                addressFound();
            return;
        }
        d->state = 5;
        // Told before the address search, which may fail the download at once.
        const QPointer<CBootLoaderClient> guard(this);
        emitSignal(&CBootLoaderClient::downloadRequestReceived);
        if (guard && d->state == 5)
            startAddressSearch();
        return;
    }
    case 5:
    case 6: {
        if (id != d->deviceId)
            return;
        // Another host may claim the device's identifier; only the hardware that asked first
        // is answered.
        if (!sameHardware(request, d->request)) {
            qCInfo(lcBootLoader) << "ignored a request for" << id.left(32) << "from other hardware";
            return;
        }
        // While the probe runs the device's asking is only noted: whether it still waits for
        // an answer when the address is found.
        d->latestXid = request.xid();
        d->latestRequest.start();
        if (d->state == 6)
            assignAddress();
        return;
    }
    default:
        return;
    }
}

void CBootLoaderClient::addressFound()
{
    d->state = 6;
    // The device still waits for the answer to a request of the same transaction that came
    // in a moment ago: it is answered now instead of at its next request, seconds on.
    if (d->recentRequestMs > 0 && d->latestRequest.isValid() && d->latestXid == d->request.xid()
        && d->latestRequest.elapsed() <= d->recentRequestMs) {
        qCDebug(lcBootLoader) << "answering the request of" << d->latestRequest.elapsed()
                              << "ms ago";
        assignAddress();
        return;
    }
    d->timer.start(d->timeoutMs / 2);
}

void CBootLoaderClient::assignAddress()
{
    d->timer.stop();
    const QHostAddress address(d->assignedAddress.ip4Addr());
    // The reply answers the request kept from the first round.
    if (d->service)
        d->service->reply(d->request, address, remoteFileName(d->imageFile));
    stopListening();
    if (d->offer)
        d->offer->setPeer(address);
    d->state = 7;
    qCInfo(lcBootLoader) << "address" << d->assignedAddress.toString() << "assigned";
    emitSignal(&CBootLoaderClient::downloadAddressAssigned);
}

// The BOOTP hardware address field has 16 bytes, but the length byte in a datagram can say up to
// 255, so the comparison is cut at 16. One length serves both sides, since differing lengths
// already give false.
bool CBootLoaderClient::sameHardware(const CBootpDatagram &a, const CBootpDatagram &b)
{
    const int length = qMin(16, int(a.hlen()));
    return a.htype() == b.htype() && a.hlen() == b.hlen()
        && std::equal(a.chaddr(), a.chaddr() + length, b.chaddr());
}

// Starts the walk at the host following this machine's own address on the interface that heard the
// request.
void CBootLoaderClient::startAddressSearch()
{
    d->probeCount = 0;
    const CIpAddress host = d->intf.address(0);
    const CIpAddress first = host.nextHost();
    // A /31 or /32 has no other host to give.
    if (host.prefixLength() > 30 || first.ip4Addr() == host.ip4Addr()) {
        failDownload(NoFreeAddress);
        return;
    }
    probe(first);
}

void CBootLoaderClient::probe(const CIpAddress &candidate)
{
    // What another download of the process has given, or is probing, is not free, whether it
    // answers pings yet or not; such addresses are passed over without counting as answers.
    CIpAddress next = candidate;
    const quint32 host = d->intf.address(0).ip4Addr();
    while (!CBootLoaderService::reserveAddress(next, this)) {
        next = next.nextHost();
        if (next.ip4Addr() == host || next.ip4Addr() == candidate.ip4Addr()) {
            failDownload(NoFreeAddress);
            return;
        }
    }
    d->candidate = next;
    if (!d->icmp || !d->icmp->ping(next, ProbeTimeoutMs)) {
        qCWarning(lcBootLoader) << "cannot probe" << next.toString();
        failDownload(SystemError);
    }
}

void CBootLoaderClient::icmpAddressExists()
{
    if (d->state != 5)
        return;
    d->probeCount += 1;
    CBootLoaderService::releaseAddress(d->candidate, this);
    // The walk follows the probed candidates, not whoever answered, so it stays in order.
    const CIpAddress next = d->candidate.nextHost();
    qCDebug(lcBootLoader) << d->candidate.toString() << "is taken";
    if (d->probeCount > MaxProbeReplies || next.ip4Addr() == d->intf.address(0).ip4Addr()) {
        failDownload(NoFreeAddress);
        return;
    }
    probe(next);
}

void CBootLoaderClient::icmpAddressIsFree()
{
    if (d->state != 5)
        return;
    d->assignedAddress = d->candidate;
    deleteProber();
    qCInfo(lcBootLoader) << d->assignedAddress.toString() << "is free";
    addressFound();
}

void CBootLoaderClient::bootpRequestTimeout()
{
    // Only states 4 and 6 wait on the timer; in any other state a timeout has nothing to end.
    if (d->state != 4 && d->state != 6)
        return;
    failDownload(DeviceNotFound);
}

void CBootLoaderClient::failDownload(Error error)
{
    // Everything of the download goes, so that no late signal of its parts follows.
    d->timer.stop();
    deleteProber();
    withdrawOffer();
    stopListening();
    CBootLoaderService::releaseAddresses(this);
    d->state = 0;
    d->lastError = error;
    qCInfo(lcBootLoader) << "download failed:" << errorText(error);
    emitSignal(&CBootLoaderClient::downloadFailed, error);
}

void CBootLoaderClient::handleBootpError(CBootpServer::Error error, const QString &details)
{
    Q_UNUSED(error);
    // Only a search that is just starting reports this way; startDownload() looks at the return
    // value of startBootpServer() instead.
    if (d->state != 2)
        return;
    d->lastError = SocketFailure;
    emitSignal(&CBootLoaderClient::startSearchFailed, SocketFailure,
        QStringLiteral("Failed to bind BOOTP port: ") + details);
}

void CBootLoaderClient::tftpError(CTftpServer::Error error)
{
    failDownload(mapTftpError(error));
}

void CBootLoaderClient::tftpTransferStarted(const QString &fileName, int id)
{
    Q_UNUSED(id);
    emitSignal(&CBootLoaderClient::downloadStarted, fileName);
}

void CBootLoaderClient::tftpTransferFinished(int id)
{
    if (id == 0)
        return;
    withdrawOffer();
    d->state = 0;
    qCInfo(lcBootLoader) << "image delivered";
    emitSignal(&CBootLoaderClient::downloadFinished);
}

void CBootLoaderClient::tftpTransferFailed(int id, CTftpServer::Error error)
{
    Q_UNUSED(id);
    if (d->offer) {
        if (error == CTftpServer::WrongFileName) {
            d->refusedFileName = d->offer->refusedName();
            d->errorDetails = d->refusedFileName;
        } else if (error == CTftpServer::PeerError) {
            d->errorDetails = d->offer->peerError();
        } else if (error == CTftpServer::FileTooLarge) {
            d->errorDetails = QString::number(d->offer->refusedBlockSize());
        }
    }
    failDownload(mapTftpError(error));
}

void CBootLoaderClient::tftpProgress(int id, int done, int total)
{
    Q_UNUSED(id);
    emitSignal(&CBootLoaderClient::downloadProgress, done, total);
}

// May run inside a signal of the prober itself, as in icmpAddressIsFree(), hence safeDelete()
// instead of a plain delete.
void CBootLoaderClient::deleteProber()
{
    if (!d->icmp)
        return;
    d->icmp->disconnect(this);
    d->icmp->safeDelete();
    d->icmp = nullptr;
}

void CBootLoaderClient::withdrawOffer()
{
    if (d->offer) {
        d->offer->disconnect(this);
        if (d->service)
            d->service->withdraw(d->offer);
    }
    d->offer = nullptr;
    d->service = nullptr;
}

bool CBootLoaderClient::checkPorts()
{
    const QList<InterfacePorts> ports = checkInterfacePorts();
    return std::all_of(
        ports.cbegin(), ports.cend(), [](const InterfacePorts &p) { return p.isUsable(); });
}

QList<CBootLoaderClient::InterfacePorts> CBootLoaderClient::checkInterfacePorts()
{
    const CIpMonitor monitor;
    QList<InterfacePorts> out;
    // A copy: the checks run the event loop of nobody, but the snapshot is shared.
    const CIpHostConfig config = CIpMonitor::hostConfig();
    for (const CIpInterface &iface : config.interfaces()) {
        if (iface.addressCount() == 0)
            continue;
        const CIpAddress &address = iface.address(0);
        if (!address.isValid() || address.ip4Addr() == 0 || address.check(false) != 0)
            continue;
        out.append(checkPortsOn(iface));
    }
    return out;
}

namespace {

CBootLoaderClient::PortState portState(int error)
{
    if (error == 0)
        return CBootLoaderClient::PortFree;
    if (error == EADDRINUSE)
        return CBootLoaderClient::PortHeld;
    if (error == EACCES || error == EPERM)
        return CBootLoaderClient::PortNotPermitted;
    return CBootLoaderClient::PortFailed;
}

} // namespace

CBootLoaderClient::InterfacePorts CBootLoaderClient::checkPortsOn(const CIpInterface &intf)
{
    InterfacePorts result;
    result.interface = intf;
    const QHostAddress address(intf.address(0).ip4Addr());
    // A port this process's own bootloader service holds is one a new download can use: it
    // shares the service with the downloads that run.
    const bool ownBootp = d->bootpServerPort == CBootpServer::ServerPort
        && CBootLoaderService::holdsBootpPort(intf);
    const bool ownTftp
        = d->tftpPort == CTftpServer::DefaultPort && CBootLoaderService::holdsTftpPort(intf);
    if (!ownBootp) {
        // As the BOOTP server binds, but exclusive: a DHCP server that allows sharing its
        // port must still be found.
        CUdpSocket bootp(address, nullptr, "bootpcheck");
        bootp.setInterfaceIndex(intf.index());
        bootp.setBroadcast(true);
        bootp.setAddressReusable(false);
        if (!bootp.bind(d->bootpServerPort))
            result.bootpError = bootp.deviceError() != 0 ? bootp.deviceError() : EIO;
        bootp.close();
    }
    if (!ownTftp) {
        CTftpUdpLink tftp(address, QStringLiteral("tftpcheck"));
        if (!tftp.bind(d->tftpPort))
            result.tftpError = tftp.errorNumber() != 0 ? tftp.errorNumber() : EIO;
    }
    result.bootp = portState(result.bootpError);
    result.tftp = portState(result.tftpError);
    if (!result.isUsable())
        qCWarning(lcBootLoader).nospace()
            << "download ports on " << intf.adapterName() << " (" << address.toString()
            << "): BOOTP port " << d->bootpServerPort << " " << result.bootp << ", TFTP port "
            << d->tftpPort << " " << result.tftp;
    return result;
}

QString CBootLoaderClient::remoteFileName(const QString &imageFile)
{
    const QString name = QFileInfo(imageFile).fileName();
    // The limits are exclusive, so a space (0x20) is refused as well: "my image.bin" is offered as
    // "image.bin", while "fw-6.bin" keeps its name.
    bool plain = !name.isEmpty() && name.size() <= 127;
    for (const QChar c : name)
        plain = plain && c.unicode() > 0x20 && c.unicode() < 0x7f;
    return plain ? name : QStringLiteral("image.bin");
}

CBootLoaderClient::Error CBootLoaderClient::mapTftpError(CTftpServer::Error error)
{
    switch (int(error)) {
    case 1:
    case 2:
        return SocketFailure;
    case 3:
    case 6:
        return SystemError;
    case 4:
        return TransferTimeout;
    case 5:
        return TransferFileError;
    case 7:
        return WrongFileRequested;
    case 8:
        return TransferAborted;
    case 9:
        return ImageTooLarge;
    default:
        return SystemError;
    }
}

QString CBootLoaderClient::errorText(int error)
{
    switch (error) {
    case DeviceNotFound:
        return QStringLiteral("Device not found");
    case SocketFailure:
        return QStringLiteral("Socket error");
    case TransferTimeout:
        return QStringLiteral("Download failed on timeout");
    case TransferFileError:
        return QStringLiteral("Download failed on file error");
    case SystemError:
        return QStringLiteral("Download failed - system error");
    case NoFreeAddress:
        return QStringLiteral("Download failed - no free address found");
    case WrongFileRequested:
        return QStringLiteral("Download failed - the device asked for another file");
    case TransferAborted:
        return QStringLiteral("Download failed - the device ended the transfer");
    case ImageTooLarge:
        return QStringLiteral("Download failed - the image is too large for the device's "
                              "block size");
    default:
        return QStringLiteral("unknown");
    }
}
