#ifndef TFTPTXN_H
#define TFTPTXN_H

#include "object.h"
#include "tftppacket.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class CTftpLink;
class CTftpTxnPrivate;

/// One read transfer: sends the file in numbered DATA blocks from a port of its own and
/// repeats a block that is not acknowledged within 4 s, at most four times per transfer.
///
/// Exactly one of txnComplete(), txnFailed() or error() ends the transfer; after it the
/// transaction sends nothing more and its owner deletes it (safeDelete()). An ERROR packet
/// from the client ends it at once (PeerError, with the client's code and text).
class CTftpTxn : public CObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        FileError = 1,
        Timeout = 2,
        UnknownTransferId = 3,
        SocketError = 4,
        PeerError = 5, // the client sent ERROR
        FileTooLarge = 6 // more blocks than 16-bit block numbers can count
    };
    Q_ENUM(Error)

    static constexpr int RetransmitIntervalMs = 4000;
    static constexpr int MaxRetransmits = 4;
    static constexpr uint MaxBlockSize = 1024;
    static constexpr uint MinBlockSize = 8;
    // Block numbers are 16 bits and ACK 65535 is never accepted.
    static constexpr int MaxBlocks = 65534;

    /// filePath is the file the server decided to serve: the request's own file name is
    /// never opened. link is the endpoint to talk through (owned); without one a UDP socket
    /// on serverAddress is used.
    CTftpTxn(int id, const CTftpPacket &request, const QHostAddress &clientAddress,
        quint16 clientPort, const QHostAddress &serverAddress, const QString &filePath,
        CTftpLink *link = nullptr, QObject *parent = nullptr);
    ~CTftpTxn() override;

    /// How long an unacknowledged packet waits before it is sent again; RetransmitIntervalMs
    /// unless set before start(), which only tests do.
    void setRetransmitInterval(int ms);
    int retransmitInterval() const;

    void start();

    int id() const;
    /// The block size in use: 512 without the option, the requested size up to 1024 with it.
    int blockSize() const;
    quint16 localPort() const;
    int blocksSent() const;
    int retransmitCount() const;
    bool isFinished() const;
    /// After PeerError: the client's error code and its message (printable ASCII only).
    int peerErrorCode() const;
    QString peerErrorMessage() const;

    /// The block size a transfer uses for a requested one: 512 without the option; requests
    /// below 8 bytes are served as if the option was not given (a server may ignore any
    /// option); every request above 1024, those beyond 8192 and up to the largest number
    /// included, gets 1024 with an OACK.
    static uint effectiveBlockSize(const CTftpPacket &request);
    static QString errorText(int error);

Q_SIGNALS:
    void txnFailed(int id, CTftpTxn::Error error);
    void txnComplete(int id);
    void progress(int id, int done, int total);
    void error(int id, CTftpTxn::Error error);

public Q_SLOTS:
    void retransmitTo();
    void handleDatagram(const QByteArray &packet, const QHostAddress &from, quint16 fromPort);

private:
    void armRetransmit();
    void sendBlock(int block);
    void send(const QByteArray &packet);
    void fail(CTftpTxn::Error error, int tftpErrorCode);
    void endByPeer(const CTftpPacket &error);

    Q_DISABLE_COPY(CTftpTxn)
    std::unique_ptr<CTftpTxnPrivate> const d;
};

#endif // TFTPTXN_H
