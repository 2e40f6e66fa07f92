#ifndef TFTPSERVER_H
#define TFTPSERVER_H

#include "object.h"
#include "tftptxn.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class CTftpOffer;
class CTftpServerPrivate;

/// A TFTP server on port 69 of one host address, in one of two ways:
///
/// - For one download (start() with setFileName()): accepts one read request for the one file
///   it was given and hands it to a CTftpTxn. After that transfer (or 15 s without a request)
///   it closes, and its own signals tell what happened.
/// - Shared by the downloads of an interface (open(), then addOffer() for each): every offer
///   is one file for one host, served at once beside the others, each transfer from a port of
///   its own; the offer's signals tell its download alone. The server stays open until stop().
///
/// No name a client sends is ever opened: a request is served only when it names the
/// remote name exactly, and then the file given with setFileName() is read.
///
/// With setPeerAddress() (or an offer's peer) only that host is served: read requests from
/// anyone else get ERROR 2 and the server goes on waiting, so that no other host on the link
/// can take or abort the download.
///
/// Modes: "netascii" and "mail" are refused with ERROR 4, since serving raw bytes would
/// let the client's line-end translation corrupt the image; "octet" and any other mode text
/// are served as binary. Block sizes: see CTftpTxn::effectiveBlockSize().
class CTftpServer : public CObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        SocketError = 1,
        Timeout = 4,
        FileError = 5,
        UnknownTransferId = 6,
        WrongFileName = 7,
        PeerError = 8, // the client ended the transfer with ERROR
        FileTooLarge = 9 // the file needs more blocks than TFTP numbers at this block size
    };
    Q_ENUM(Error)

    static constexpr quint16 DefaultPort = 69;
    static constexpr int StartTimeoutMs = 15000;

    explicit CTftpServer(
        const QHostAddress &address, QObject *parent = nullptr, const char *name = nullptr);
    ~CTftpServer() override;

    /// The one file this server serves. It is also the name clients must ask for, unless
    /// setRemoteName() gives another.
    void setFileName(const QString &fileName);
    QString fileName() const;
    void setRemoteName(const QString &name);
    QString remoteName() const;
    /// Serve only this host; a null address (the default) serves anyone, QHostAddress::AnyIPv4
    /// nobody (until the peer is known).
    void setPeerAddress(const QHostAddress &peer);
    QHostAddress peerAddress() const;
    /// The name the peer asked for when it was refused with WrongFileName.
    QString refusedName() const;
    /// After PeerError: what the client said ("error 2: Access violation"), printable ASCII.
    QString peerError() const;
    /// After FileTooLarge: the block size the transfer would have used.
    int refusedBlockSize() const;
    void setPort(quint16 port);
    quint16 port() const;
    /// Serve on the USB relay's in-process path (CRelayChannelLink) at the server's address
    /// instead of a UDP socket; before start().
    void setRelayPath(bool relayPath);
    bool isRelayPath() const;
    QHostAddress address() const;
    /// How long start() waits for the read request: StartTimeoutMs unless a test shortens it.
    void setStartTimeout(int ms);
    int startTimeout() const;
    /// The retransmission interval the transfer is given: CTftpTxn::RetransmitIntervalMs
    /// unless a test shortens it.
    void setRetransmitInterval(int ms);
    int retransmitInterval() const;

    void start();
    /// Binds port 69 for offers, without a file of its own; true when it is bound.
    bool open();
    void stop();
    /// Offers filePath under remoteName to peer (see CTftpOffer); its start time-out runs from
    /// now. The server owns the offer; removeOffer() deletes it without a signal.
    CTftpOffer *addOffer(
        const QString &filePath, const QString &remoteName, const QHostAddress &peer);
    void removeOffer(CTftpOffer *offer);
    int offerCount() const;
    /// 1 when port 69 could not be bound at start(), else 0.
    int errorCode() const;
    bool isRunning() const;
    int activeCount() const;

    /// The server error a transaction error is reported as; 0 for none.
    static Error mapTxnError(CTftpTxn::Error error);
    static QString errorText(int error);

Q_SIGNALS:
    void started();
    void stopped();
    void error(CTftpServer::Error error);
    void transferStarted(const QString &fileName, int id);
    void transferFinished(int id);
    void transferFailed(int id, CTftpServer::Error error);
    void progress(int id, int done, int total);

public Q_SLOTS:
    void slotDatagramReceived(const QByteArray &packet, const QHostAddress &from, quint16 fromPort);
    void slotTxnFailed(int id, CTftpTxn::Error error);
    void slotTxnComplete(int id);
    void slotProgress(int id, int done, int total);
    void handleTxnError(int id, CTftpTxn::Error error);
    void timer_timeout();

private:
    CTftpLink *newLink(const QString &name);
    bool openSocket();
    CTftpOffer *offerFor(const QHostAddress &from) const;
    CTftpOffer *offerOfTransfer(int id) const;
    void refuse(const CTftpPacket &request, const QHostAddress &from, quint16 fromPort,
        CTftpOffer *offer, int code, Error failure);
    void endOffer(CTftpOffer *offer, int id);
    void offerTimedOut(CTftpOffer *offer);
    void closeSocket();

    Q_DISABLE_COPY(CTftpServer)
    std::unique_ptr<CTftpServerPrivate> const d;
};

#endif // TFTPSERVER_H
