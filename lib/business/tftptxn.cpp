#include "tftptxn.h"

#include "businesslog_p.h"
#include "tftpfilecache.h"
#include "tftplink.h"
#include "tftpudplink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstring>

class CTftpTxnPrivate
{
public:
    int id = 0;
    QHostAddress clientAddress;
    quint16 clientPort = 0;
    QHostAddress serverAddress;
    QString filePath;
    CTftpLink *link = nullptr; // child of the transaction
    // The file's bytes, shared with every other transfer of the same file.
    std::shared_ptr<const QByteArray> image;
    qint64 fileSize = 0;
    uint blockSize = CTftpPacket::DefaultBlockSize;
    QString optionName;
    bool optionAcknowledged = false;
    int peerErrorCode = -1;
    QString peerErrorMessage;
    // The packet a retransmission repeats: the OACK until DATA 1 is sent, then the last DATA.
    QByteArray lastPacket;
    int lastPacketLength = 0;
    int blocksSent = 0;
    bool lastBlockSent = false;
    int retransmitCount = 0;
    int retransmitIntervalMs = CTftpTxn::RetransmitIntervalMs;
    // The timer is not restarted for every block: it runs on, and when it fires early the
    // time since the last packet decides whether to repeat it or to wait the rest.
    QTimer retransmitTimer;
    QElapsedTimer sinceLastPacket;
    bool finished = false;
};

CTftpTxn::CTftpTxn(int id, const CTftpPacket &request, const QHostAddress &clientAddress,
    quint16 clientPort, const QHostAddress &serverAddress, const QString &filePath, CTftpLink *link,
    QObject *parent)
    : CObject(parent)
    , d(std::make_unique<CTftpTxnPrivate>())
{
    setObjectName(QStringLiteral("txn"));
    d->id = id;
    d->clientAddress = clientAddress;
    d->clientPort = clientPort;
    d->serverAddress = serverAddress;
    d->filePath = filePath;
    d->blockSize = effectiveBlockSize(request);
    d->optionName = request.blockSizeOptionName();
    d->link = link ? link : new CTftpUdpLink(serverAddress, QStringLiteral("txnsoc"));
    d->link->setParent(this);
    connect(d->link, &CTftpLink::datagramReceived, this, &CTftpTxn::handleDatagram);
    d->retransmitTimer.setSingleShot(true);
    connect(&d->retransmitTimer, &QTimer::timeout, this, [this] {
        const qint64 rest = d->retransmitIntervalMs - d->sinceLastPacket.elapsed();
        if (rest > 0)
            d->retransmitTimer.start(int(rest));
        else
            retransmitTo();
    });
}

CTftpTxn::~CTftpTxn() = default;

uint CTftpTxn::effectiveBlockSize(const CTftpPacket &request)
{
    // A block size below 8 is no sensible request; serving it as a plain request keeps the
    // transfer going, as a server may ignore any option. Above 1024 the size is capped.
    if (!request.hasBlockSizeOption() || request.blockSize() < MinBlockSize)
        return CTftpPacket::DefaultBlockSize;
    return qMin(request.blockSize(), MaxBlockSize);
}

void CTftpTxn::setRetransmitInterval(int ms)
{
    d->retransmitIntervalMs = qMax(1, ms);
}

int CTftpTxn::retransmitInterval() const
{
    return d->retransmitIntervalMs;
}

void CTftpTxn::start()
{
    if (!d->link->bind(0)) {
        qCWarning(lcTftpTxn) << "transfer" << d->id << "cannot bind a port on"
                             << d->serverAddress.toString();
        d->finished = true;
        emitSignal(&CTftpTxn::error, d->id, SocketError);
        return;
    }
    const QFileInfo info(d->filePath);
    if (!info.exists()) {
        fail(FileError, CTftpPacket::FileNotFound);
        return;
    }
    // The size tells before anything is read whether the block numbers can count the file.
    if (info.isFile() && info.size() / d->blockSize + 1 > MaxBlocks) {
        qCWarning(lcTftpTxn) << "transfer" << d->id << "file of" << info.size()
                             << "bytes too large for block size" << d->blockSize;
        d->link->send(CTftpPacket::error(CTftpPacket::Undefined,
                          QStringLiteral("File too large for block size %1").arg(d->blockSize))
                          .bytes(),
            d->clientAddress, d->clientPort);
        fail(FileTooLarge, -1);
        return;
    }
    CTftpFileCache::Result result = CTftpFileCache::Read;
    d->image = CTftpFileCache::open(d->filePath, &result);
    if (!d->image) {
        fail(FileError,
            result == CTftpFileCache::Missing ? CTftpPacket::FileNotFound
                                              : CTftpPacket::AccessViolation);
        return;
    }
    d->fileSize = d->image->size();
    emitSignal(&CTftpTxn::progress, d->id, 0, int(d->fileSize));
    if (d->finished)
        return;
    if (d->blockSize == CTftpPacket::DefaultBlockSize) {
        sendBlock(1);
    } else {
        d->optionAcknowledged = true;
        // Under the name the client asked with: "blksize" for a client of RFC 2348.
        send(CTftpPacket::optionAck(d->blockSize, d->optionName).bytes());
        armRetransmit();
    }
}

void CTftpTxn::armRetransmit()
{
    d->sinceLastPacket.start();
    if (!d->retransmitTimer.isActive())
        d->retransmitTimer.start(d->retransmitIntervalMs);
}

void CTftpTxn::sendBlock(int block)
{
    // The block goes from the shared image into the packet kept for retransmission.
    QByteArray &packet = d->lastPacket;
    packet.resize(CTftpPacket::HeaderSize + int(d->blockSize));
    char *bytes = packet.data();
    bytes[0] = 0;
    bytes[1] = char(CTftpPacket::Data);
    bytes[2] = char((block >> 8) & 0xff);
    bytes[3] = char(block & 0xff);
    const qint64 offset = qint64(d->blockSize) * (block - 1);
    const qint64 read = qBound<qint64>(0, d->fileSize - offset, d->blockSize);
    if (read > 0)
        std::memcpy(bytes + CTftpPacket::HeaderSize, d->image->constData() + offset, size_t(read));
    if (read < qint64(d->blockSize))
        d->lastBlockSent = true;
    packet.resize(CTftpPacket::HeaderSize + int(read));
    d->lastPacketLength = int(packet.size());
    d->link->send(packet, d->clientAddress, d->clientPort);
    const qint64 done = qint64(d->blockSize) * d->blocksSent + read;
    d->blocksSent += 1;
    armRetransmit();
    emitSignal(&CTftpTxn::progress, d->id, int(done), int(d->fileSize));
}

void CTftpTxn::send(const QByteArray &packet)
{
    d->lastPacket = packet;
    d->lastPacketLength = int(packet.size());
    d->link->send(packet, d->clientAddress, d->clientPort);
}

void CTftpTxn::fail(CTftpTxn::Error error, int tftpErrorCode)
{
    if (tftpErrorCode >= 0)
        d->link->send(CTftpPacket::error(tftpErrorCode).bytes(), d->clientAddress, d->clientPort);
    d->retransmitTimer.stop();
    d->image.reset();
    d->finished = true;
    qCInfo(lcTftpTxn) << "transfer" << d->id << "failed:" << errorText(error);
    emitSignal(&CTftpTxn::txnFailed, d->id, error);
}

void CTftpTxn::handleDatagram(const QByteArray &packet, const QHostAddress &from, quint16 fromPort)
{
    if (d->finished)
        return;
    const CTftpPacket p(packet);
    const bool fromClientHost = from.isEqual(d->clientAddress, QHostAddress::ConvertV4MappedToIPv4);
    if (p.opcode() == CTftpPacket::Error) {
        // The client gives up: waiting for acknowledgements would only repeat blocks into its
        // silence. An ERROR from anyone else is no answer to anything (RFC 1350).
        if (fromClientHost && fromPort == d->clientPort)
            endByPeer(p);
        return;
    }
    if (p.opcode() != CTftpPacket::Ack || p.blockNumber() != d->blocksSent)
        return;
    if (!fromClientHost || fromPort != d->clientPort) {
        // A stray source never steers the transfer: it gets ERROR 5 and nothing else. Only
        // the client's own host on another port (a bootloader that started over) ends it.
        d->link->send(CTftpPacket::error(CTftpPacket::UnknownTransferId).bytes(), from, fromPort);
        if (fromClientHost) {
            d->retransmitTimer.stop();
            d->image.reset();
            d->finished = true;
            emitSignal(&CTftpTxn::txnFailed, d->id, UnknownTransferId);
        }
        return;
    }
    if (d->lastBlockSent) {
        d->retransmitTimer.stop();
        d->image.reset();
        d->finished = true;
        emitSignal(&CTftpTxn::txnComplete, d->id);
        return;
    }
    sendBlock(p.blockNumber() + 1);
}

void CTftpTxn::endByPeer(const CTftpPacket &error)
{
    d->peerErrorCode = error.errorCode();
    d->peerErrorMessage.clear();
    for (const QChar c : error.errorMessage().left(100))
        d->peerErrorMessage += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    d->retransmitTimer.stop();
    d->image.reset();
    d->finished = true;
    qCInfo(lcTftpTxn) << "transfer" << d->id << "ended by the client: error" << d->peerErrorCode
                      << d->peerErrorMessage;
    emitSignal(&CTftpTxn::txnFailed, d->id, PeerError);
}

void CTftpTxn::retransmitTo()
{
    if (d->finished)
        return;
    // Counted over the whole transfer, never reset: a device that keeps stalling gives up.
    d->retransmitCount += 1;
    if (d->retransmitCount > MaxRetransmits) {
        fail(Timeout, -1);
        return;
    }
    d->link->send(d->lastPacket, d->clientAddress, d->clientPort);
    d->sinceLastPacket.start();
    d->retransmitTimer.start(d->retransmitIntervalMs);
}

int CTftpTxn::id() const
{
    return d->id;
}
int CTftpTxn::blockSize() const
{
    return int(d->blockSize);
}
quint16 CTftpTxn::localPort() const
{
    return d->link->localPort();
}
int CTftpTxn::blocksSent() const
{
    return d->blocksSent;
}
int CTftpTxn::retransmitCount() const
{
    return d->retransmitCount;
}
bool CTftpTxn::isFinished() const
{
    return d->finished;
}
int CTftpTxn::peerErrorCode() const
{
    return d->peerErrorCode;
}
QString CTftpTxn::peerErrorMessage() const
{
    return d->peerErrorMessage;
}

QString CTftpTxn::errorText(int error)
{
    switch (error) {
    case NoError:
        return QStringLiteral("NoError");
    case FileError:
        return QStringLiteral("FileError");
    case Timeout:
        return QStringLiteral("Timeout");
    case UnknownTransferId:
        return QStringLiteral("UnknownTransferId");
    case SocketError:
        return QStringLiteral("SocketError");
    case PeerError:
        return QStringLiteral("PeerError");
    case FileTooLarge:
        return QStringLiteral("FileTooLarge");
    default:
        return QStringLiteral("Unknown");
    }
}
