#ifndef NEROVIADEV_H
#define NEROVIADEV_H

#include "bootloaderclient.h"
#include "devicerecord.h"
#include "ipaddress.h"
#include "ipaddresslist.h"
#include "ipinterface.h"
#include "mdapclient.h"
#include "mdapreply.h"
#include "object.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class CAddressLease;
class CDeviceLink;
class CNeroviaDevPrivate;

/// One modem or router as the wizard knows it: identity, reported properties, credentials,
/// addresses, the host interface it answers on, the timing of its long operations, and the
/// state of the one action it may be running.
///
/// Copies share nothing: a copy takes over the record (CDeviceRecord) but starts idle, without
/// a link, clients or timers of its own. They only share the temporary address of the
/// device's port, where the program gave it one (portLease()). Property keys are always upper case
/// (deviceproperties.h).
///
/// The actions talk to the device through a link (CDeviceLink): one over the network, made on
/// the first request, unless another was given with setLink().
///
/// Actions: each call returns at once, false when refused (another action runs, or a
/// precondition fails; nothing is sent and no signal follows). An accepted action ends with
/// exactly one of actionFinished() or actionFailed(), emitted when the device is already idle
/// again, so that a receiver may start the next action from its slot; abort() ends it without
/// either.
class CNeroviaDev : public CObject
{
    Q_OBJECT

public:
    enum State {
        StateIdle = 0,
        StateBusy = 1,
        StateRestarting = 2,
        StateEnteringUpgradeMode = 3,
        StateTransferring = 4,
        StateWaitingForBootLoader = 5,
        StateStartingUp = 6
    };
    Q_ENUM(State)

    enum Action {
        ActionNone = 0,
        ActionDetect = 1,
        ActionUploadFile = 2,
        ActionDownloadFile = 3,
        ActionDownloadFileBase64 = 4,
        ActionAuthenticate = 5,
        ActionGetInfo = 6,
        ActionLoadDefaults = 7,
        ActionSaveConfig = 8,
        ActionListConfigs = 9,
        ActionListLanguages = 10,
        ActionLoadConfig = 11,
        ActionGetHttp = 12,
        ActionExecSoap = 13,
        ActionExecCli = 14,
        ActionRestart = 15,
        ActionUpgrade = 16
    };
    Q_ENUM(Action)

    enum Error {
        ErrorNone = 0,
        ErrorConfigFile = 1,
        ErrorAuthentication = 2,
        ErrorNoFreeAddress = 3,
        ErrorUpgradeMode = 4,
        ErrorStartup = 5,
        ErrorDiscoveryTimeout = 6,
        ErrorTransferTimeout = 7,
        ErrorImageFile = 8,
        ErrorTransfer = 9,
        ErrorDeviceDied = 10,
        ErrorGeneral = 11
    };
    Q_ENUM(Error)

    CNeroviaDev();
    CNeroviaDev(const QString &name, const QString &antId, bool operational);
    CNeroviaDev(const CNeroviaDev &other);
    CNeroviaDev &operator=(const CNeroviaDev &other);
    ~CNeroviaDev() override;

    /// Same name and same identifier.
    bool operator==(const CNeroviaDev &other) const;
    bool operator!=(const CNeroviaDev &other) const { return !(*this == other); }

    /// Takes over other's information unless other is a locked device's bare search answer,
    /// which must never overwrite what an INFO reply told us.
    void updateFrom(const CNeroviaDev &other);

    /// Everything the program knows of the device, as a copy takes it over.
    const CDeviceRecord &record() const;
    /// The link the actions use from now on; the device owns it. A running action ends
    /// without a signal, and the old link goes.
    void setLink(CDeviceLink *link);

    QString name() const;
    QString antId() const;
    QString friendlyName() const;
    QString boardName() const;
    QString build(bool withVariant) const;
    QString tpVersion() const;
    /// Major and minor of tpVersion() as one number: "1.2.4" gives 12, "2.0" gives 20.
    unsigned char tpVersionNumber() const;

    QString userId() const;
    QString password() const;
    /// Both return the previous value.
    QString setUserId(const QString &userId);
    QString setPassword(const QString &password);

    /// An absent key gives a null text.
    QString property(const QString &key) const;
    bool hasProperty(const QString &key) const;
    void setProperty(const QString &key, const QString &value);
    QMap<QString, QString> properties() const;

    bool isOperational() const;
    /// An operational device that has not yet told us its build through a complete INFO reply.
    bool isPasswordProtected() const;
    virtual bool isAccessGranted() const;
    bool isFactoryConfig() const;

    /// An invalid address when i is out of range.
    CIpAddress ipAddress(int i) const;
    CIpAddressList ipAddresses() const;

    /// The address the device answers from: its replies to requests are taken from there
    /// alone. Learnt from the search reply that found it (and from the first reply while it
    /// is unknown); a device that searches for itself after a restart learns it anew.
    QHostAddress peerAddress() const;
    void setPeerAddress(const QHostAddress &address);

    const CIpInterface &interface() const;
    /// Also sets the waits: a host interface on DHCP lengthens every one of them.
    void setInterface(const CIpInterface &intf);

    /// The temporary address that the program gave the device's port, which had none
    /// (CAddressLease::share()): this object and its copies keep it while they live, so that
    /// the device stays reachable while the program deals with it. Null where the port has an
    /// address of its own.
    std::shared_ptr<CAddressLease> portLease() const;
    void setPortLease(const std::shared_ptr<CAddressLease> &lease);

    int mdapVersion() const;
    /// Keeps the low eight bits.
    void setMdapVersion(int version);

    /// How often a detect, restart or upgrade searches for the device: every SearchIntervalMs
    /// unless a test shortens it.
    static constexpr int SearchIntervalMs = CDeviceRecord::SearchIntervalMs;
    void setSearchInterval(int ms);
    int searchInterval() const;
    /// The time budgets of detect, restart and upgrade are counted in ticks of 1000 ms; a
    /// test may let a tick pass sooner on the clock (the budgets and their progress stay).
    void setTickInterval(int ms);
    int tickInterval() const;
    /// The wait for each reply datagram of a request (CMdapClient::setReplyTimeout()); 0, the
    /// default, keeps the request's own.
    void setReplyTimeout(int ms);
    int replyTimeout() const;

    int bootLoaderWaitTime() const;
    int startupWaitTime() const;
    int transferTime() const;
    int flashTime() const;

    /// After the transfer the new software gets its flash time plus this to come up.
    static constexpr int StartupAfterFlashMs = 35000;
    /// How long the device takes to write an image of that size: a second per 20 KiB plus ten.
    static qint64 flashTimeMs(qint64 imageBytes);
    /// The device error, and the details that go with it, of a failed bootloader download;
    /// clientDetails is the client's CBootLoaderClient::errorDetails() (the name a device asked
    /// for instead of the image, what the device said when it ended the transfer, ...).
    static Error bootLoaderDownloadError(
        CBootLoaderClient::Error error, QString *details, const QString &clientDetails = QString());

    State state() const;
    Action action() const;
    QString result() const;
    /// The entries of the last configuration or language list, as the device named them.
    QStringList listResult() const;
    /// The address the device's bootloader got in the last upgrade; invalid before.
    CIpAddress bootLoaderAddress() const;
    /// In the last upgrade the device's bootloader asked for an address.
    bool bootLoaderAsked() const;
    /// Why the last upgrade's download failed; NoError when it did not.
    CBootLoaderClient::Error bootLoaderError() const;
    /// What was last heard of the device (a reply, a search answer, its bootloader's request,
    /// the image's transfer, ...) and how long ago; empty before anything was heard.
    QString lastEvent() const;
    /// How long the new software may take to answer after the image's transfer; 0, the
    /// default, reckons it from the image's size and the host interface's waits.
    void setStartupLimit(int ms);

    /// What a bootloader announced: board, build, versions, hardware address and its flags.
    void setBootLoaderProperties(const CBootLoaderDevice &device);

    /// Parses an INFO reply into the property store and rebuilds the address list. False when
    /// the text is empty or a line has no colon; the lines before it are kept.
    bool parseInfo(const QString &text);

    /// Ends a running action with actionFailed(action, ErrorDeviceDied, "Device died").
    void died();

Q_SIGNALS:
    void stateChanged(CNeroviaDev::State state);
    void actionFinished(CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void actionFailed(CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);
    void actionProgress(CNeroviaDev::Action action, int done, int total);
    void fileTransferProgress(CNeroviaDev::State state, int done, int total);

public Q_SLOTS:
    /// Searches every 2000 ms and listens for the bootloader; 0 means 10000 ms.
    virtual bool detect(int timeoutMs = 0);
    virtual bool getInfo();
    /// Stores the pair as the device's credentials, then asks for INFO with it.
    virtual bool authenticate(const QString &user, const QString &password);
    virtual bool saveConfig();
    virtual bool listConfigs(bool templates = false);
    /// Base64 on the wire; needs protocol version 1.2.
    virtual bool uploadFile(const QString &name, const QByteArray &data);
    virtual bool uploadFile(const QString &name, const QString &content);
    virtual bool downloadFile(const QString &name);
    /// Needs protocol version 1.2; actionFinished() carries the decoded bytes.
    virtual bool downloadFileBase64(const QString &name);
    virtual bool getHttp(const QString &path);
    virtual bool listLanguages();
    virtual bool loadConfig();
    virtual bool restart(bool upgradeMode = false);
    virtual bool loadDefaults();
    virtual bool upgrade(const QString &imageFile);
    virtual bool execSoap(const QString &soapAction, const QString &body);
    virtual bool execCli(const QString &command);
    /// Ends a running action without a final signal.
    virtual void abort();

    void slotInterfaceRemoved(const CIpInterface &intf);
    void slotMdapRequestFinished(const CMdapReply &reply, const CIpInterface &intf,
        const QString &text, const QByteArray &bytes);
    void slotMdapRequestProgress(int done, int total);
    void slotMdapRequestFailed(CMdapClient::Error error, const QString &details);
    void slotMdapDeviceFound(const CMdapReply &reply, const CIpInterface &intf);
    void slotBootLoaderAddressAssigned();
    void slotBootLoaderDownloadStarted(const QString &fileName);
    void slotBootLoaderDownloadFinished();
    void slotBootLoaderDownloadFailed(CBootLoaderClient::Error error);
    void slotBootLoaderProgress(int done, int total);
    void slotBootLoaderFoundDevice(const CBootLoaderDevice &device);
    /// The device's bootloader asked for its address while "software upgrade" may still be
    /// resent: the command is over.
    void slotBootLoaderRequestReceived();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class CNeroviaDevPrivate;
    std::unique_ptr<CNeroviaDevPrivate> const d;
};

#endif // NEROVIADEV_H
