#include "bootloaderusbrelay.h"

#include "bootpclient.h"
#include "bootpdatagram.h"
#include "businesslog_p.h"
#include "relaychannellink.h"
#include "tftpclient.h"
#include "usbcontroller.h"
#include "usbframe.h"
#include "usblinksettings.h"

#include <QTimer>

namespace {

const quint32 DeviceSideHost = 0x0A000001; // 10.0.0.1
const quint16 DeviceTftpPort = 8192;
// Locally administered (0x02), unicast: no vendor's address block is borrowed.
const char HostMac[6] = {0x02, 0x4E, 0x56, 0x55, 0x53, 0x42};

enum { BootpSize = 300, SiaddrOffset = 20, OpAck = 4, OpError = 5 };
// The device side always speaks the standard ports, whatever the host side uses.
enum : quint16 { DeviceBootpServer = 67, DeviceBootpClient = 68, DeviceTftpServer = 69 };

// TFTP puts the opcode in the first two bytes, high byte first: 0 and 4 give 4. A payload too
// short for one yields 0, which matches no opcode tested here.
quint16 opcodeOf(const QByteArray &payload)
{
    return payload.size() < 2 ? 0 : quint16(quint8(payload.at(0)) << 8 | quint8(payload.at(1)));
}

} // namespace

class CBootLoaderUsbRelayPrivate
{
public:
    // Zero means that this transfer has not seen an answer from the server yet.
    quint16 serverPort = 0; // the TFTP server's transfer port, from its OACK or first DATA
    int retryIntervalMs = 2500;
    int trafficTimeoutMs = 10000;
    quint16 tftpPort = 69;
    CBootpClient *bootpClient = nullptr; // child of the relay
    CTftpClient *tftpClient = nullptr; // child of the relay, while a transfer is relayed
    CUsbController *usb = nullptr; // child of the relay
    QTimer trafficTimer;
    QTimer retryTimer;
};

CBootLoaderUsbRelay::CBootLoaderUsbRelay(
    int retryIntervalMs, int trafficTimeoutMs, const CUsbLinkSettings &link, QObject *parent)
    : CObject(parent)
    , d(std::make_unique<CBootLoaderUsbRelayPrivate>())
{
    d->retryIntervalMs = retryIntervalMs;
    d->trafficTimeoutMs = trafficTimeoutMs;
    d->usb = new CUsbController(link, this);
    d->usb->start();
    d->bootpClient = new CBootpClient(this, "usbrelaybootp");
    // The device's requests go to the host's BOOTP server over the in-process relay path
    // only, never onto a network or the loopback interface, and the answers come back there.
    d->bootpClient->setRelayPath(true);
    connect(d->usb, &CUsbController::readyRead, this, &CBootLoaderUsbRelay::usbCtrl_ReadyRead);
    connect(d->usb, &CUsbController::connected, this, &CBootLoaderUsbRelay::usbCtrl_Connected);
    connect(
        d->usb, &CUsbController::disconnected, this, &CBootLoaderUsbRelay::usbCtrl_Disconnected);
    connect(d->bootpClient, &CBootpClient::replyReceived, this,
        &CBootLoaderUsbRelay::bootpClient_handleReply);
    // Coarse timers may fire 5 % early; these intervals are part of the link's contract.
    d->trafficTimer.setTimerType(Qt::PreciseTimer);
    d->retryTimer.setTimerType(Qt::PreciseTimer);
    d->trafficTimer.setInterval(d->trafficTimeoutMs);
    connect(&d->trafficTimer, &QTimer::timeout, this, &CBootLoaderUsbRelay::traficTimeOut);
    d->retryTimer.setSingleShot(true);
    connect(&d->retryTimer, &QTimer::timeout, this, &CBootLoaderUsbRelay::retryConnect);
}

// Deleting a child also removes it from its parent's list, so the base class destructor does not
// delete the controller a second time.
CBootLoaderUsbRelay::~CBootLoaderUsbRelay()
{
    // The controller's thread ends before the clients it feeds go.
    delete d->usb;
    d->usb = nullptr;
}

// CBootpClient accepts ports only until its first start(), which happens when the link first
// connects or a BOOTP request arrives.
void CBootLoaderUsbRelay::setPorts(
    quint16 bootpClientPort, quint16 bootpServerPort, quint16 tftpPort)
{
    d->bootpClient->setPorts(bootpClientPort, bootpServerPort);
    d->tftpPort = tftpPort;
}

QByteArray CBootLoaderUsbRelay::hostMac()
{
    return QByteArray(HostMac, 6);
}

quint32 CBootLoaderUsbRelay::hostAddress()
{
    return DeviceSideHost;
}

quint16 CBootLoaderUsbRelay::deviceTftpPort()
{
    return DeviceTftpPort;
}

bool CBootLoaderUsbRelay::isRelayedInterface(const CIpInterface &intf)
{
    return CRelayChannelLink::isRelayInterface(intf);
}

bool CBootLoaderUsbRelay::isRelayingTransfer() const
{
    return d->tftpClient != nullptr;
}

CUsbController *CBootLoaderUsbRelay::usbController() const
{
    return d->usb;
}

int CBootLoaderUsbRelay::retryInterval() const
{
    return d->retryIntervalMs;
}

int CBootLoaderUsbRelay::trafficTimeout() const
{
    return d->trafficTimeoutMs;
}

void CBootLoaderUsbRelay::connectUsb()
{
    retryConnect();
}

void CBootLoaderUsbRelay::retryConnect()
{
    if (d->usb->connect())
        return;
    qCDebug(lcUsbRelay).noquote() << "cannot connect" << d->usb->linkDescription() << "-"
                                  << d->usb->lastError();
    d->retryTimer.start(d->retryIntervalMs);
}

void CBootLoaderUsbRelay::usbCtrl_Connected()
{
    qCInfo(lcUsbRelay) << "connected:" << d->usb->linkDescription();
    // Port 68 is taken only once a device is there to use it.
    if (!d->bootpClient->isRunning())
        d->bootpClient->start();
}

void CBootLoaderUsbRelay::usbCtrl_Disconnected()
{
    qCInfo(lcUsbRelay) << "disconnected:" << d->usb->linkDescription();
    endTransfer("link lost");
    // The BOOTP client is left running, so a later connection finds it ready and does not start it
    // again.
    d->retryTimer.start(d->retryIntervalMs);
}

void CBootLoaderUsbRelay::traficTimeOut()
{
    endTransfer("no traffic");
}

// Safe to call with no transfer running: the timer and the port are reset, but no signal is sent.
void CBootLoaderUsbRelay::endTransfer(const char *why)
{
    d->trafficTimer.stop();
    d->serverPort = 0;
    if (!d->tftpClient)
        return;
    qCInfo(lcUsbRelay) << "relayed transfer ended:" << why;
    // Cut the connections first, so that a client waiting for its deletion can no longer push
    // frames into the slots here.
    d->tftpClient->disconnect(this);
    d->tftpClient->safeDelete();
    // Cleared before the signal, so isRelayingTransfer() already answers false to whoever reacts
    // to it.
    d->tftpClient = nullptr;
    emitSignal(&CBootLoaderUsbRelay::transferRelayEnded);
}

void CBootLoaderUsbRelay::usbCtrl_ReadyRead()
{
    const QByteArray bytes = d->usb->data();
    const CUsbFrame f(bytes);
    bool taken = false;
    if (f.isArpRequest()) {
        answerArp(bytes);
        taken = true;
    } else if (f.isUdp()) {
        const QByteArray payload = f.udpPayload();
        if (f.destinationPort() == DeviceBootpServer && payload.size() >= BootpSize) {
            relayBootpRequest(payload.left(BootpSize));
            taken = true;
        } else if (f.destinationPort() == DeviceTftpServer) {
            startTransfer(bytes);
            taken = true;
        } else if (d->tftpClient && f.destinationPort() == d->tftpClient->localPort()
            && f.sourcePort() == d->tftpClient->devicePort() && payload.size() == 4
            && opcodeOf(payload) == OpAck) {
            d->tftpClient->forwardAck(payload, d->serverPort);
            taken = true;
        } else if (d->tftpClient && f.destinationPort() == d->tftpClient->localPort()
            && f.sourcePort() == d->tftpClient->devicePort() && payload.size() >= 4
            && opcodeOf(payload) == OpError) {
            // The device gives up: the server hears it at once, and the next read request
            // starts a new relayed transfer.
            d->tftpClient->forwardAck(payload, d->serverPort);
            endTransfer("the device sent an error");
            return;
        }
    }
    // Only frames we understood count as traffic: garbage must not keep a transfer alive.
    if (taken && d->tftpClient)
        d->trafficTimer.start();
}

void CBootLoaderUsbRelay::answerArp(const QByteArray &frame)
{
    // Only the address the relay plays: an answer for any other would claim it for the host,
    // the device's own included (its check that nobody else holds its address).
    const CUsbFrame request(frame);
    if (request.arpTargetAddress() != DeviceSideHost)
        return;
    writeFrame(CUsbFrame::arpReply(request, hostMac()));
}

void CBootLoaderUsbRelay::relayBootpRequest(const QByteArray &payload)
{
    const CBootpDatagram request(payload);
    // Op 1 is a BOOTP request; replies are not sent on.
    if (!request.isValid() || request.op() != 1)
        return;
    if (!d->bootpClient->isRunning()) {
        // A port that was busy at the start may be free now.
        d->bootpClient->start();
        if (!d->bootpClient->isRunning())
            return;
    }
    d->bootpClient->send(request);
}

void CBootLoaderUsbRelay::startTransfer(const QByteArray &frame)
{
    if (d->tftpClient)
        return; // one transfer at a time; the device's repeats are answered by the server
    const CUsbFrame f(frame);
    if (opcodeOf(f.udpPayload()) != 1)
        return;
    // The device may only read from us: a request for another host is not sent anywhere.
    if (f.destinationAddress() != DeviceSideHost)
        return;
    const quint32 server = CRelayChannelLink::hostAddress();
    auto *client = new CTftpClient(QHostAddress(server), this, "usbrelaytftp");
    client->setServerPort(d->tftpPort);
    // On the relay path the relay speaks for the device, under the device's own address.
    client->setLocalAddress(QHostAddress(f.sourceAddress()));
    if (!client->start()) {
        delete client;
        return;
    }
    d->tftpClient = client;
    d->serverPort = 0;
    connect(client, &CTftpClient::optAckComposed, this, &CBootLoaderUsbRelay::tftp_sendOptAck);
    connect(client, &CTftpClient::dataBlock, this, &CBootLoaderUsbRelay::tftp_sendData);
    connect(client, &CTftpClient::lastBlock, this, &CBootLoaderUsbRelay::tftp_lastData);
    connect(client, &CTftpClient::errorComposed, this, &CBootLoaderUsbRelay::tftp_sendError);
    qCInfo(lcUsbRelay) << "relaying a read request to" << QHostAddress(server).toString()
                       << "from port" << client->localPort();
    client->forwardRequest(frame);
    d->trafficTimer.start();
    emitSignal(&CBootLoaderUsbRelay::transferRelayStarted);
}

// A TFTP server answers from a port of its own choice. With options negotiated, the OACK is the
// first packet to show it, and later acknowledgements go there.
void CBootLoaderUsbRelay::tftp_sendOptAck(const QByteArray &frame, quint16 port)
{
    if (!d->usb->isConnected())
        return;
    d->serverPort = port;
    writeFrame(frame);
    d->trafficTimer.start();
}

void CBootLoaderUsbRelay::tftp_sendData(const QByteArray &frame)
{
    if (!d->usb->isConnected())
        return;
    // Without an OACK the first DATA packet supplies the port; once known, it is kept for the
    // whole transfer.
    if (d->serverPort == 0 && d->tftpClient)
        d->serverPort = d->tftpClient->lastServerPort();
    writeFrame(frame);
    // Frames sent to the device restart the timer too, so a transfer ends only after silence in
    // both directions.
    d->trafficTimer.start();
}

// The last block does not end the transfer: the device's acknowledgement for it still has to pass.
// The traffic timer or a lost link ends it afterwards.
void CBootLoaderUsbRelay::tftp_lastData(const QByteArray &frame)
{
    tftp_sendData(frame);
}

void CBootLoaderUsbRelay::tftp_sendError(const QByteArray &frame)
{
    // The server's transfer is over: the device learns why, and asks anew when it likes.
    if (d->usb->isConnected())
        writeFrame(frame);
    endTransfer("the server sent an error");
}

void CBootLoaderUsbRelay::bootpClient_handleReply(const QByteArray &bytes, const CIpInterface &intf)
{
    Q_UNUSED(intf);
    if (bytes.size() != BootpSize || quint8(bytes.at(0)) != 2)
        return;
    QByteArray reply = bytes;
    quint32 siaddr = 0;
    for (int i = 0; i < 4; ++i)
        siaddr = siaddr << 8 | quint8(reply.at(SiaddrOffset + i));
    if (siaddr == CRelayChannelLink::hostAddress()) {
        siaddr = DeviceSideHost;
        for (int i = 0; i < 4; ++i)
            reply[SiaddrOffset + i] = char((siaddr >> (24 - 8 * i)) & 0xff);
    }
    writeFrame(CUsbFrame::udp(QByteArray(6, char(0xff)), hostMac(), siaddr, 0xFFFFFFFFu,
        DeviceBootpServer, DeviceBootpClient, reply));
}

// Frames are dropped silently while the link is down; nothing is queued for a later connection.
void CBootLoaderUsbRelay::writeFrame(const QByteArray &frame)
{
    if (d->usb->isConnected())
        d->usb->write(frame);
}
