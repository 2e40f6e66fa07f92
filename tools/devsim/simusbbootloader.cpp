/*
 * Runs the network boot of a simulated device as a state machine driven by received frames and
 * timers. start() opens a round in the Asking phase; a usable BOOTP reply leads to Resolving, the
 * ARP reply to Loading, and the last TFTP block to the image check and then Flashing, after which
 * the device is started. The message handlers look at the phase first, so a message that comes out
 * of turn changes nothing. A failed load or a refused image leads back to start(). Frames are
 * built and taken apart by fixed byte offsets counted from the Ethernet header.
 */
#include "simusbbootloader.h"

#include "eventlog.h"
#include "simbootloader.h"
#include "simdevice.h"
#include "simimage.h"
#include "simoptions.h"
#include "simusblink.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

namespace {

enum { EtherIpv4 = 0x0800, EtherArp = 0x0806, BootpSize = 300, RequestFrameSize = 342 };
// Five repeats are sent at 2-second intervals and the sixth expiry gives up, so a silent server
// costs about 12 seconds.
enum { RetransmitMs = 2000, MaxRetransmits = 5, DevicePort = 8192 };

quint16 get16(const QByteArray &a, int offset)
{
    return quint16(quint8(a.at(offset)) << 8 | quint8(a.at(offset + 1)));
}

quint32 get32(const QByteArray &a, int offset)
{
    return quint32(get16(a, offset)) << 16 | get16(a, offset + 2);
}

void put16(QByteArray &a, int offset, quint16 v)
{
    a[offset] = char(v >> 8);
    a[offset + 1] = char(v);
}

void put32(QByteArray &a, int offset, quint32 v)
{
    put16(a, offset, quint16(v >> 16));
    put16(a, offset + 2, quint16(v));
}

// The device's own RFC 1071 sum, so that it checks what the host computed independently.
quint16 onesComplement(const QByteArray &a, int offset, int length, quint32 sum = 0)
{
    for (int i = 0; i < length; i += 2) {
        const quint32 hi = quint8(a.at(offset + i));
        const quint32 lo = i + 1 < length ? quint8(a.at(offset + i + 1)) : 0;
        sum += hi << 8 | lo;
    }
    // Carries are folded back until none is left: 0x2fffe gives 0x10000 and then 1, so one pass
    // would not do.
    while (sum > 0xffff)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Sums the UDP part together with a pseudo header of both addresses, protocol 17 and the UDP
// length. With the checksum field still zero the result is the value to send; over a datagram with
// a right checksum it is 0. The caller must make sure that 34 + udpLength bytes exist.
quint16 udpSum(const QByteArray &frame, int udpLength)
{
    QByteArray pseudo(12, '\0');
    pseudo.replace(0, 8, frame.mid(26, 8));
    pseudo[9] = 17;
    put16(pseudo, 10, quint16(udpLength));
    quint32 sum = 0;
    for (int i = 0; i < 12; i += 2)
        sum += quint32(get16(pseudo, i));
    return onesComplement(frame, 34, udpLength, sum);
}

QString hex(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex(':'));
}

} // namespace

class CSimUsbBootLoaderPrivate
{
public:
    // Idle and Flashing take no message from the host; Asking, Resolving and Loading each take one
    // kind: BOOTP, ARP and TFTP in that order.
    enum Phase { Idle, Asking, Resolving, Loading, Flashing };

    const CSimOptions *options = nullptr;
    CSimDevice *device = nullptr;
    CSimUsbLink *link = nullptr;
    CEventLog *log = nullptr;
    Phase phase = Idle;
    quint8 flags = 0;
    quint32 xid = 0;
    QElapsedTimer since;
    QTimer bootpTimer;
    QTimer retransmitTimer;
    QTimer flashTimer;
    int retransmits = 0;
    // Source address of outgoing IP frames; cleared when a load ends, so that the next request
    // leaves from 0.0.0.0.
    quint32 address = 0;
    quint32 server = 0;
    QByteArray serverMac;
    QString file;
    // 0 until the server's first answer, whose source port then identifies the transfer.
    quint16 serverPort = 0;
    int blockSize = 512;
    bool oack = false;
    quint16 expectedBlock = 1;
    QByteArray image;
    int blocks = 0;
    int framesChecked = 0;
    int badFrames = 0;
    bool closedOnce = false;
    QByteArray lastSent;
    QString pendingBuild;
    QString pendingVariant;

    void logEvent(const QString &event, QJsonObject fields = {}) const
    {
        fields.insert(QStringLiteral("dev"), device->antId());
        fields.insert(QStringLiteral("link"), QStringLiteral("usb"));
        log->write(event, fields);
    }
};

CSimUsbBootLoader::CSimUsbBootLoader(const CSimOptions &options, CSimDevice *device,
    CSimUsbLink *link, CEventLog *log, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimUsbBootLoaderPrivate>())
{
    d->options = &options;
    d->device = device;
    d->link = link;
    d->log = log;
    connect(&d->bootpTimer, &QTimer::timeout, this, &CSimUsbBootLoader::sendRequest);
    d->retransmitTimer.setSingleShot(true);
    connect(&d->retransmitTimer, &QTimer::timeout, this, &CSimUsbBootLoader::retransmit);
    connect(link, &CSimUsbLink::frameReceived, this, &CSimUsbBootLoader::handleFrame);
    connect(link, &CSimUsbLink::connected, this, [this] {
        d->logEvent(QStringLiteral("usb_connected"));
        sendRequest();
    });
    // Only a load in progress is lost with the link. While asking, requests are merely skipped
    // until a host is there; while flashing, the image has already arrived.
    connect(link, &CSimUsbLink::disconnected, this, [this] {
        d->logEvent(QStringLiteral("usb_disconnected"));
        if (d->phase == CSimUsbBootLoaderPrivate::Resolving
            || d->phase == CSimUsbBootLoaderPrivate::Loading)
            loadFailed(QStringLiteral("USB link closed"));
    });
    d->flashTimer.setSingleShot(true);
    connect(&d->flashTimer, &QTimer::timeout, this, [this] {
        // Set before the device starts: a start() called from within startOperational() would
        // otherwise have its phase overwritten.
        d->phase = CSimUsbBootLoaderPrivate::Idle;
        d->logEvent(QStringLiteral("flashed"),
            {{QStringLiteral("build"), d->pendingBuild},
                {QStringLiteral("variant"), d->pendingVariant}});
        d->device->startOperational(d->pendingBuild, d->pendingVariant);
    });
}

CSimUsbBootLoader::~CSimUsbBootLoader() = default;

// Begins a round from any phase, also after a failed load or a refused image. The new random xid
// keeps late replies to an earlier round from matching in handleBootpReply().
void CSimUsbBootLoader::start(quint8 flags)
{
    d->flags = flags;
    d->xid = QRandomGenerator::global()->generate();
    d->since.start();
    d->phase = CSimUsbBootLoaderPrivate::Asking;
    d->retransmitTimer.stop();
    d->device->setBootLoaderFlags(flags);
    d->logEvent(QStringLiteral("bootloader_started"),
        {{QStringLiteral("flags"), int(flags)},
            {QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))}});
    d->bootpTimer.start(d->options->bootpIntervalMs);
    // The timer first fires after a full interval, so the first request is sent directly; without
    // a host it is skipped, and the connected signal sends one later.
    sendRequest();
}

// Stopping the flash timer also abandons a flash in progress: the pending build is then not
// started.
void CSimUsbBootLoader::stop()
{
    d->bootpTimer.stop();
    d->retransmitTimer.stop();
    d->flashTimer.stop();
    d->phase = CSimUsbBootLoaderPrivate::Idle;
}

void CSimUsbBootLoader::sendRequest()
{
    if (d->phase != CSimUsbBootLoaderPrivate::Asking || !d->link->isConnected())
        return;
    const quint16 secs = quint16(qMin<qint64>(d->since.elapsed() / 1000, 0xffff));
    const QByteArray bootp = CSimBootLoader::buildRequest(d->xid, secs, d->device->macAddress(),
        d->device->board(), d->device->antId(), d->flags, d->device->build(),
        d->options->bootLoaderVersion, quint16(d->options->seaVersion));
    sendUdp(QByteArray(6, char(0xff)), 0xffffffffu, 68, 67, bootp);
    d->logEvent(QStringLiteral("bootp_request"),
        {{QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))},
            {QStringLiteral("secs"), secs}, {QStringLiteral("flags"), int(d->flags)},
            {QStringLiteral("mac"), d->device->macText()},
            {QStringLiteral("board"), d->device->board()},
            {QStringLiteral("frame_bytes"), int(d->lastSent.size())}});
}

// Fills in a whole Ethernet, IPv4 and UDP frame. Each checksum is computed while its own field is
// still zero and after everything it covers is in place, so the order of the lines matters.
void CSimUsbBootLoader::sendUdp(
    const QByteArray &mac, quint32 to, quint16 fromPort, quint16 toPort, const QByteArray &payload)
{
    const int udpLength = 8 + int(payload.size());
    // Short frames are padded to 60 bytes: an acknowledgement takes 42 + 4 = 46 and gets 14 zero
    // bytes, which neither length field counts.
    QByteArray f(qMax(60, 42 + int(payload.size())), '\0');
    f.replace(0, 6, mac);
    f.replace(6, 6, d->device->macAddress().left(6));
    put16(f, 12, EtherIpv4);
    f[14] = 0x45;
    put16(f, 16, quint16(20 + udpLength));
    put16(f, 18, quint16(QRandomGenerator::global()->generate()));
    f[22] = 64;
    f[23] = 17;
    put32(f, 26, d->address);
    put32(f, 30, to);
    put16(f, 24, onesComplement(f, 14, 20));
    put16(f, 34, fromPort);
    put16(f, 36, toPort);
    put16(f, 38, quint16(udpLength));
    f.replace(42, payload.size(), payload);
    const quint16 sum = udpSum(f, udpLength);
    // A UDP checksum of 0 means that none was computed, so a computed 0 goes out as 0xffff, its
    // equal in ones' complement.
    put16(f, 40, sum == 0 ? 0xffff : sum);
    d->lastSent = f;
    d->link->send(f);
}

void CSimUsbBootLoader::handleFrame(const QByteArray &f)
{
    if (f.size() < 14)
        return;
    const quint16 type = get16(f, 12);
    if (type == EtherArp) {
        handleArp(f);
        return;
    }
    if (type != EtherIpv4 || f.size() < 42)
        return;
    ++d->framesChecked;
    const int total = get16(f, 16);
    const int udpLength = get16(f, 38);
    QString bad;
    // The order protects the reads: 0x45 fixes the IP header at 20 bytes, and the length test
    // keeps both sums inside the frame. A 512-byte data block has UDP length 524 and total length
    // 544, so its frame needs at least 558 bytes; a longer one passes, as it may be padded.
    if (quint8(f.at(14)) != 0x45 || f.at(23) != 17)
        bad = QStringLiteral("not IPv4/UDP");
    else if (total < 28 || 14 + total > f.size() || udpLength < 8 || udpLength > total - 20)
        bad = QStringLiteral("length");
    else if (onesComplement(f, 14, 20) != 0)
        bad = QStringLiteral("ipv4 checksum");
    else if (get16(f, 40) == 0)
        bad = QStringLiteral("no udp checksum");
    else if (udpSum(f, udpLength) != 0)
        bad = QStringLiteral("udp checksum");
    if (!bad.isEmpty()) {
        ++d->badFrames;
        d->logEvent(QStringLiteral("bad_frame"),
            {{QStringLiteral("reason"), bad}, {QStringLiteral("bytes"), int(f.size())}});
        return;
    }
    const quint16 fromPort = get16(f, 34);
    const quint16 toPort = get16(f, 36);
    // Cut by the UDP length, not at the frame's end. An empty last data block may come padded from
    // 46 to 60 bytes, and those 14 bytes would otherwise land in the image.
    const QByteArray payload = f.mid(42, udpLength - 8);
    if (fromPort == 67 && toPort == 68)
        handleBootpReply(payload);
    else if (toPort == DevicePort)
        handleTftp(f, fromPort, payload);
}

void CSimUsbBootLoader::handleBootpReply(const QByteArray &p)
{
    if (d->phase != CSimUsbBootLoaderPrivate::Asking || p.size() != BootpSize || p.at(0) != 2
        || get32(p, 4) != d->xid || p.mid(28, 6) != d->device->macAddress().left(6))
        return;
    QByteArray file = p.mid(108, 128);
    if (file.indexOf('\0') >= 0)
        file.truncate(file.indexOf('\0'));
    d->address = get32(p, 16);
    d->server = get32(p, 20);
    d->file = QString::fromLatin1(file);
    d->logEvent(QStringLiteral("bootp_reply"),
        {{QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))},
            {QStringLiteral("yiaddr"), QHostAddress(d->address).toString()},
            {QStringLiteral("siaddr"), QHostAddress(d->server).toString()},
            {QStringLiteral("file"), CEventLog::clean(d->file)}});
    // The phase stays Asking and the interval timer runs on, so a later reply can still serve. The
    // address is cleared because the next request uses it as its source.
    if (d->address == 0 || d->server == 0 || file.isEmpty()) {
        d->address = 0;
        d->logEvent(QStringLiteral("bootp_reply_unusable"));
        return;
    }
    d->bootpTimer.stop();
    d->phase = CSimUsbBootLoaderPrivate::Resolving;
    d->retransmits = 0;
    sendArpRequest();
}

void CSimUsbBootLoader::sendArpRequest()
{
    QByteArray f(60, '\0');
    f.replace(0, 6, QByteArray(6, char(0xff)));
    f.replace(6, 6, d->device->macAddress().left(6));
    put16(f, 12, EtherArp);
    put16(f, 14, 1);
    put16(f, 16, EtherIpv4);
    f[18] = 6;
    f[19] = 4;
    put16(f, 20, 1);
    f.replace(22, 6, d->device->macAddress().left(6));
    put32(f, 28, d->address);
    put32(f, 38, d->server);
    d->lastSent = f;
    d->link->send(f);
    d->logEvent(QStringLiteral("arp_request"),
        {{QStringLiteral("for"), QHostAddress(d->server).toString()}});
    d->retransmitTimer.start(RetransmitMs);
}

void CSimUsbBootLoader::handleArp(const QByteArray &f)
{
    if (d->phase != CSimUsbBootLoaderPrivate::Resolving || f.size() < 42 || get16(f, 20) != 2
        || get32(f, 28) != d->server || get32(f, 38) != d->address)
        return;
    d->serverMac = f.mid(22, 6);
    d->logEvent(QStringLiteral("arp_reply"),
        {{QStringLiteral("address"), QHostAddress(d->server).toString()},
            {QStringLiteral("mac"), hex(d->serverMac)},
            {QStringLiteral("frame_bytes"), int(f.size())}});
    d->phase = CSimUsbBootLoaderPrivate::Loading;
    d->retransmits = 0;
    sendReadRequest();
}

// Puts the state of the transfer back to its start before asking. The block size is 512 unless the
// server confirms another, and the server port is left open because a TFTP server answers from a
// port of its own choice.
void CSimUsbBootLoader::sendReadRequest()
{
    d->image.clear();
    d->blocks = 0;
    d->expectedBlock = 1;
    d->serverPort = 0;
    d->oack = false;
    d->blockSize = 512;
    QByteArray rrq;
    rrq.append(char(0)).append(char(1));
    rrq.append(d->file.toLatin1()).append('\0').append("octet").append('\0');
    if (d->options->tftpBlockSize > 0)
        rrq.append(d->options->tftpOptionName.toLatin1())
            .append('\0')
            .append(QByteArray::number(d->options->tftpBlockSize))
            .append('\0');
    sendUdp(d->serverMac, d->server, DevicePort, 69, rrq);
    d->logEvent(QStringLiteral("tftp_start"),
        {{QStringLiteral("server"), QHostAddress(d->server).toString()},
            {QStringLiteral("file"), CEventLog::clean(d->file)},
            {QStringLiteral("local"),
                QStringLiteral("%1:%2").arg(QHostAddress(d->address).toString()).arg(DevicePort)},
            {QStringLiteral("option"),
                d->options->tftpBlockSize > 0 ? d->options->tftpOptionName : QString()},
            {QStringLiteral("requested_blksize"), d->options->tftpBlockSize}});
    d->retransmitTimer.start(RetransmitMs);
}

// Goes through sendUdp(), so the acknowledgement becomes the frame that retransmit() repeats if
// the next block stays away. Block 3 is sent as the bytes 0, 4, 0, 3.
void CSimUsbBootLoader::sendAck(quint16 block)
{
    QByteArray ack(4, '\0');
    ack[1] = 4;
    put16(ack, 2, block);
    sendUdp(d->serverMac, d->server, DevicePort, d->serverPort, ack);
    d->retransmitTimer.start(RetransmitMs);
}

void CSimUsbBootLoader::handleTftp(const QByteArray &f, quint16 fromPort, const QByteArray &p)
{
    if (d->phase != CSimUsbBootLoaderPrivate::Loading || p.size() < 4 || get32(f, 26) != d->server
        || f.mid(6, 6) != d->serverMac)
        return;
    if (d->serverPort != 0 && fromPort != d->serverPort)
        return; // another transfer's port
    const quint16 opcode = get16(p, 0);
    d->retransmits = 0;
    // An option acknowledgement counts only as the first answer. A repeated one is ignored; if ACK
    // 0 was lost, the retransmit timer sends it again.
    if (opcode == 6 && d->serverPort == 0) {
        // A name and a number, each ended by a zero, split into three pieces, the last one empty.
        // Only the first option is read; under another name the block size stays 512.
        const QList<QByteArray> words = p.mid(2).split('\0');
        d->serverPort = fromPort;
        d->oack = true;
        if (words.size() >= 2
            && words.at(0).compare(d->options->tftpOptionName.toLatin1(), Qt::CaseInsensitive) == 0)
            d->blockSize = words.at(1).toInt();
        d->logEvent(QStringLiteral("tftp_oack"),
            {{QStringLiteral("blksize"), d->blockSize},
                {QStringLiteral("frame_bytes"), int(f.size())},
                {QStringLiteral("udp_length"), int(get16(f, 38))},
                {QStringLiteral("from_port"), int(fromPort)}});
        sendAck(0);
        return;
    }
    if (opcode == 5) {
        loadFailed(QStringLiteral("server error %1").arg(get16(p, 2)));
        return;
    }
    if (opcode != 3)
        return;
    if (d->serverPort == 0)
        d->serverPort = fromPort;
    const quint16 block = get16(p, 2);
    // With block 5 expected, 4 is acknowledged again without being stored, and any other number is
    // dropped.
    if (block != d->expectedBlock) {
        // The cast matters at the wrap: 65535 + 1 is 65536 as an int and would not equal an
        // expected 0.
        if (quint16(block + 1) == d->expectedBlock)
            sendAck(block); // our acknowledgement was lost: say it again
        return;
    }
    const QByteArray data = p.mid(4);
    d->image.append(data);
    ++d->blocks;
    ++d->expectedBlock;
    sendAck(block);
    // A short block ends the file, so 1024 bytes at block size 512 end with an empty third block.
    // loaded() stops the timer that the acknowledgement above has just started.
    if (data.size() < d->blockSize) {
        loaded();
        return;
    }
    // closeConnection() emits disconnected, which runs loadFailed() and opens a new round, so
    // nothing after the call may rely on this load. A file that ends on this block has already
    // returned above and is not hit.
    if (d->options->usbCloseAfter > 0 && !d->closedOnce && d->blocks >= d->options->usbCloseAfter) {
        d->closedOnce = true;
        d->logEvent(QStringLiteral("fault"),
            {{QStringLiteral("kind"), QStringLiteral("usb_close")},
                {QStringLiteral("count"), d->blocks}});
        d->link->closeConnection();
    }
}

void CSimUsbBootLoader::retransmit()
{
    if (d->phase != CSimUsbBootLoaderPrivate::Resolving
        && d->phase != CSimUsbBootLoaderPrivate::Loading)
        return;
    if (++d->retransmits > MaxRetransmits) {
        loadFailed(QStringLiteral("timeout"));
        return;
    }
    d->link->send(d->lastSent);
    d->retransmitTimer.start(RetransmitMs);
}

void CSimUsbBootLoader::loaded()
{
    d->retransmitTimer.stop();
    d->logEvent(QStringLiteral("tftp_done"),
        {{QStringLiteral("bytes"), int(d->image.size())},
            {QStringLiteral("sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(d->image, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("blksize"), d->blockSize}, {QStringLiteral("blocks"), d->blocks},
            {QStringLiteral("oack"), d->oack}, {QStringLiteral("server_port"), d->serverPort},
            {QStringLiteral("frames_checked"), d->framesChecked},
            {QStringLiteral("bad_frames"), d->badFrames}});
    const CSimImage::Check c = CSimImage::check(d->image, d->device->board());
    d->image.clear();
    d->logEvent(QStringLiteral("image"),
        {{QStringLiteral("ok"), c.ok}, {QStringLiteral("reason"), c.reason},
            {QStringLiteral("board"), CEventLog::clean(c.board)},
            {QStringLiteral("version"), c.version},
            {QStringLiteral("variant"), CEventLog::clean(c.variant)},
            {QStringLiteral("config_version"), c.configVersion}});
    d->address = 0;
    // A refused image starts a new round with flags 0x02, which replace the earlier ones and so go
    // into its requests.
    if (!c.ok) {
        start(0x02);
        return;
    }
    d->phase = CSimUsbBootLoaderPrivate::Flashing;
    d->pendingBuild = c.version;
    d->pendingVariant = c.variant;
    d->device->startFlashing();
    d->flashTimer.start(d->options->flashTimeMs);
}

// Common end of a closed link, a server error and too many repeats: the partial image is dropped
// and a new round starts with the same flags. With the link closed, requests wait for the next
// host.
void CSimUsbBootLoader::loadFailed(const QString &reason)
{
    d->retransmitTimer.stop();
    d->logEvent(
        QStringLiteral("tftp_failed"), {{QStringLiteral("reason"), CEventLog::clean(reason)}});
    d->image.clear();
    d->address = 0;
    start(d->flags);
}
