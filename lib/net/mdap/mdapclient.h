#ifndef MDAPCLIENT_H
#define MDAPCLIENT_H

#include "ipaddress.h"
#include "ipinterface.h"
#include "mdapreply.h"
#include "mdaprequest.h"
#include "object.h"
#include "udpserver.h"

#include <QByteArray>
#include <QString>

#include <memory>

class CMdapClientPrivate;

/// Sends requests to devices and collects their replies, one request at a time.
///
/// sendRequest() only starts the work; a request ends with exactly one of requestFinished()
/// or requestFailed(), emitted when the client is already idle again, so that a slot may send
/// the next request. A request cut short by close() or by destroying the client ends without a
/// signal. Searches (ANT-SEARCH) never make the client busy: every reply to them is reported
/// by deviceFound() for as long as the client stays open.
class CMdapClient : public CObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        AuthenticationFailed = 1,
        InvalidArgument = 2,
        FileOpenFailed = 3,
        HostInternal = 4,
        DeviceInternal = 5,
        RetriesExhausted = 6,
        EncodeDecodeFailed = 7,
        UnknownError = 8
    };
    Q_ENUM(Error)

    enum Warning {
        NoWarning = 0,
        ReplyTimeout = 1,
        WrongContentChecksum = 2,
        DeviceAbortedRequest = 3,
        WrongSequenceNumber = 4,
        RequestAlreadyFinished = 5
    };
    Q_ENUM(Warning)

    enum State { Closed = 0, Idle = 1, Busy = 2 };

    /// The version picks the multicast group and port: 239.255.255.0:65000 for 10, else
    /// 224.0.0.103:3235. Nothing is opened before the first request.
    explicit CMdapClient(int mdapVersion, QObject *parent = nullptr, const char *name = nullptr);
    ~CMdapClient() override;

    /// False while a request is running; otherwise starts request and returns true.
    bool sendRequest(const CMdapRequest &request);
    int mdapVersion() const;
    void setMdapVersion(int version);
    /// Closes the sockets; a running request ends without a signal.
    void close();

    /// Caps on a reassembled reply other than CMdapReassembly's, for tests; while idle.
    void setContentLimits(int maxLength, int maxPieces);
    /// How long each datagram of a request waits for its reply before it is sent again: ms
    /// instead of the request's own CMdapRequest::replyTimeoutMs(), for tests; 0 goes back to
    /// the request's. The number of time-outs a request allows stays the request's.
    void setReplyTimeout(int ms);
    /// The wait for each reply datagram of request.
    int replyTimeout(const CMdapRequest &request) const;
    /// How long a request waits after the device reported it aborted before it starts again:
    /// 250 ms unless a test sets another.
    void setAbortDelay(int ms);
    int abortDelay() const;

    /// The address of the device that the requests go to. Once it is set, a reply to a request
    /// counts only when it comes from there: any host on the link hears the requests on the
    /// group and could answer first. Null (the default): the first reply of a request names
    /// the sender whose replies the rest of that request takes. Searches stay open to every
    /// device.
    void setPeerAddress(const QHostAddress &address);
    QHostAddress peerAddress() const;

    int state() const;
    QHostAddress groupAddress() const;
    quint16 port() const;

    static QString errorText(int error);
    static QString warningText(int warning);

Q_SIGNALS:
    void deviceFound(const CMdapReply &reply, const CIpInterface &intf);
    /// data is the reassembled content without its checksum; for a Base64 reply it is empty
    /// and bytes holds the decoded content.
    void requestFinished(const CMdapReply &reply, const CIpInterface &intf, const QString &data,
        const QByteArray &bytes);
    void requestFailed(CMdapClient::Error error, const QString &details);
    /// Just before requestFailed() when the device reported the failure.
    void requestAborted();
    /// bytesTotal is -1 while a reply is received.
    void requestProgress(int done, int bytesTotal);
    void rawDatagram(
        const CIpInterface &intf, const CIpAddress &peerIp, quint16 peerPort, const QString &data);
    void warning(CMdapClient::Warning warning, const QString &details);

private Q_SLOTS:
    void slotDatagramReceived(const CIpInterface &intf, const CIpAddress &peer, quint16 peerPort,
        const QByteArray &bytes);
    void slotError(const CIpInterface &intf, CUdpServer::Error error);
    void slotInterfaceRemoved(const CIpInterface &intf);

private:
    friend class CMdapClientPrivate;

    Q_DISABLE_COPY(CMdapClient)
    std::unique_ptr<CMdapClientPrivate> const d;
};

#endif // MDAPCLIENT_H
