#ifndef DEVICELINK_H
#define DEVICELINK_H

#include "bootloaderclient.h"
#include "bootloaderdevice.h"
#include "ipaddress.h"
#include "ipinterface.h"
#include "macaddress.h"
#include "mdapclient.h"
#include "mdapreply.h"
#include "mdaprequest.h"
#include "object.h"

#include <QHostAddress>
#include <QString>

/// What a device's actions talk through: its requests and searches, the host interfaces
/// going away, and its bootloader while a detect, restart or upgrade runs. The actions only
/// see this interface, so that they can run against a device played in the same process.
///
/// The signals are those of the MDAP client, the interface monitor and the bootloader client
/// that the link on the network (CNetworkDeviceLink) is made of.
class CDeviceLink : public CObject
{
    Q_OBJECT

public:
    explicit CDeviceLink(QObject *parent = nullptr);
    ~CDeviceLink() override;

    virtual void setMdapVersion(int version) = 0;
    /// The wait for each reply datagram; 0 keeps the request's own.
    virtual void setReplyTimeout(int ms) = 0;
    /// Replies to requests are taken from this address alone; a null one takes the first.
    virtual void setPeerAddress(const QHostAddress &address) = 0;
    /// One request at a time: false while the link still carries one.
    virtual bool sendRequest(const CMdapRequest &request) = 0;
    /// Ends the resends of the running request without a signal.
    virtual void closeRequests() = 0;

    /// The bootloader side, from openBootLoader() to closeBootLoader(); a hardware address
    /// that is known binds the device's identifier to it.
    virtual void openBootLoader(const QString &antId, const CMacAddress &hardware) = 0;
    virtual void closeBootLoader() = 0;
    virtual bool startBootLoaderSearch() = 0;
    virtual void stopBootLoaderSearch() = 0;
    virtual bool startDownload(const QString &antId, const QString &imageFile, int timeoutMs) = 0;
    virtual void renewDownloadWait() = 0;
    virtual CIpAddress assignedAddress() const = 0;
    /// What the last download failure is about beyond its error
    /// (CBootLoaderClient::errorDetails()).
    virtual QString errorDetails() const = 0;

Q_SIGNALS:
    void requestFinished(const CMdapReply &reply, const CIpInterface &intf, const QString &text,
        const QByteArray &bytes);
    void requestProgress(int done, int total);
    void requestFailed(CMdapClient::Error error, const QString &details);
    void deviceFound(const CMdapReply &reply, const CIpInterface &intf);
    void interfaceRemoved(const CIpInterface &intf);
    void downloadAddressAssigned();
    void downloadStarted(const QString &fileName);
    void downloadFinished();
    void downloadFailed(CBootLoaderClient::Error error);
    void downloadProgress(int done, int total);
    void bootLoaderFound(const CBootLoaderDevice &device);
    void downloadRequestReceived();

private:
    Q_DISABLE_COPY(CDeviceLink)
};

#endif // DEVICELINK_H
