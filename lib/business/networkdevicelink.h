#ifndef NETWORKDEVICELINK_H
#define NETWORKDEVICELINK_H

#include "devicelink.h"

class CIpMonitor;

/// A device's link on the network: an MDAP client with an interface monitor, made on the
/// first request and kept, and a bootloader client that lives from openBootLoader() to
/// closeBootLoader().
class CNetworkDeviceLink : public CDeviceLink
{
    Q_OBJECT

public:
    CNetworkDeviceLink(int mdapVersion, int replyTimeoutMs, QObject *parent = nullptr);
    ~CNetworkDeviceLink() override;

    void setMdapVersion(int version) override;
    void setReplyTimeout(int ms) override;
    void setPeerAddress(const QHostAddress &address) override;
    bool sendRequest(const CMdapRequest &request) override;
    void closeRequests() override;

    void openBootLoader(const QString &antId, const CMacAddress &hardware) override;
    void closeBootLoader() override;
    bool startBootLoaderSearch() override;
    void stopBootLoaderSearch() override;
    bool startDownload(const QString &antId, const QString &imageFile, int timeoutMs) override;
    void renewDownloadWait() override;
    CIpAddress assignedAddress() const override;
    QString errorDetails() const override;

private:
    void ensureClient();

    CMdapClient *m_mdapClient = nullptr;
    CIpMonitor *m_ipMonitor = nullptr;
    CBootLoaderClient *m_bootLoaderClient = nullptr;
    int m_mdapVersion = 12;
    int m_replyTimeoutMs = 0;
    QHostAddress m_peer;
};

#endif // NETWORKDEVICELINK_H
