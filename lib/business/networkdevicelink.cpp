#include "networkdevicelink.h"

#include "ipmonitor.h"

CNetworkDeviceLink::CNetworkDeviceLink(int mdapVersion, int replyTimeoutMs, QObject *parent)
    : CDeviceLink(parent)
    , m_mdapVersion(mdapVersion)
    , m_replyTimeoutMs(replyTimeoutMs)
{ }

CNetworkDeviceLink::~CNetworkDeviceLink()
{
    closeBootLoader();
    if (m_mdapClient) {
        m_mdapClient->disconnect(this);
        m_mdapClient->safeDelete();
    }
    if (m_ipMonitor) {
        m_ipMonitor->disconnect(this);
        m_ipMonitor->safeDelete();
    }
}

void CNetworkDeviceLink::ensureClient()
{
    if (m_mdapClient)
        return;
    m_mdapClient = new CMdapClient(m_mdapVersion);
    m_mdapClient->setReplyTimeout(m_replyTimeoutMs);
    connect(m_mdapClient, &CMdapClient::deviceFound, this, &CDeviceLink::deviceFound);
    connect(m_mdapClient, &CMdapClient::requestFinished, this, &CDeviceLink::requestFinished);
    connect(m_mdapClient, &CMdapClient::requestProgress, this, &CDeviceLink::requestProgress);
    connect(m_mdapClient, &CMdapClient::requestFailed, this, &CDeviceLink::requestFailed);
    m_ipMonitor = new CIpMonitor;
    connect(m_ipMonitor, &CIpMonitor::interfaceRemoved, this, &CDeviceLink::interfaceRemoved);
}

void CNetworkDeviceLink::setMdapVersion(int version)
{
    m_mdapVersion = version;
    if (m_mdapClient)
        m_mdapClient->setMdapVersion(version);
}

void CNetworkDeviceLink::setReplyTimeout(int ms)
{
    m_replyTimeoutMs = ms;
    if (m_mdapClient)
        m_mdapClient->setReplyTimeout(ms);
}

void CNetworkDeviceLink::setPeerAddress(const QHostAddress &address)
{
    m_peer = address;
    if (m_mdapClient)
        m_mdapClient->setPeerAddress(address);
}

bool CNetworkDeviceLink::sendRequest(const CMdapRequest &request)
{
    ensureClient();
    m_mdapClient->setPeerAddress(m_peer);
    return m_mdapClient->sendRequest(request);
}

void CNetworkDeviceLink::closeRequests()
{
    if (m_mdapClient)
        m_mdapClient->close();
}

void CNetworkDeviceLink::openBootLoader(const QString &antId, const CMacAddress &hardware)
{
    closeBootLoader();
    m_bootLoaderClient = new CBootLoaderClient;
    // Where INFO or the bootloader told the hardware address, no other host can pose as the
    // device by sending its identifier.
    m_bootLoaderClient->setDeviceHardwareAddress(antId, hardware);
    CBootLoaderClient *client = m_bootLoaderClient;
    connect(client, &CBootLoaderClient::downloadAddressAssigned, this,
        &CDeviceLink::downloadAddressAssigned);
    connect(client, &CBootLoaderClient::downloadStarted, this, &CDeviceLink::downloadStarted);
    connect(client, &CBootLoaderClient::downloadFinished, this, &CDeviceLink::downloadFinished);
    connect(client, &CBootLoaderClient::downloadFailed, this, &CDeviceLink::downloadFailed);
    connect(client, &CBootLoaderClient::downloadProgress, this, &CDeviceLink::downloadProgress);
    connect(client, &CBootLoaderClient::foundDevice, this, &CDeviceLink::bootLoaderFound);
    connect(client, &CBootLoaderClient::downloadRequestReceived, this,
        &CDeviceLink::downloadRequestReceived);
}

void CNetworkDeviceLink::closeBootLoader()
{
    if (!m_bootLoaderClient)
        return;
    CBootLoaderClient *client = m_bootLoaderClient;
    m_bootLoaderClient = nullptr;
    client->disconnect(this);
    client->stopSearch();
    client->stopDownload();
    // May be inside one of its own signals.
    client->safeDelete();
}

bool CNetworkDeviceLink::startBootLoaderSearch()
{
    return m_bootLoaderClient && m_bootLoaderClient->startSearch();
}

void CNetworkDeviceLink::stopBootLoaderSearch()
{
    if (m_bootLoaderClient)
        m_bootLoaderClient->stopSearch();
}

bool CNetworkDeviceLink::startDownload(
    const QString &antId, const QString &imageFile, int timeoutMs)
{
    return m_bootLoaderClient && m_bootLoaderClient->startDownload(antId, imageFile, timeoutMs);
}

void CNetworkDeviceLink::renewDownloadWait()
{
    if (m_bootLoaderClient)
        m_bootLoaderClient->renewDownloadWait();
}

CIpAddress CNetworkDeviceLink::assignedAddress() const
{
    return m_bootLoaderClient ? m_bootLoaderClient->assignedAddress() : CIpAddress();
}

QString CNetworkDeviceLink::errorDetails() const
{
    return m_bootLoaderClient ? m_bootLoaderClient->errorDetails() : QString();
}
