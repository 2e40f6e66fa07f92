// The TFTP transfer engine behind its link interface, with no network: the input is the read
// request and then what the client sends, each a frame of [control][length][bytes]. Control
// bit 0 sends from a stranger's port, bit 1 lets the retransmission timer fire instead.

#include "fuzzsupport.h"
#include "tftplink.h"
#include "tftppacket.h"
#include "tftptxn.h"

#include <QPointer>

namespace {

class FuzzLink : public CTftpLink
{
public:
    bool bind(quint16) override { return true; }
    quint16 localPort() const override { return 40000; }
    qint64 send(const QByteArray &packet, const QHostAddress &, quint16) override
    {
        // A transfer never sends more than a header and its largest block.
        if (packet.size() > int(CTftpPacket::HeaderSize + CTftpTxn::MaxBlockSize))
            __builtin_trap();
        return packet.size();
    }
};

const QHostAddress clientAddress(QStringLiteral("10.77.0.2"));
const quint16 clientPort = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    if (size < 3)
        return 0;
    static NeroviaFuzz::MemoryFile image;
    // Image sizes around the block boundaries matter most.
    const int imageSize = (data[0] % 8) * 512 + int((data[0] >> 3) % 3) - 1;
    const QString path = image.write(QByteArray(qMax(0, imageSize), 'i'));

    size_t at = 1;
    auto nextFrame = [&](quint8 *control, QByteArray *bytes) {
        if (at + 2 > size)
            return false;
        *control = data[at];
        const size_t length = qMin<size_t>(data[at + 1], size - at - 2);
        *bytes = QByteArray(reinterpret_cast<const char *>(data + at + 2), qsizetype(length));
        at += 2 + length;
        return true;
    };
    quint8 control = 0;
    QByteArray frame;
    if (!nextFrame(&control, &frame))
        return 0;
    const CTftpPacket request(frame);
    auto *link = new FuzzLink;
    QPointer<CTftpTxn> txn = new CTftpTxn(1, request, clientAddress, clientPort,
        QHostAddress(QStringLiteral("10.77.0.1")), path, link);
    txn->start();
    while (txn && !txn->isFinished() && nextFrame(&control, &frame)) {
        if (control & 2) {
            txn->retransmitTo();
            continue;
        }
        emit link->datagramReceived(
            frame, clientAddress, (control & 1) ? clientPort + 1 : clientPort);
    }
    delete txn;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
