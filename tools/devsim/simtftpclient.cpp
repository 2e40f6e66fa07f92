#include "simtftpclient.h"

#include "simsocket.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {

enum { Rrq = 1, Data = 3, Ack = 4, Error = 5, Oack = 6 };
// A bootloader has room for a few megabytes, not for anything a broken server may send.
const int maxImage = 64 * 1024 * 1024;

// TFTP numbers are big-endian: 1024 becomes the bytes 4 and 0.
QByteArray u16(int v)
{
    QByteArray a(2, '\0');
    a[0] = char((v >> 8) & 0xff);
    a[1] = char(v & 0xff);
    return a;
}

int getU16(const QByteArray &a, int offset)
{
    // The quint8 casts stop bytes above 127 from turning negative. The caller must ensure that
    // offset + 1 is inside the array.
    return (quint8(a.at(offset)) << 8) | quint8(a.at(offset + 1));
}

} // namespace

class CSimTftpClientPrivate
{
public:
    QUdpSocket socket;
    QTimer timer;
    int timeoutMs = 2000;
    // Repeats after the first sending: with 5 repeats and 2000 ms, a silent server leads to
    // failure after 6 waits, or 12 seconds.
    int retries = 5;
    int tries = 0;
    int requestedBlockSize = 1024;
    QString optionName = QStringLiteral("BSIZE");
    // Stays at TFTP's default of 512 unless an OACK sets another size.
    int blockSize = 512;
    bool oack = false;
    QHostAddress server;
    quint16 serverPort = 0; // the server's transfer port, once known
    QByteArray lastSent;
    quint16 lastSentPort = 69;
    // Counts accepted blocks without the 16-bit wrap of lastBlock, and so also tells whether any
    // data has arrived.
    int blocks = 0;
    quint16 lastBlock = 0;
    QByteArray data;
    bool running = false;

    // For packets that expect an answer: it remembers the packet for retransmit() and restarts the
    // timer. Packets that must not be repeated use writeDatagram() directly.
    void send(const QByteArray &packet, quint16 port)
    {
        lastSent = packet;
        lastSentPort = port;
        socket.writeDatagram(packet, server, port);
        timer.start(timeoutMs);
    }
};

CSimTftpClient::CSimTftpClient(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimTftpClientPrivate>())
{
    d->timer.setSingleShot(true);
    connect(&d->timer, &QTimer::timeout, this, &CSimTftpClient::retransmit);
    connect(&d->socket, &QUdpSocket::readyRead, this, &CSimTftpClient::readPending);
}

CSimTftpClient::~CSimTftpClient() = default;

void CSimTftpClient::setBlockSize(int blockSize, const QString &optionName)
{
    d->requestedBlockSize = blockSize;
    d->optionName = optionName;
}

void CSimTftpClient::setTimeout(int ms, int retries)
{
    d->timeoutMs = ms;
    d->retries = retries;
}

int CSimTftpClient::blockSize() const
{
    return d->blockSize;
}

int CSimTftpClient::blocks() const
{
    return d->blocks;
}

quint16 CSimTftpClient::serverPort() const
{
    return d->serverPort;
}

bool CSimTftpClient::optionAcknowledged() const
{
    return d->oack;
}

bool CSimTftpClient::start(const QString &interfaceName, const QHostAddress &localAddress,
    quint16 localPort, const QHostAddress &server, const QString &fileName, QString *error)
{
    // A false return emits no signal. The counters and data are not reset in this method, so an
    // object serves one transfer.
    if (!CSimSocket::open(d->socket, interfaceName, localAddress, localPort, QHostAddress(), error))
        return false;
    d->server = server;
    d->running = true;
    QByteArray rrq = u16(Rrq) + fileName.toLatin1() + '\0' + "octet" + '\0';
    if (d->requestedBlockSize > 0)
        rrq += d->optionName.toLatin1() + '\0' + QByteArray::number(d->requestedBlockSize) + '\0';
    // Only the request goes to port 69; the server answers from a port of its own choice.
    d->send(rrq, 69);
    return true;
}

void CSimTftpClient::abort()
{
    d->running = false;
    d->timer.stop();
    d->socket.close();
}

void CSimTftpClient::fail(const QString &reason)
{
    // Comes before the signal so that a receiver finds the transfer already stopped.
    abort();
    Q_EMIT failed(reason);
}

void CSimTftpClient::retransmit()
{
    if (!d->running)
        return;
    // Progress in readPending() sets the count back to 0, so the limit applies to each wait and
    // not to the whole file.
    if (++d->tries > d->retries) {
        fail(QStringLiteral("timeout"));
        return;
    }
    d->send(d->lastSent, d->lastSentPort);
}

// One batch of TFTP packets, every rule of the transfer in the order it applies.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CSimTftpClient::readPending()
{
    // Tests running again for each packet, because a slot or a failure may have ended the
    // transfer.
    while (d->running && d->socket.hasPendingDatagrams()) {
        const QNetworkDatagram dg = d->socket.receiveDatagram(70000);
        const QByteArray p = dg.data();
        const quint16 port = quint16(dg.senderPort());
        // Four bytes cover the operation code and the number that getU16() reads below.
        if (QHostAddress(dg.senderAddress().toIPv4Address()) != d->server || p.size() < 4)
            continue;
        // The first packet from the server's address fixes the port for the rest of the transfer.
        if (d->serverPort == 0) {
            d->serverPort = port;
        } else if (port != d->serverPort) {
            // Another transfer identifier: tell it so, and carry on with ours.
            d->socket.writeDatagram(
                u16(Error) + u16(5) + "Unknown transfer ID" + '\0', d->server, port);
            continue;
        }
        const int op = getU16(p, 0);
        if (op == Error) {
            const QByteArray text = p.mid(4);
            fail(QStringLiteral("error %1: %2")
                     .arg(getU16(p, 2))
                     .arg(QString::fromLatin1(text.left(text.indexOf('\0')))));
            return;
        }
        // Valid only before the first block. A repeated OACK is acknowledged again, while a later
        // one falls through and is ignored.
        if (op == Oack && d->blocks == 0) {
            const QList<QByteArray> words = p.mid(2).split('\0');
            int accepted = 0;
            // Names and values alternate, and the empty word after the last zero has no partner,
            // so the bound leaves it out.
            for (int i = 0; i + 1 < words.size(); i += 2) {
                const QByteArray name = words.at(i).toUpper();
                if (name == "BSIZE" || name == "BLKSIZE"
                    || name == d->optionName.toUpper().toLatin1())
                    accepted = words.at(i + 1).toInt();
            }
            // No known option leaves accepted at 0, which fails here too. With 1024 requested, 512
            // passes and 1428 is refused. The error packet must go out before fail() closes the
            // socket.
            if (accepted < 8 || (d->requestedBlockSize > 0 && accepted > d->requestedBlockSize)) {
                d->socket.writeDatagram(u16(Error) + u16(8) + "Bad option" + '\0', d->server, port);
                fail(QStringLiteral("option acknowledgement with block size %1").arg(accepted));
                return;
            }
            d->oack = true;
            d->blockSize = accepted;
            Q_EMIT optionAcknowledgedBy(accepted);
            d->tries = 0;
            // Acknowledging block 0 asks the server for block 1.
            d->send(u16(Ack) + u16(0), d->serverPort);
            continue;
        }
        if (op != Data)
            continue;
        const quint16 block = quint16(getU16(p, 2));
        // The blocks test matters because lastBlock is 0 before any data, yet 0 is also a real
        // number after the wrap.
        if (block == d->lastBlock && d->blocks > 0) {
            // Our acknowledgement got lost; say it again.
            d->socket.writeDatagram(u16(Ack) + u16(block), d->server, d->serverPort);
            continue;
        }
        // The cast makes 0 follow 65535, so files of more than 65535 blocks work. Other numbers
        // are dropped, and the running timer repeats the last acknowledgement.
        if (block != quint16(d->lastBlock + 1))
            continue;
        const QByteArray payload = p.mid(4);
        if (payload.size() > d->blockSize) {
            fail(QStringLiteral("block %1 longer than %2 bytes").arg(block).arg(d->blockSize));
            return;
        }
        if (d->data.size() + payload.size() > maxImage) {
            fail(QStringLiteral("image too large"));
            return;
        }
        d->data += payload;
        d->lastBlock = block;
        ++d->blocks;
        d->tries = 0;
        const QByteArray ack = u16(Ack) + u16(block);
        // A short block ends the file: 2500 bytes at 1024 arrive as 1024, 1024 and 452. A file of
        // exactly 2048 bytes ends with an empty third block. No answer follows this
        // acknowledgement, so it bypasses send() and its timer.
        if (payload.size() < d->blockSize) {
            d->socket.writeDatagram(ack, d->server, d->serverPort);
            abort();
            Q_EMIT finished(d->data);
            return;
        }
        d->send(ack, d->serverPort);
    }
}
