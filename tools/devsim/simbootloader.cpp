#include "simbootloader.h"

#include "bootplink.h"
#include "eventlog.h"
#include "simdevice.h"
#include "simimage.h"
#include "simoptions.h"
#include "simsocket.h"
#include "simtftpclient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

namespace {

// BOOTP's fixed layout: the file name fills the 128 bytes from 108 to 236, where the vendor area
// takes the remaining 64 of 300.
enum { BootpSize = 300, VendorOffset = 236, FileOffset = 108, ChaddrOffset = 28 };

// Network byte order, written in place: 0x8000 becomes 0x80, 0x00. The array must already reach
// past offset + 1.
void putU16(QByteArray &a, int offset, quint16 v)
{
    a[offset] = char(v >> 8);
    a[offset + 1] = char(v & 0xff);
}

void putU32(QByteArray &a, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        a[offset + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// The caller must have checked that four bytes are there. quint8 keeps a byte such as 0xc0 from
// being sign-extended over the higher bits.
quint32 getU32(const QByteArray &a, int offset)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(a.at(offset + i));
    return v;
}

int prefixFromMask(quint32 mask)
{
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

} // namespace

class CSimBootLoaderPrivate
{
public:
    enum Phase { Idle, Asking, Loading, Flashing };

    const CSimOptions *options = nullptr;
    CSimDevice *device = nullptr;
    CBootpLink *link = nullptr;
    CEventLog *log = nullptr;
    Phase phase = Idle;
    quint8 flags = 0;
    quint32 xid = 0;
    // Restarted with each round of asking; the request's secs field is taken from it.
    QElapsedTimer since;
    QTimer bootpTimer;
    QTimer flashTimer;
    std::unique_ptr<CSimTftpClient> tftp;
    // Null while no address is held, which is what releaseAddress() tests.
    QHostAddress assigned;
    int assignedPrefix = 0;
    // Kept from the image check until flashTimer fires.
    QString pendingBuild;
    QString pendingVariant;

    void logEvent(const QString &event, QJsonObject fields) const
    {
        fields.insert(QStringLiteral("dev"), device->antId());
        log->write(event, fields);
    }
};

CSimBootLoader::CSimBootLoader(const CSimOptions &options, CSimDevice *device, CBootpLink *link,
    CEventLog *log, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimBootLoaderPrivate>())
{
    d->options = &options;
    d->device = device;
    d->link = link;
    d->log = log;
    connect(&d->bootpTimer, &QTimer::timeout, this, &CSimBootLoader::sendRequest);
    connect(link, &CBootpLink::datagramReceived, this, &CSimBootLoader::handleDatagram);
    d->flashTimer.setSingleShot(true);
    connect(&d->flashTimer, &QTimer::timeout, this, [this] {
        d->phase = CSimBootLoaderPrivate::Idle;
        d->logEvent(QStringLiteral("flashed"),
            {{QStringLiteral("build"), d->pendingBuild},
                {QStringLiteral("variant"), d->pendingVariant}});
        d->device->startOperational(d->pendingBuild, d->pendingVariant);
    });
}

CSimBootLoader::~CSimBootLoader()
{
    releaseAddress();
}

// The packet keeps its 300 bytes because each replace() swaps equal lengths. That needs a mac of
// at least six bytes and a vendor part of at most 64.
QByteArray CSimBootLoader::buildRequest(quint32 xid, quint16 secs, const QByteArray &mac,
    const QString &board, const QString &deviceId, quint8 flags, const QString &build,
    const QString &bootLoaderVersion, quint16 seaVersion)
{
    QByteArray p(BootpSize, '\0');
    p[0] = 1; // request
    p[1] = 1; // Ethernet
    p[2] = 6;
    putU32(p, 4, xid);
    putU16(p, 8, secs);
    // No address yet: the answer has to come by broadcast.
    putU16(p, 10, 0x8000);
    p.replace(ChaddrOffset, 6, mac.left(6));
    // At most 127 of the field's 128 bytes are used, so a terminating zero remains.
    p.replace(FileOffset, qMin(int(board.size()), 127), board.toLatin1().left(127));

    QByteArray opt("NV");
    opt.append(char(5));
    opt.append(char(0x00)).append(char(0x01));
    opt.append(char(6));
    const QStringList bl = bootLoaderVersion.split(QLatin1Char('.'));
    // Missing parts become 0 and each part is cut to a byte: "1.2" gives 1, 2, 0.
    for (int i = 0; i < 3; ++i)
        opt.append(char(bl.value(i).toUInt() & 0xff));
    opt.append(char(7));
    opt.append(char(flags));
    opt.append(char(8));
    QByteArray id = deviceId.toLatin1().left(16);
    // Padded to a fixed 16 bytes; an ID that fills them has no terminating zero.
    id.append(QByteArray(16 - id.size(), '\0'));
    opt.append(id);
    opt.append(char(9));
    opt.append(char(seaVersion >> 8)).append(char(seaVersion & 0xff));
    opt.append(char(10));
    opt.append(QByteArray(12, '\0'));
    opt.append(char(11));
    QByteArray b;
    if (!CSimOptions::parseBuild(build, &b))
        b = QByteArray(1, char(255)) + QByteArray(4, '\0');
    opt.append(b).append(QByteArray(3, '\0'));
    opt.append(char(12));
    opt.append(char(255));

    // With the five-byte fallback build, opt has 55 bytes and the whole vendor part 4 + 2 + 55 + 1
    // = 62, leaving two spare. More than that added to opt would lengthen the packet.
    QByteArray v;
    v.append(char(99)).append(char(130)).append(char(83)).append(char(99));
    v.append(char(43)).append(char(opt.size())).append(opt);
    v.append(char(255));
    p.replace(VendorOffset, v.size(), v);
    return p;
}

// Begins a round of asking, also after a failed load or a rejected image. The new xid leaves late
// replies to an earlier round unmatched. The phase must be Asking before sendRequest(), which
// otherwise returns at once; that call sends the first request now, and with an interval of 2000
// ms the timer adds others after 2 s, 4 s and so on.
void CSimBootLoader::start(quint8 flags)
{
    QString error;
    if (!d->link->open(&error)) {
        d->logEvent(QStringLiteral("bootp_error"), {{QStringLiteral("reason"), error}});
        return;
    }
    d->flags = flags;
    d->xid = QRandomGenerator::global()->generate();
    d->since.start();
    d->phase = CSimBootLoaderPrivate::Asking;
    d->device->setBootLoaderFlags(flags);
    d->logEvent(QStringLiteral("bootloader_started"),
        {{QStringLiteral("flags"), int(flags)},
            {QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))}});
    d->bootpTimer.start(d->options->bootpIntervalMs);
    sendRequest();
}

// Works in any phase: stopping an idle timer has no effect, and releaseAddress() returns if
// nothing is held.
void CSimBootLoader::stop()
{
    d->bootpTimer.stop();
    d->flashTimer.stop();
    if (d->tftp)
        d->tftp->abort();
    d->tftp.reset();
    d->phase = CSimBootLoaderPrivate::Idle;
    releaseAddress();
}

void CSimBootLoader::sendRequest()
{
    if (d->phase != CSimBootLoaderPrivate::Asking)
        return;
    // Whole seconds, 2500 ms giving 2, capped so that a long wait cannot wrap round in 16 bits.
    const quint16 secs = quint16(qMin<qint64>(d->since.elapsed() / 1000, 0xffff));
    const QByteArray p = buildRequest(d->xid, secs, d->device->macAddress(), d->device->board(),
        d->device->antId(), d->flags, d->device->build(), d->options->bootLoaderVersion,
        quint16(d->options->seaVersion));
    const bool sent = d->link->send(p);
    d->logEvent(QStringLiteral("bootp_request"),
        {{QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))},
            {QStringLiteral("secs"), secs}, {QStringLiteral("flags"), int(d->flags)},
            {QStringLiteral("mac"), d->device->macText()},
            {QStringLiteral("board"), d->device->board()}, {QStringLiteral("sent"), sent}});
}

// One BOOTP reply's fields in the order they stand in the datagram.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CSimBootLoader::handleDatagram(const QByteArray &p)
{
    if (d->phase != CSimBootLoaderPrivate::Asking || p.size() < VendorOffset || p.at(0) != 2
        || getU32(p, 4) != d->xid || p.mid(ChaddrOffset, 6) != d->device->macAddress())
        return;
    const QHostAddress yiaddr(getU32(p, 16));
    const QHostAddress siaddr(getU32(p, 20));
    QByteArray file = p.mid(FileOffset, 128);
    file.truncate(file.indexOf('\0') < 0 ? 128 : file.indexOf('\0'));
    QJsonObject fields {
        {QStringLiteral("xid"), QStringLiteral("0x%1").arg(d->xid, 8, 16, QLatin1Char('0'))},
        {QStringLiteral("yiaddr"), yiaddr.toString()},
        {QStringLiteral("siaddr"), siaddr.toString()},
        {QStringLiteral("file"), CEventLog::clean(QString::fromLatin1(file))}};

    // Options 1 (subnet mask) and 12 (host name) after the magic cookie.
    int prefix = 24;
    const QByteArray v = p.mid(VendorOffset);
    if (v.size() >= 4 && quint8(v.at(0)) == 99 && quint8(v.at(1)) == 130 && quint8(v.at(2)) == 83
        && quint8(v.at(3)) == 99) {
        int pos = 4;
        while (pos + 1 < v.size() && quint8(v.at(pos)) != 255) {
            const int tag = quint8(v.at(pos));
            const int len = quint8(v.at(pos + 1));
            if (pos + 2 + len > v.size())
                break;
            const QByteArray data = v.mid(pos + 2, len);
            if (tag == 1 && len == 4) {
                const quint32 mask = getU32(data, 0);
                fields.insert(QStringLiteral("mask"), QHostAddress(mask).toString());
                prefix = prefixFromMask(mask);
            } else if (tag == 12) {
                QByteArray name = data;
                if (name.indexOf('\0') >= 0)
                    name.truncate(name.indexOf('\0'));
                fields.insert(
                    QStringLiteral("hostname"), CEventLog::clean(QString::fromLatin1(name)));
            }
            pos += 2 + len;
        }
    }
    d->logEvent(QStringLiteral("bootp_reply"), fields);
    if (yiaddr.isNull() || yiaddr.toIPv4Address() == 0 || siaddr.toIPv4Address() == 0
        || file.isEmpty()) {
        d->logEvent(QStringLiteral("bootp_reply_unusable"), {});
        return;
    }

    d->bootpTimer.stop();
    d->phase = CSimBootLoaderPrivate::Loading;
    QHostAddress local = QHostAddress::AnyIPv4;
    if (d->options->assignAddress) {
        QString error;
        if (CSimSocket::addAddress(d->options->interfaceName, yiaddr, prefix, &error)) {
            d->assigned = yiaddr;
            d->assignedPrefix = prefix;
            local = yiaddr;
            // A bootloader's stack knows no neighbour when it takes its address (it heard no
            // ARP meant for it before): it asks for the server's hardware address before it
            // loads, as the kernel beside the emulated operational software would not.
            CSimSocket::forgetNeighbours(d->options->interfaceName);
            d->logEvent(QStringLiteral("address"),
                {{QStringLiteral("address"), yiaddr.toString()},
                    {QStringLiteral("prefix"), prefix}});
        } else {
            d->logEvent(QStringLiteral("address_failed"),
                {{QStringLiteral("address"), yiaddr.toString()},
                    {QStringLiteral("reason"), CEventLog::clean(error)}});
        }
    }

    d->tftp = std::make_unique<CSimTftpClient>();
    d->tftp->setBlockSize(d->options->tftpBlockSize, d->options->tftpOptionName);
    connect(d->tftp.get(), &CSimTftpClient::finished, this, &CSimBootLoader::loaded);
    connect(d->tftp.get(), &CSimTftpClient::failed, this, &CSimBootLoader::loadFailed);
    connect(d->tftp.get(), &CSimTftpClient::optionAcknowledgedBy, this, [this](int size) {
        d->logEvent(QStringLiteral("tftp_oack"), {{QStringLiteral("blksize"), size}});
    });
    const quint16 port = quint16(d->options->tftpPort + d->device->index());
    d->logEvent(QStringLiteral("tftp_start"),
        {{QStringLiteral("server"), siaddr.toString()},
            {QStringLiteral("file"), fields.value(QStringLiteral("file"))},
            {QStringLiteral("local"), QStringLiteral("%1:%2").arg(local.toString()).arg(port)},
            {QStringLiteral("option"),
                d->options->tftpBlockSize > 0 ? d->options->tftpOptionName : QString()},
            {QStringLiteral("requested_blksize"), d->options->tftpBlockSize}});
    QString error;
    if (!d->tftp->start(
            d->options->interfaceName, local, port, siaddr, QString::fromLatin1(file), &error))
        loadFailed(error);
}

void CSimBootLoader::loaded(const QByteArray &image)
{
    // The transfer's figures have to be read before the client is given up below.
    d->logEvent(QStringLiteral("tftp_done"),
        {{QStringLiteral("bytes"), int(image.size())},
            {QStringLiteral("sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("blksize"), d->tftp->blockSize()},
            {QStringLiteral("blocks"), d->tftp->blocks()},
            {QStringLiteral("oack"), d->tftp->optionAcknowledged()},
            {QStringLiteral("server_port"), d->tftp->serverPort()}});
    // The client is still emitting the signal that led here, so it must not be destroyed until
    // control is back in the event loop.
    d->tftp.release()->deleteLater();
    releaseAddress();

    const CSimImage::Check c = CSimImage::check(image, d->device->board());
    d->logEvent(QStringLiteral("image"),
        {{QStringLiteral("ok"), c.ok}, {QStringLiteral("reason"), c.reason},
            {QStringLiteral("board"), CEventLog::clean(c.board)},
            {QStringLiteral("version"), c.version},
            {QStringLiteral("variant"), CEventLog::clean(c.variant)},
            {QStringLiteral("config_version"), c.configVersion}});
    if (!c.ok) {
        // The bootloader stays and says why in its flags.
        start(0x02);
        return;
    }
    // No request goes out in this phase. The flashTimer handler set up in the constructor ends it
    // and starts the pending build.
    d->phase = CSimBootLoaderPrivate::Flashing;
    d->pendingBuild = c.version;
    d->pendingVariant = c.variant;
    d->device->startFlashing();
    d->flashTimer.start(d->options->flashTimeMs);
}

// Goes back to asking with unchanged flags, with no limit on the number of rounds. The client may
// be the caller, hence deleteLater() here too.
void CSimBootLoader::loadFailed(const QString &reason)
{
    d->logEvent(
        QStringLiteral("tftp_failed"), {{QStringLiteral("reason"), CEventLog::clean(reason)}});
    if (d->tftp)
        d->tftp.release()->deleteLater();
    releaseAddress();
    start(d->flags);
}

void CSimBootLoader::releaseAddress()
{
    if (d->assigned.isNull())
        return;
    CSimSocket::removeAddress(d->options->interfaceName, d->assigned, d->assignedPrefix);
    // Makes a further call return early, so the address is removed once though several paths lead
    // here.
    d->assigned = QHostAddress();
}
