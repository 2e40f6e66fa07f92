#include "tftpoffer.h"

#include "tftpoffer_p.h"

CTftpOffer::CTftpOffer(const QString &filePath, const QString &remoteName, const QHostAddress &peer,
    int startTimeoutMs, CTftpServer *server)
    : CObject(server)
    , d(std::make_unique<CTftpOfferPrivate>())
{
    setObjectName(QStringLiteral("offer"));
    d->filePath = filePath;
    d->remoteName = remoteName;
    d->peer = peer;
    d->startTimer.setSingleShot(true);
    d->startTimer.setInterval(qMax(1, startTimeoutMs));
}

CTftpOffer::~CTftpOffer()
{
    delete d->txn;
}

QString CTftpOffer::filePath() const
{
    return d->filePath;
}
QString CTftpOffer::remoteName() const
{
    return d->remoteName;
}
QHostAddress CTftpOffer::peer() const
{
    return d->peer;
}
void CTftpOffer::setPeer(const QHostAddress &peer)
{
    d->peer = peer;
}
bool CTftpOffer::isTaken() const
{
    return d->taken;
}
bool CTftpOffer::isDone() const
{
    return d->done;
}
QString CTftpOffer::refusedName() const
{
    return d->refusedName;
}
QString CTftpOffer::peerError() const
{
    return d->peerError;
}
int CTftpOffer::refusedBlockSize() const
{
    return d->refusedBlockSize;
}
