/*
 * Listens for BOOTP requests on the host interfaces' UDP sockets and on an in-process relay link,
 * and builds and sends the replies. Both paths meet in handleDatagram(), which drops whatever is
 * not a bootloader's request and emits requestReceived() for the rest; no reply is sent from
 * there. Whoever listens answers by calling reply() with the same request and interface record,
 * and that record decides which path the answer takes. Ports and the interface address have to be
 * set before the first start() that uses the interfaces, because the socket object made there gets
 * them once and is kept across stop().
 */
#include "bootpserver.h"

#include "broadcastserver.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "ipmonitor.h"
#include "relaychannellink.h"

namespace {

// Texts from a device reach the log only as printable ASCII of bounded length.
QString cleaned(const QString &text)
{
    // Each UTF-16 unit outside 0x20 to 0x7e turns into one '?', so a line break cannot split a log
    // line: "AB\n" becomes "AB?".
    QString out;
    for (const QChar c : text.left(32))
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    return out;
}

} // namespace

class CBootpServerPrivate
{
public:
    // Made by the first start() that uses the interfaces and then kept; stop() only closes it.
    CBroadcastServer *server = nullptr; // child of the BOOTP server
    CRelayChannelLink *relay = nullptr; // child of the BOOTP server while it runs
    int paths = CBootpServer::InterfacePaths | CBootpServer::RelayPath;
    QHostAddress interfaceAddress;
    quint16 serverPort = CBootpServer::ServerPort;
    quint16 clientPort = CBootpServer::ClientPort;
    QHostAddress replyAddress = QHostAddress(QHostAddress::Broadcast);
    QString fileName = QStringLiteral("imgdummy.bin");
    bool exclusive = false;
    // Set as the last step of start(), once each chosen path is open, and cleared first in stop().
    bool running = false;
    bool error = false;
};

CBootpServer::CBootpServer(QObject *parent, const char *name)
    : CObject(parent)
    , d(std::make_unique<CBootpServerPrivate>())
{
    if (name)
        setObjectName(QLatin1String(name));
}

CBootpServer::~CBootpServer() = default;

void CBootpServer::setPorts(quint16 serverPort, quint16 clientPort)
{
    // The socket object gets the server port in its constructor, so a later change would not reach
    // it.
    CASSERT(!d->server);
    d->serverPort = serverPort;
    d->clientPort = clientPort;
}

void CBootpServer::setExclusive(bool exclusive)
{
    // Read at each start(), just before the sockets open. The relay link ignores it and stays
    // shareable.
    d->exclusive = exclusive;
}

void CBootpServer::setPaths(int paths)
{
    // Tests running rather than server, since start() reads the paths afresh and they may change
    // between two runs.
    CASSERT(!d->running);
    d->paths = paths;
}

void CBootpServer::setInterfaceAddress(const QHostAddress &address)
{
    CASSERT(!d->server);
    d->interfaceAddress = address;
}

void CBootpServer::start()
{
    d->error = false;
    // The relay path goes first, so when its port is taken the start ends before a socket is
    // touched. The text is fixed because openRelayPath() tells only success or failure.
    if ((d->paths & RelayPath) && !openRelayPath()) {
        d->error = true;
        emitSignal(&CBootpServer::error, OpenFailed, QStringLiteral("AlreadyBound"));
        return;
    }
    if (d->paths & InterfacePaths) {
        // Made and connected once; connecting again at each start would deliver every datagram
        // several times.
        if (!d->server) {
            d->server = new CBroadcastServer(d->serverPort, this, "bootpserver");
            if (!d->interfaceAddress.isNull())
                d->server->setInterfaceAddress(d->interfaceAddress);
            connect(d->server,
                qOverload<const CIpInterface &, const QByteArray &>(&CUdpServer::readyRead), this,
                &CBootpServer::handleDatagram);
            connect(d->server, &CUdpServer::error, this, &CBootpServer::handleError);
        }
        // Applied at every start, as setExclusive() may have been called since the last one.
        d->server->setAddressReusable(!d->exclusive);
        // Without loopback: what arrives there may come from any local user.
        d->server->open(false);
        const CUdpServer::Error e = d->server->lastError();
        if (e != CUdpServer::NoError) {
            d->error = true;
            qCWarning(lcBootp) << "cannot open port" << d->serverPort << CUdpServer::errorText(e);
            emitSignal(&CBootpServer::error, OpenFailed, CUdpServer::errorText(e));
            return;
        }
    }
    d->running = true;
    emitSignal(&CBootpServer::started);
}

bool CBootpServer::openRelayPath()
{
    // A link that is still bound is used again, so a second start() without stop() does not bind
    // twice.
    if (d->relay)
        return true;
    auto *link = new CRelayChannelLink(
        QHostAddress(CRelayChannelLink::hostAddress()), QStringLiteral("bootprelay"), this);
    // Several clients of the process listen at once, as their UDP sockets share port 67.
    link->setAddressReusable(true);
    // Bound before it is stored, so a failed bind leaves d->relay null.
    if (!link->bind(d->serverPort)) {
        delete link;
        return false;
    }
    // The sender's address and port are dropped. The handler gets the fixed relay record instead,
    // by which reply() later finds its way back to this link.
    connect(link, &CTftpLink::datagramReceived, this,
        [this](const QByteArray &bytes, const QHostAddress &, quint16) {
            handleDatagram(CRelayChannelLink::relayInterface(), bytes);
        });
    d->relay = link;
    return true;
}

void CBootpServer::stop()
{
    d->running = false;
    if (d->server)
        d->server->close();
    // Disconnecting comes first, so nothing the link still delivers reaches handleDatagram(). With
    // the pointer null, the next start() binds a new link.
    if (d->relay) {
        d->relay->disconnect(this);
        d->relay->safeDelete();
        d->relay = nullptr;
    }
    emitSignal(&CBootpServer::stopped);
}

bool CBootpServer::isRunning() const
{
    return d->running;
}
bool CBootpServer::hasError() const
{
    // Tells of the latest start() only: cleared when it begins and not touched by later socket
    // errors.
    return d->error;
}
void CBootpServer::setFileName(const QString &fileName)
{
    d->fileName = fileName;
}
QString CBootpServer::fileName() const
{
    return d->fileName;
}

void CBootpServer::handleDatagram(const CIpInterface &intf, const QByteArray &bytes)
{
    // The relay path's name is heard only from the relay itself, never from a socket.
    if (sender() == d->server && CRelayChannelLink::isRelayInterface(intf))
        return;
    const CBootpDatagram request(bytes);
    // The op is not tested: only the vendor information tells a bootloader's request.
    if (!request.isValid() || !request.isBootLoaderRequest())
        return;
    emitSignal(&CBootpServer::requestReceived, request, intf);
}

void CBootpServer::handleError(const CIpInterface &intf, CUdpServer::Error error)
{
    // Socket errors after the start change nothing; start() reads lastError() itself.
    Q_UNUSED(intf);
    Q_UNUSED(error);
}

void CBootpServer::replyDestination(
    const CBootpDatagram &request, QHostAddress *address, quint16 *port)
{
    const quint32 giaddr = request.giaddr().ip4Addr();
    const quint32 ciaddr = request.ciaddr().ip4Addr();
    *port = giaddr != 0 ? ServerPort : ClientPort;
    if (giaddr != 0 && !request.isBroadcast())
        *address = QHostAddress(giaddr);
    else if (ciaddr != 0 && !request.isBroadcast())
        *address = QHostAddress(ciaddr);
    else
        *address = QHostAddress(QHostAddress::Broadcast);
}

CBootpDatagram CBootpServer::makeReply(const CBootpDatagram &request, const CIpInterface &intf,
    const QHostAddress &yourAddress, const QString &fileName, const QString &hostName)
{
    CBootpDatagram reply;
    reply.setOp(CBootpDatagram::Reply);
    reply.setHtype(1);
    reply.setHops(0);
    reply.setSecs(0);
    // The transaction id, flags and addresses are echoed because a BOOTP client matches the reply
    // to its request by them.
    reply.setXid(request.xid());
    reply.setFlags(request.flags());
    reply.setCiaddr(request.ciaddr());
    reply.setGiaddr(request.giaddr());
    // In BOOTP siaddr names the server for the next boot step; here it is the host's own address
    // on the interface the request came in by.
    reply.setSiaddr(CIpAddress(intf.address(0).ip4Addr()));
    reply.setYiaddr(CIpAddress(yourAddress));
    // Copies six bytes, an Ethernet address, whatever hlen the request carries; setChaddr() then
    // sets hlen to 6.
    reply.setChaddr(request.chaddr(), 6);
    reply.setFile(fileName);
    if (!hostName.isNull())
        reply.setSname(hostName);

    CBootpVendorArea &vendor = reply.vendor();
    // Has to come before addOption(), which refuses to write without the cookie. The area takes 4
    // cookie bytes, 6 for option 1, 8 for option 12 and 1 end tag, 19 of 64, so the results need
    // no test.
    vendor.startOptions();
    const quint32 mask = intf.address(0).netmask();
    const uchar maskBytes[4]
        = {uchar(mask >> 24), uchar(mask >> 16), uchar(mask >> 8), uchar(mask)};
    vendor.addOption(1, maskBytes, 4);
    // The board name the bootloader put into its file field comes back as host name.
    QByteArray board = request.file().left(6).toLatin1();
    // Made exactly six bytes long, since addOption() below reads six: "R1" is followed by four
    // zero bytes.
    board = board.leftJustified(6, '\0', true);
    vendor.addOption(12, board.constData(), 6);
    vendor.endOptions();
    return reply;
}

bool CBootpServer::reply(
    const CBootpDatagram &request, const CIpInterface &intf, const QHostAddress &yourAddress)
{
    const bool relayPath = CRelayChannelLink::isRelayInterface(intf);
    CASSERT(relayPath ? d->relay != nullptr : d->server != nullptr);
    if (relayPath ? !d->relay : !d->server)
        return false;
    QString hostName;
    // An open server has the host configuration at hand; a run on the relay path alone has none
    // and needs a monitor for the moment.
    if (d->server && d->server->isOpen()) {
        hostName = d->server->hostConfig().hostName();
    } else {
        const CIpMonitor monitor; // the snapshot is valid while a monitor exists
        hostName = CIpMonitor::hostConfig().hostName();
    }
    const CBootpDatagram r = makeReply(request, intf, yourAddress, d->fileName, hostName);
    QHostAddress to;
    quint16 port = 0;
    replyDestination(request, &to, &port);
    // replyDestination() answers with the standard ports, which are swapped here for those of
    // setPorts(): with a client port of 10068, a reply meant for 68 goes to 10068.
    if (port == ClientPort)
        port = d->clientPort;
    else
        port = d->serverPort;
    const QByteArray bytes = r.toByteArray();
    qCInfo(lcBootp) << "reply to" << cleaned(request.vendor().deviceId().trimmed()) << "yiaddr"
                    << yourAddress.toString() << "via" << intf.address(0).toString() << "to"
                    << to.toString() << port;
    if (relayPath) {
        d->relay->send(bytes, to, port);
        return true;
    }
    // Out of the interface the request came in on, not whichever socket comes first.
    d->server->writeBlock(bytes.constData(), uint(bytes.size()), to, port, intf);
    // True means the reply was handed to its path, not that the device got it.
    return true;
}

QString CBootpServer::errorText(int error)
{
    switch (error) {
    case NoError:
        return QStringLiteral("NoError");
    case OpenFailed:
        return QStringLiteral("OpenFailed");
    default:
        return QStringLiteral("Unknown");
    }
}
