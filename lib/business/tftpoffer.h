#ifndef TFTPOFFER_H
#define TFTPOFFER_H

#include "object.h"
#include "tftpserver.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class CTftpOfferPrivate;

/// One file a TFTP server offers to one host: the image of one download. A server shared by
/// several downloads holds one offer for each; every transfer event of an offer reaches its
/// download alone. The server owns its offers (CTftpServer::addOffer()).
///
/// The offer serves one transfer: a read request from its peer for its remote name starts it,
/// and exactly one of transferFinished() or transferFailed() ends the offer. A read request
/// from its peer for another name ends it with WrongFileName; no request within the start
/// time-out ends it with Timeout and the id -1. Its peer is QHostAddress::AnyIPv4 (nobody)
/// until the device has its address, and a null address (anyone) only on a server of one
/// transfer.
class CTftpOffer : public CObject
{
    Q_OBJECT

public:
    ~CTftpOffer() override;

    QString filePath() const;
    QString remoteName() const;
    QHostAddress peer() const;
    void setPeer(const QHostAddress &peer);
    /// A transfer runs, or has ended the offer.
    bool isTaken() const;
    bool isDone() const;
    /// How the offer's transfer ended, in printable ASCII (see CTftpServer).
    QString refusedName() const;
    QString peerError() const;
    int refusedBlockSize() const;

Q_SIGNALS:
    void transferStarted(const QString &fileName, int id);
    void progress(int id, int done, int total);
    void transferFinished(int id);
    void transferFailed(int id, CTftpServer::Error error);

private:
    friend class CTftpServer;
    CTftpOffer(const QString &filePath, const QString &remoteName, const QHostAddress &peer,
        int startTimeoutMs, CTftpServer *server);

    Q_DISABLE_COPY(CTftpOffer)
    std::unique_ptr<CTftpOfferPrivate> const d;
};

#endif // TFTPOFFER_H
