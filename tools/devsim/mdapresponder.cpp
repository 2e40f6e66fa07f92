#include "mdapresponder.h"

#include "eventlog.h"
#include "simdevice.h"
#include "simoptions.h"
#include "simrequest.h"
#include "simsocket.h"

#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

struct Endpoint
{
    const char *group;
    quint16 port;
    bool version10;
};

// An entry's index is also that of its socket in CMdapResponderPrivate, so both arrays must keep
// the same length and order.
const Endpoint endpoints[] = {{"224.0.0.103", 3235, false}, {"239.255.255.0", 65000, true}};

} // namespace

class CMdapResponderPrivate
{
public:
    const CSimOptions *options = nullptr;
    QList<CSimDevice *> devices;
    CEventLog *log = nullptr;
    QUdpSocket sockets[2];
    bool used[2] = {false, false};
};

CMdapResponder::CMdapResponder(
    const CSimOptions &options, const QList<CSimDevice *> &devices, CEventLog *log, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CMdapResponderPrivate>())
{
    // Only the address is kept, so the options must outlive the responder. The device list is
    // copied: devices added to the caller's list later are not served.
    d->options = &options;
    d->devices = devices;
    d->log = log;
}

CMdapResponder::~CMdapResponder() = default;

bool CMdapResponder::open(QString *error)
{
    for (int i = 0; i < 2; ++i) {
        if (!endpoints[i].version10 && d->options->mdap10Only)
            continue;
        QUdpSocket &s = d->sockets[i];
        const QHostAddress group(QString::fromLatin1(endpoints[i].group));
        if (!CSimSocket::open(s, d->options->interfaceName, QHostAddress::AnyIPv4,
                endpoints[i].port, group, error))
            return false;
        d->used[i] = true;
        // i is captured by value, since the handler runs after the loop has ended.
        connect(&s, &QUdpSocket::readyRead, this, [this, i] { readPending(i); });
        d->log->write(QStringLiteral("listening"),
            {{QStringLiteral("group"), group.toString()},
                {QStringLiteral("port"), endpoints[i].port}});
    }
    return true;
}

// One batch of datagrams, each checked and handed to every device it is for.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CMdapResponder::readPending(int endpoint)
{
    QUdpSocket &s = d->sockets[endpoint];
    const QHostAddress group(QString::fromLatin1(endpoints[endpoint].group));
    const quint16 port = endpoints[endpoint].port;
    // One readyRead may stand for several datagrams, so the queue is drained each time.
    while (s.hasPendingDatagrams()) {
        const QNetworkDatagram dg = s.receiveDatagram(65536);
        if (!dg.isValid())
            continue;
        const QHostAddress peer(dg.senderAddress().toIPv4Address());
        const quint16 peerPort = quint16(dg.senderPort());
        const CSimRequest request(dg.data());
        // Replies normally go to the same group as requests, so seeing one is no error and is not
        // logged.
        if (request.result() == CSimRequest::IsReply)
            continue;
        if (!request.isValid()) {
            d->log->write(QStringLiteral("bad_datagram"),
                {{QStringLiteral("from"),
                     QStringLiteral("%1:%2").arg(peer.toString()).arg(peerPort)},
                    {QStringLiteral("reason"), CSimRequest::resultText(request.result())},
                    {QStringLiteral("bytes"), int(dg.data().size())}});
            continue;
        }
        // A reply goes back to the group the request came in on, where the host listens.
        const QHostAddress target = d->options->replyUnicast ? peer : group;
        const quint16 targetPort = d->options->replyUnicast ? peerPort : port;
        const QString toAnt = request.header(QStringLiteral("TO-ANT"));
        for (CSimDevice *dev : std::as_const(d->devices)) {
            QList<QByteArray> replies;
            // A search without TO-ANT concerns every device, one with an ID just that device, and
            // answersSearch() can still decline it for the request's version. Other methods need
            // an exact match.
            if (request.method() == CSimRequest::AntSearch) {
                if (!toAnt.isEmpty() && toAnt != dev->antId())
                    continue;
                if (dev->answersSearch(request.version()))
                    replies.append(dev->searchReply(request, peer, peerPort));
            } else if (toAnt == dev->antId()) {
                replies = dev->handleRequest(request, peer, peerPort);
            }
            for (const QByteArray &reply : std::as_const(replies))
                s.writeDatagram(reply, target, targetPort);
        }
    }
}
