/*
 * Runs one action at a time against one device: a getter, a command, a file transfer, a detect, a
 * restart or a software upgrade. A public method checks that the device is idle, calls begin(),
 * and hands a request to the link; the link's signals come back to the slots below, which move the
 * state on and end the action through finish() or fail(). Restart and upgrade outlive their
 * request: the device falls silent, and searches by its identifier and the bootloader side of the
 * link tell what became of it. Timer ticks count down a time budget that doubles as the progress
 * bar. The device's data sits in a record that copies take over, while the link, timers and
 * running action stay with the object.
 */
#include "neroviadev.h"

#include "addresslease.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "coredumpguard.h"
#include "deviceproperties.h"
#include "deviceprotocol.h"
#include "mdaprequest.h"
#include "networkdevicelink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimerEvent>

namespace {

// What one timer tick adds to a budget, whatever the tick interval is. With a tick interval of 10
// ms a detect of 10000 ms gives up after ten ticks, about 100 ms of real time.
constexpr int TickMs = 1000;
// Used when detect() is called with 0.
constexpr int DefaultDetectTimeoutMs = 10000;
// A restart may take this long plus the record's extraWait. With no extra wait the 44th tick
// reports 97 percent, and the 45th reaches 100 and ends the action as failed.
constexpr int RestartBudgetMs = 45000;
// Searches go out in this version whatever version the record holds for the device's other
// requests.
constexpr int SearchMdapVersion = 11;

// Peer text made safe for the log: printable characters only, and not too much of it.
QString clean(const QString &text)
{
    // Only the first 64 characters are kept; an unprintable one becomes a question mark, so a line
    // break from the device cannot split a log line.
    QString out;
    for (const QChar c : text.left(64))
        out += c.isPrint() ? c : QLatin1Char('?');
    return out;
}

} // namespace

// The state behind one CNeroviaDev. Between actions the action is ActionNone and the state
// StateIdle; begin() and finish() change both together, and the slots use the action to tell a
// late signal from one that matters.
class CNeroviaDevPrivate
{
public:
    explicit CNeroviaDevPrivate(CNeroviaDev *owner)
        : owner(owner)
    { }

    void setState(CNeroviaDev::State newState);
    bool begin(CNeroviaDev::Action newAction);
    CNeroviaDev::Action finish();
    CDeviceLink *ensureLink();
    void closeBootLoader();
    void releaseAll();
    CMdapRequest request(int method) const;
    bool send(const CMdapRequest &request);
    bool sendCli(CNeroviaDev::Action newAction, const QString &command);
    void search(bool repeat);
    bool reportProgress(int done, int total);
    void fail(CNeroviaDev::Error error, const QString &details);
    void killTimer(int &id);
    void heard(const QString &event);

    // Not owned: this object belongs to the owner, which lends it its timers and signals.
    CNeroviaDev *const owner;
    // What a copy takes over.
    CDeviceRecord record;
    // Shared with the copies.
    std::shared_ptr<CAddressLease> portLease;
    // What the actions talk through; made on the first request unless one was given.
    CDeviceLink *link = nullptr;
    // The bootloader side of the link is open: a detect, restart or upgrade runs.
    bool bootLoaderOpen = false;
    // Says how far the running action has come. The same link signal can mean success or failure
    // depending on it, as with a command that gets no answer.
    CNeroviaDev::State state = CNeroviaDev::StateIdle;
    CNeroviaDev::Action action = CNeroviaDev::ActionNone;
    // Stays readable after the action has ended, until the next begin() or setInterface() clears
    // it.
    QString result;
    // The entries of the last configuration or language list.
    QStringList listResult;
    QString imageFile;
    // This and the next two fields describe the last upgrade. They outlive it so that its outcome
    // can be read, and are reset when the next upgrade() has accepted its image.
    CIpAddress bootLoaderAddress;
    bool bootLoaderAsked = false;
    CBootLoaderClient::Error bootLoaderError = CBootLoaderClient::NoError;
    // 0 means that the wait is worked out from the flash time. It is not part of the record, so a
    // copy starts without a limit.
    int startupLimitMs = 0;
    // What was last heard of the device, and when.
    QString lastEvent;
    // Started together with each change of lastEvent, so it is valid whenever that text is not
    // empty.
    QElapsedTimer lastEventClock;
    // Timer identifiers; 0 stands for a timer that does not run.
    int searchTimer = 0;
    int upgradeTimer = 0;
    // Budget used so far in milliseconds, not bytes: ticks add to it and the transfer's progress
    // overwrites it.
    int upgradeDone = 0;
    int detectTimer = 0;
    int detectDone = 0;
    int restartTimer = 0;
    int restartDone = 0;
};

void CNeroviaDevPrivate::heard(const QString &event)
{
    lastEvent = event;
    lastEventClock.start();
}

// Stores the state before the signal goes out, so a receiver that asks state() gets the new one.
// Setting the same state again emits nothing.
void CNeroviaDevPrivate::setState(CNeroviaDev::State newState)
{
    if (state == newState)
        return;
    state = newState;
    owner->emitSignal(&CNeroviaDev::stateChanged, newState);
}

// Does not check whether an action runs: callers must have seen StateIdle first. The counters of
// the timed actions are not reset here; their first reportProgress(0, ...) does that.
bool CNeroviaDevPrivate::begin(CNeroviaDev::Action newAction)
{
    action = newAction;
    result = QLatin1String("");
    listResult.clear();
    if (newAction == CNeroviaDev::ActionDetect || newAction == CNeroviaDev::ActionRestart
        || newAction == CNeroviaDev::ActionUpgrade) {
        // Closes what an earlier action may have left open, then opens the bootloader side for
        // this device's identifier and MAC address. As ensureLink() runs here, detect, restart and
        // upgrade can use the link directly afterwards.
        closeBootLoader();
        ensureLink()->openBootLoader(record.antId,
            CMacAddress::fromString(record.properties.value(DeviceProperty::MacAddress)));
        bootLoaderOpen = true;
    }
    setState(CNeroviaDev::StateBusy);
    return true;
}

// Takes the identifier by reference and zeroes it, so a second call does nothing and search() can
// see that its timer has to be started again.
void CNeroviaDevPrivate::killTimer(int &id)
{
    if (id != 0)
        owner->killTimer(id);
    id = 0;
}

// Ends the running action without reporting an outcome; only stateChanged may go out. It returns
// the action because the field is cleared at once, and callers need it for actionFinished or
// actionFailed.
CNeroviaDev::Action CNeroviaDevPrivate::finish()
{
    const CNeroviaDev::Action ran = action;
    action = CNeroviaDev::ActionNone;
    setState(CNeroviaDev::StateIdle);
    closeBootLoader();
    killTimer(searchTimer);
    killTimer(detectTimer);
    killTimer(restartTimer);
    killTimer(upgradeTimer);
    return ran;
}

void CNeroviaDevPrivate::closeBootLoader()
{
    if (!bootLoaderOpen)
        return;
    // Cleared before the link is called, so a nested call returns at the check above.
    bootLoaderOpen = false;
    if (link)
        link->closeBootLoader();
}

// The link, monitor, timers and running action: what a copy never takes over.
void CNeroviaDevPrivate::releaseAll()
{
    // Written directly, not through setState(): no stateChanged goes out from an object that is
    // being overwritten or destroyed.
    action = CNeroviaDev::ActionNone;
    state = CNeroviaDev::StateIdle;
    closeBootLoader();
    killTimer(searchTimer);
    killTimer(detectTimer);
    killTimer(restartTimer);
    killTimer(upgradeTimer);
    if (link) {
        // Disconnected before it is deleted, so nothing the old link still emits can reach a slot
        // that would then use the cleared pointer.
        QObject::disconnect(link, nullptr, owner, nullptr);
        link->safeDelete();
        link = nullptr;
    }
}

CDeviceLink *CNeroviaDevPrivate::ensureLink()
{
    // setLink() stores the new link and connects its signals, so the pointer returned below is set
    // in both cases.
    if (!link)
        owner->setLink(new CNetworkDeviceLink(record.mdapVersion, record.replyTimeoutMs));
    return link;
}

// The common start of the requests meant for this device alone: its identifier, its version and
// the credentials now in the record. Searches are built without it.
CMdapRequest CNeroviaDevPrivate::request(int method) const
{
    CMdapRequest r(method, record.mdapVersion);
    r.setToAnt(record.antId);
    r.setCredentials(record.userId, record.password);
    return r;
}

// Expects begin() to have run. A false return means that the action is over again without
// actionFailed; the caller only has the return value to go by.
bool CNeroviaDevPrivate::send(const CMdapRequest &r)
{
    CDeviceLink *to = ensureLink();
    qCDebug(lcDevice) << "Sending" << methodName(r.method()) << "to" << clean(record.antId);
    // Set again for each request, because the address in the record may have changed since the
    // last one, for example after a restart.
    to->setPeerAddress(record.peerAddress);
    if (to->sendRequest(r))
        return true;
    // The link still carries an earlier request (one that abort() left behind).
    qCDebug(lcDevice) << "Request to" << clean(record.antId) << "refused by the client";
    finish();
    return false;
}

// The whole course of a simple command: refuse while busy, begin, send. The answer arrives in
// slotMdapRequestFinished(), which tells by the action whether the text needs further parsing.
bool CNeroviaDevPrivate::sendCli(CNeroviaDev::Action newAction, const QString &command)
{
    if (state != CNeroviaDev::StateIdle)
        return false;
    begin(newAction);
    CMdapRequest r = request(CMdapHeader::ExecCli);
    r.setCliCommand(command);
    return send(r);
}

// Sends one search now; with repeat it also keeps searching until finish() kills the timer.
// Several steps of an upgrade ask for repetition, and the check for a running timer keeps them
// from starting a second one whose identifier would replace the first.
void CNeroviaDevPrivate::search(bool repeat)
{
    // A search carries no credentials: it goes to every device on the link.
    CMdapRequest r(CMdapHeader::AntSearch, SearchMdapVersion);
    r.setToAnt(record.antId);
    ensureLink()->sendRequest(r);
    if (repeat && searchTimer == 0)
        searchTimer = owner->startTimer(record.searchIntervalMs);
}

// Stores how much of the budget is used and emits it as a percentage. It returns true while some
// is left; timerEvent() fails the action on false, while the slots that report a reached step
// ignore the result. For a detect of 10000 ms, 9000 gives 90 and true, 10000 gives 100 and false.
bool CNeroviaDevPrivate::reportProgress(int done, int total)
{
    if (action == CNeroviaDev::ActionNone)
        return false;
    int percentage = 0;
    switch (action) {
    case CNeroviaDev::ActionDetect:
        detectDone = done;
        // The product is formed in 64 bits, since a long wait times 100 can exceed an int. A
        // timeout that is not positive counts as used up.
        percentage
            = record.detectTimeout > 0 ? int(qint64(done) * 100 / record.detectTimeout) : 100;
        break;
    case CNeroviaDev::ActionRestart:
        restartDone = done;
        percentage = int(qint64(done) * 100 / (record.extraWait + RestartBudgetMs));
        break;
    case CNeroviaDev::ActionUpgrade:
        upgradeDone = done;
        // A total of 0 means that the earlier one still holds: ticks and transfer progress pass
        // only the amount done.
        if (total > 0)
            record.upgradeTotal = total;
        percentage = record.upgradeTotal > 0 ? int(qint64(done) * 100 / record.upgradeTotal) : 100;
        break;
    default:
        // Actions without a time budget pass on the link's own numbers instead of a percentage.
        owner->emitSignal(&CNeroviaDev::actionProgress, action, done, total);
        return done < total;
    }
    owner->emitSignal(&CNeroviaDev::actionProgress, action, percentage, 100);
    return percentage < 100;
}

// Finishes first and reports last, so a receiver of actionFailed finds the device idle and may
// start the next action from its slot.
void CNeroviaDevPrivate::fail(CNeroviaDev::Error error, const QString &details)
{
    const CNeroviaDev::Action ran = finish();
    qCDebug(lcDevice) << "Action" << ran << "of" << clean(record.antId) << "failed:" << error
                      << clean(details);
    owner->emitSignal(&CNeroviaDev::actionFailed, ran, error, details);
}

CNeroviaDev::CNeroviaDev()
    : d(new CNeroviaDevPrivate(this))
{ }

CNeroviaDev::CNeroviaDev(const QString &name, const QString &antId, bool operational)
    : d(new CNeroviaDevPrivate(this))
{
    d->record.name = name;
    d->record.antId = antId;
    d->record.operational = operational;
    // A bootloader asks for no credentials.
    if (!operational)
        d->record.accessGranted = true;
    setObjectName(antId);
}

// The copy shares the lease and takes the record, but starts idle, without a parent, link or
// timers; an action running on the other object stays there.
CNeroviaDev::CNeroviaDev(const CNeroviaDev &other)
    : CObject(nullptr)
    , d(new CNeroviaDevPrivate(this))
{
    d->record = other.d->record;
    d->portLease = other.d->portLease;
    setObjectName(other.objectName());
}

CNeroviaDev &CNeroviaDev::operator=(const CNeroviaDev &other)
{
    if (this == &other)
        return *this;
    // A fresh record: whatever this object was doing ends silently.
    d->releaseAll();
    d->record = other.d->record;
    d->portLease = other.d->portLease;
    setObjectName(other.objectName());
    return *this;
}

CNeroviaDev::~CNeroviaDev()
{
    // Must come before releaseAll(), which clears the action: only while it is still set does
    // died() report actionFailed to whoever waits for it.
    died();
    d->releaseAll();
}

// Compares name and identifier only. Two objects for one device are equal even if their addresses,
// credentials or states differ.
bool CNeroviaDev::operator==(const CNeroviaDev &other) const
{
    return name() == other.name() && antId() == other.antId();
}

void CNeroviaDev::updateFrom(const CNeroviaDev &other)
{
    d->record.updateFrom(other.d->record);
}

const CDeviceRecord &CNeroviaDev::record() const
{
    return d->record;
}

// Takes over the link: releaseAll() deletes it later. With null the device is left without one,
// and the next request makes a network link.
void CNeroviaDev::setLink(CDeviceLink *link)
{
    if (link == d->link)
        return;
    // A new link ends what the old one carried.
    if (d->link) {
        // abort() announces the return to idle with stateChanged; releaseAll() alone would do so
        // silently.
        abort();
        d->releaseAll();
    }
    d->link = link;
    if (!link)
        return;
    // Without a Qt parent, no other object deletes the link while this one still holds it.
    link->setParent(nullptr);
    // The record's values replace whatever the link was set up with.
    link->setMdapVersion(d->record.mdapVersion);
    link->setReplyTimeout(d->record.replyTimeoutMs);
    // The first four signals belong to requests and searches; those from downloadAddressAssigned
    // on belong to the bootloader side and matter only to detect, restart and upgrade.
    connect(link, &CDeviceLink::deviceFound, this, &CNeroviaDev::slotMdapDeviceFound);
    connect(link, &CDeviceLink::requestFinished, this, &CNeroviaDev::slotMdapRequestFinished);
    connect(link, &CDeviceLink::requestProgress, this, &CNeroviaDev::slotMdapRequestProgress);
    connect(link, &CDeviceLink::requestFailed, this, &CNeroviaDev::slotMdapRequestFailed);
    connect(link, &CDeviceLink::interfaceRemoved, this, &CNeroviaDev::slotInterfaceRemoved);
    connect(link, &CDeviceLink::downloadAddressAssigned, this,
        &CNeroviaDev::slotBootLoaderAddressAssigned);
    connect(link, &CDeviceLink::downloadStarted, this, &CNeroviaDev::slotBootLoaderDownloadStarted);
    connect(
        link, &CDeviceLink::downloadFinished, this, &CNeroviaDev::slotBootLoaderDownloadFinished);
    connect(link, &CDeviceLink::downloadFailed, this, &CNeroviaDev::slotBootLoaderDownloadFailed);
    connect(link, &CDeviceLink::downloadProgress, this, &CNeroviaDev::slotBootLoaderProgress);
    connect(link, &CDeviceLink::bootLoaderFound, this, &CNeroviaDev::slotBootLoaderFoundDevice);
    connect(link, &CDeviceLink::downloadRequestReceived, this,
        &CNeroviaDev::slotBootLoaderRequestReceived);
}

QString CNeroviaDev::name() const
{
    return d->record.name;
}

QString CNeroviaDev::antId() const
{
    return d->record.antId;
}

QString CNeroviaDev::friendlyName() const
{
    return d->record.friendlyName();
}

QString CNeroviaDev::boardName() const
{
    return d->record.boardName();
}

QString CNeroviaDev::build(bool withVariant) const
{
    return d->record.build(withVariant);
}

QString CNeroviaDev::tpVersion() const
{
    return d->record.tpVersion();
}

unsigned char CNeroviaDev::tpVersionNumber() const
{
    return d->record.tpVersionNumber();
}

QString CNeroviaDev::userId() const
{
    return d->record.userId;
}

QString CNeroviaDev::password() const
{
    return d->record.password;
}

// Returns the previous value, so a caller that tries other credentials can put the old ones back;
// setPassword() does the same.
QString CNeroviaDev::setUserId(const QString &userId)
{
    const QString old = d->record.userId;
    d->record.userId = userId;
    return old;
}

QString CNeroviaDev::setPassword(const QString &password)
{
    const QString old = d->record.password;
    // The guard is told before the password is stored; an empty one holds nothing worth guarding.
    if (!password.isEmpty())
        CCoreDumpGuard::passwordHeld();
    d->record.password = password;
    return old;
}

QString CNeroviaDev::property(const QString &key) const
{
    return d->record.property(key);
}

bool CNeroviaDev::hasProperty(const QString &key) const
{
    return d->record.hasProperty(key);
}

void CNeroviaDev::setProperty(const QString &key, const QString &value)
{
    d->record.setProperty(key, value);
}

QMap<QString, QString> CNeroviaDev::properties() const
{
    return d->record.properties;
}

bool CNeroviaDev::isOperational() const
{
    return d->record.operational;
}

bool CNeroviaDev::isPasswordProtected() const
{
    return d->record.isPasswordProtected();
}

bool CNeroviaDev::isAccessGranted() const
{
    return d->record.accessGranted;
}

bool CNeroviaDev::isFactoryConfig() const
{
    return d->record.isFactoryConfig();
}

CIpAddress CNeroviaDev::ipAddress(int i) const
{
    // An index out of range gives a default address instead of an error, so a device without
    // addresses can be asked for its first one.
    if (i < 0 || i >= d->record.ipAddresses.count())
        return CIpAddress();
    return d->record.ipAddresses.at(i);
}

CIpAddressList CNeroviaDev::ipAddresses() const
{
    return d->record.ipAddresses;
}

QHostAddress CNeroviaDev::peerAddress() const
{
    return d->record.peerAddress;
}

void CNeroviaDev::setPeerAddress(const QHostAddress &address)
{
    d->record.peerAddress = address;
}

const CIpInterface &CNeroviaDev::interface() const
{
    return d->record.interface;
}

void CNeroviaDev::setInterface(const CIpInterface &intf)
{
    d->record.setInterface(intf);
    // The last action's text goes with the old interface; listResult() is left as it was.
    d->result.clear();
}

std::shared_ptr<CAddressLease> CNeroviaDev::portLease() const
{
    return d->portLease;
}

void CNeroviaDev::setPortLease(const std::shared_ptr<CAddressLease> &lease)
{
    d->portLease = lease;
}

void CNeroviaDev::slotInterfaceRemoved(const CIpInterface &intf)
{
    // Compared by index, not by address. Once the interface is null, the next reply or search
    // answer fills in the one it came through.
    if (intf.index() == d->record.interface.index())
        d->record.interface = CIpInterface::nullInterface();
}

int CNeroviaDev::mdapVersion() const
{
    return d->record.mdapVersion;
}

void CNeroviaDev::setMdapVersion(int version)
{
    // Changes the record only; a link that exists already keeps its version until it is told, as
    // slotMdapDeviceFound() does after an upgrade.
    d->record.setMdapVersion(version);
}

void CNeroviaDev::setSearchInterval(int ms)
{
    // At least 1, because a Qt timer of 0 ms fires whenever the event loop is idle and would flood
    // the network with searches.
    d->record.searchIntervalMs = qMax(1, ms);
}

int CNeroviaDev::searchInterval() const
{
    return d->record.searchIntervalMs;
}

void CNeroviaDev::setTickInterval(int ms)
{
    // Sets how often the budgets advance, not by how much: each tick still counts as TickMs, so a
    // shorter interval makes the timeouts come sooner.
    d->record.tickIntervalMs = qMax(1, ms);
}

int CNeroviaDev::tickInterval() const
{
    return d->record.tickIntervalMs;
}

void CNeroviaDev::setReplyTimeout(int ms)
{
    d->record.replyTimeoutMs = qMax(0, ms);
    if (d->link)
        d->link->setReplyTimeout(d->record.replyTimeoutMs);
}

int CNeroviaDev::replyTimeout() const
{
    return d->record.replyTimeoutMs;
}

int CNeroviaDev::bootLoaderWaitTime() const
{
    return d->record.bootLoaderWait;
}

int CNeroviaDev::startupWaitTime() const
{
    return d->record.startupWait;
}

int CNeroviaDev::transferTime() const
{
    // A fixed share of the upgrade's progress bar, not a measured duration;
    // slotBootLoaderProgress() spreads the image's bytes over it.
    return CDeviceRecord::TransferTimeMs;
}

int CNeroviaDev::flashTime() const
{
    return d->record.flashTime;
}

CNeroviaDev::State CNeroviaDev::state() const
{
    return d->state;
}

CNeroviaDev::Action CNeroviaDev::action() const
{
    return d->action;
}

QString CNeroviaDev::result() const
{
    return d->result;
}

QStringList CNeroviaDev::listResult() const
{
    return d->listResult;
}

CIpAddress CNeroviaDev::bootLoaderAddress() const
{
    return d->bootLoaderAddress;
}

bool CNeroviaDev::bootLoaderAsked() const
{
    return d->bootLoaderAsked;
}

CBootLoaderClient::Error CNeroviaDev::bootLoaderError() const
{
    return d->bootLoaderError;
}

// Empty until something was heard. For a reply that came 2340 ms ago the text ends in "2.3 s ago".
QString CNeroviaDev::lastEvent() const
{
    if (d->lastEvent.isEmpty())
        return QString();
    return QStringLiteral("%1, %2 s ago")
        .arg(d->lastEvent)
        .arg(double(d->lastEventClock.elapsed()) / 1000.0, 0, 'f', 1);
}

void CNeroviaDev::setStartupLimit(int ms)
{
    // Read once, when the image has been transferred; a change after that does not affect the wait
    // already running.
    d->startupLimitMs = qMax(0, ms);
}

bool CNeroviaDev::parseInfo(const QString &text)
{
    return d->record.parseInfo(text);
}

void CNeroviaDev::setBootLoaderProperties(const CBootLoaderDevice &device)
{
    d->record.setBootLoaderProperties(device);
}

// Ends a running action as failed; without one it does nothing and emits nothing.
void CNeroviaDev::died()
{
    if (d->action == ActionNone)
        return;
    d->fail(ErrorDeviceDied, QStringLiteral("Device died"));
}

// Looks for the device in both modes at once. Whichever answer comes first ends the action, with
// the result "operational" from the search or "bootloader" from its request for an address.
bool CNeroviaDev::detect(int timeoutMs)
{
    if (d->state != StateIdle)
        return false;
    d->record.detectTimeout = timeoutMs != 0 ? timeoutMs : DefaultDetectTimeoutMs;
    d->begin(ActionDetect);
    d->search(true);
    d->link->startBootLoaderSearch();
    d->detectTimer = startTimer(d->record.tickIntervalMs);
    // Also sets the counter back to 0; without it a second detect would go on from where the last
    // one stopped.
    d->reportProgress(0, 0);
    return true;
}

bool CNeroviaDev::getInfo()
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionGetInfo);
    return d->send(d->request(CMdapHeader::Info));
}

// Sends the same request as getInfo(), but with new credentials. They stay in the record even if
// the device refuses them.
bool CNeroviaDev::authenticate(const QString &user, const QString &password)
{
    if (d->state != StateIdle)
        return false;
    d->record.userId = user;
    if (!password.isEmpty())
        CCoreDumpGuard::passwordHeld();
    d->record.password = password;
    d->begin(ActionAuthenticate);
    return d->send(d->request(CMdapHeader::Info));
}

bool CNeroviaDev::saveConfig()
{
    return d->sendCli(ActionSaveConfig, CDeviceProtocol::saveConfigCommand());
}

bool CNeroviaDev::listConfigs(bool templates)
{
    // Refused for older devices before anything is sent, so the caller gets false and no signal.
    if (d->state != StateIdle || tpVersionNumber() < 12)
        return false;
    return d->sendCli(ActionListConfigs, CDeviceProtocol::listConfigsCommand(templates));
}

// Raw bytes need version 12 of the protocol; the overload for text below has no such condition.
bool CNeroviaDev::uploadFile(const QString &name, const QByteArray &data)
{
    if (d->state != StateIdle || d->record.mdapVersion < 12)
        return false;
    d->begin(ActionUploadFile);
    CMdapRequest r = d->request(CMdapHeader::UploadFile);
    r.setUploadData(name, data);
    return d->send(r);
}

bool CNeroviaDev::uploadFile(const QString &name, const QString &content)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionUploadFile);
    CMdapRequest r = d->request(CMdapHeader::UploadFile);
    r.setUploadContent(name, content);
    return d->send(r);
}

bool CNeroviaDev::downloadFile(const QString &name)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionDownloadFile);
    CMdapRequest r = d->request(CMdapHeader::DownloadFile);
    r.setFileName(name);
    return d->send(r);
}

// The same request method as downloadFile(), with the reply asked for in Base64.
bool CNeroviaDev::downloadFileBase64(const QString &name)
{
    if (d->state != StateIdle || d->record.mdapVersion < 12)
        return false;
    d->begin(ActionDownloadFileBase64);
    CMdapRequest r = d->request(CMdapHeader::DownloadFile);
    r.setFileName(name);
    r.setEncBase64(true);
    return d->send(r);
}

bool CNeroviaDev::getHttp(const QString &path)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionGetHttp);
    CMdapRequest r = d->request(CMdapHeader::GetHttp);
    // The path travels in the request's file name field.
    r.setFileName(path);
    return d->send(r);
}

bool CNeroviaDev::listLanguages()
{
    if (d->state != StateIdle || tpVersionNumber() < 12)
        return false;
    return d->sendCli(ActionListLanguages, CDeviceProtocol::listLanguagesCommand());
}

bool CNeroviaDev::loadConfig()
{
    return d->sendCli(ActionLoadConfig, CDeviceProtocol::loadConfigCommand());
}

// The expected course is silence: once the command's resends are used up, slotMdapRequestFailed()
// enters StateStartingUp, and the next search answer finishes the action. If the bootloader shows
// up in that state instead, it fails with ErrorStartup.
bool CNeroviaDev::restart(bool upgradeMode)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionRestart);
    // Set before the command is sent, because slotMdapRequestFailed() reads the state to tell the
    // expected silence from a dead device.
    d->setState(StateRestarting);
    d->restartTimer = startTimer(d->record.tickIntervalMs);
    d->reportProgress(0, 0);
    CMdapRequest r = d->request(CMdapHeader::ExecCli);
    r.setCliCommand(
        upgradeMode ? CDeviceProtocol::upgradeCommand() : CDeviceProtocol::rebootCommand());
    return d->send(r);
}

bool CNeroviaDev::loadDefaults()
{
    return d->sendCli(ActionLoadDefaults, CDeviceProtocol::loadDefaultsCommand());
}

// The states follow one another: StateEnteringUpgradeMode, StateWaitingForBootLoader,
// StateTransferring, StateStartingUp. A device already in its bootloader skips the first. The
// upgrade is finished when the device answers a search in the last one.
bool CNeroviaDev::upgrade(const QString &imageFile)
{
    if (d->state != StateIdle)
        return false;
    // Once "software upgrade" is sent the device waits in its bootloader for an image; without
    // a readable one it would stay there.
    QFile image(imageFile);
    if (!QFileInfo(imageFile).isFile() || !image.open(QIODevice::ReadOnly)) {
        qCWarning(lcDevice) << "upgrade refused: cannot read the image" << imageFile;
        return false;
    }
    d->imageFile = imageFile;
    // Reset only after the image was accepted, so a refused call leaves the results of the upgrade
    // before it readable.
    d->bootLoaderAddress = CIpAddress();
    d->bootLoaderAsked = false;
    d->bootLoaderError = CBootLoaderClient::NoError;
    d->begin(ActionUpgrade);
    if (!d->record.operational) {
        // Its bootloader runs already: no command can reach it, it asks for the image itself.
        d->setState(StateWaitingForBootLoader);
        d->upgradeTimer = startTimer(d->record.tickIntervalMs);
        d->reportProgress(0, d->record.extraWait + CDeviceRecord::UpgradeTotalMs);
        d->link->startDownload(d->record.antId, d->imageFile, d->record.bootLoaderWait);
        // Answers before StateStartingUp only refresh the record. The timer keeps running, so the
        // search is already repeating when the new software starts.
        d->search(true);
        return true;
    }
    d->setState(StateEnteringUpgradeMode);
    d->upgradeTimer = startTimer(d->record.tickIntervalMs);
    d->reportProgress(0, d->record.extraWait + CDeviceRecord::UpgradeTotalMs);
    CMdapRequest r = d->request(CMdapHeader::ExecCli);
    r.setCliCommand(CDeviceProtocol::upgradeCommand());
    // After a refusal finish() has closed the bootloader side, so no download may be started on
    // it.
    if (!d->send(r))
        return false;
    // The bootloader asks for its address within seconds, while the command is still being
    // resent into the device's silence. Listening from now on lets it be answered on its
    // second request; the wait for its first one only counts once the command is over.
    d->link->startDownload(d->record.antId, d->imageFile, d->record.bootLoaderWait);
    return true;
}

bool CNeroviaDev::execSoap(const QString &soapAction, const QString &body)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionExecSoap);
    CMdapRequest r = d->request(CMdapHeader::ExecSoap);
    r.setSoapAction(soapAction, body);
    return d->send(r);
}

bool CNeroviaDev::execCli(const QString &command)
{
    return d->sendCli(ActionExecCli, command);
}

// Ends the action without actionFinished or actionFailed. A request may still be under way in the
// link, so the slots ignore results that arrive while no action runs.
void CNeroviaDev::abort()
{
    if (d->action == ActionNone)
        return;
    d->finish();
}

void CNeroviaDev::slotMdapRequestFinished(
    const CMdapReply &reply, const CIpInterface &intf, const QString &text, const QByteArray &bytes)
{
    // An answer proves that the device runs its software and took the credentials. This is
    // recorded even when the action was aborted meanwhile.
    d->record.operational = true;
    d->record.accessGranted = true;
    if (d->record.peerAddress.isNull())
        d->record.peerAddress = reply.sourceAddress();
    d->heard(QStringLiteral("reply to %1").arg(methodName(reply.method())));
    qCDebug(lcDevice) << "Reply to method" << reply.method() << "from" << clean(d->record.antId);
    if (d->action == ActionNone)
        return;
    // The device may acknowledge "software upgrade" before it restarts. That is no finished
    // upgrade: go on as if it had gone silent, and let the bootloader wait decide.
    if (d->state == StateEnteringUpgradeMode) {
        slotMdapRequestFailed(CMdapClient::RetriesExhausted, QStringLiteral("acknowledged"));
        return;
    }
    switch (reply.method()) {
    case CMdapHeader::Info:
    case CMdapHeader::ExecCli:
    case CMdapHeader::DownloadFile:
    case CMdapHeader::GetHttp:
    case CMdapHeader::ExecSoap:
        // Only these methods answer with text worth keeping; after an upload the result stays
        // empty as begin() left it.
        d->result = text;
        break;
    default:
        break;
    }
    if (d->action == ActionListConfigs) {
        // The lists replace the raw command output: listResult has the entries, result a text made
        // from them.
        d->listResult = CDeviceProtocol::configFiles(text);
        d->result = CDeviceProtocol::configListText(d->listResult);
    } else if (d->action == ActionListLanguages) {
        d->listResult = CDeviceProtocol::languages(text);
        d->result = CDeviceProtocol::languageListText(d->listResult);
    } else if (d->action == ActionGetInfo || d->action == ActionAuthenticate) {
        // The mark is lifted only if the text could be parsed; the action counts as finished
        // either way.
        if (parseInfo(text))
            d->record.infoIncomplete = false;
    }
    const Action ran = d->finish();
    if (d->record.interface.isNull())
        d->record.interface = intf;
    // Copied, because a receiver may start another action from its slot, and begin() would then
    // clear d->result while the signal still refers to it.
    const QString result = d->result;
    emitSignal(&CNeroviaDev::actionFinished, ran, result, bytes);
}

void CNeroviaDev::slotMdapRequestProgress(int done, int total)
{
    if (d->action == ActionNone)
        return;
    d->reportProgress(done, total);
    emitSignal(&CNeroviaDev::fileTransferProgress, d->state, done, total);
}

// For an upgrade or a restart that has just sent its command, used-up retries are the sign to go
// on; otherwise the error ends the action.
void CNeroviaDev::slotMdapRequestFailed(CMdapClient::Error error, const QString &details)
{
    qCDebug(lcDevice) << "Request to" << clean(d->record.antId) << "failed:" << error
                      << clean(details);
    if (d->action == ActionNone)
        return;
    d->heard(error == CMdapClient::RetriesExhausted
            ? QStringLiteral("no answer to the last request")
            : QStringLiteral("the last request failed (%1)").arg(CMdapClient::errorText(error)));
    if (d->state == StateEnteringUpgradeMode && error == CMdapClient::RetriesExhausted) {
        // The device has left its operational software; the download listens already.
        d->setState(StateWaitingForBootLoader);
        // The wait for the bootloader starts anew here, so the time spent on resending the command
        // is not taken from it.
        d->link->renewDownloadWait();
        d->search(true);
        return;
    }
    if (d->state == StateRestarting && error == CMdapClient::RetriesExhausted) {
        d->setState(StateStartingUp);
        d->search(true);
        // Both are watched from here on: a search answer means that the software is back, a
        // bootloader request that the start failed.
        d->link->startBootLoaderSearch();
        return;
    }
    // Details are appended in brackets, as in "text[details]".
    QString text = CMdapClient::errorText(error);
    if (!details.isEmpty())
        text += QLatin1Char('[') + details + QLatin1Char(']');
    Error mapped = ErrorGeneral;
    switch (error) {
    case CMdapClient::AuthenticationFailed:
        mapped = ErrorAuthentication;
        // Holds until a later request is answered, which sets it again.
        d->record.accessGranted = false;
        break;
    case CMdapClient::FileOpenFailed:
        mapped = ErrorConfigFile;
        break;
    case CMdapClient::InvalidArgument:
    case CMdapClient::HostInternal:
    case CMdapClient::DeviceInternal:
    // Silence gets here only outside the two states handled above, where it does mean that the
    // device is gone.
    case CMdapClient::RetriesExhausted:
        mapped = ErrorDeviceDied;
        break;
    default:
        break;
    }
    d->fail(mapped, text);
}

void CNeroviaDev::slotMdapDeviceFound(const CMdapReply &reply, const CIpInterface &intf)
{
    // Several devices can answer a search, so the identifier decides.
    if (reply.antId() != d->record.antId)
        return;
    d->heard(QStringLiteral("answered the search"));
    d->record.operational = true;
    if (d->record.interface.isNull())
        d->record.interface = intf;
    // A device found again after a restart may answer from a new address.
    if (d->record.peerAddress.isNull() || d->action == ActionDetect || d->state == StateStartingUp)
        d->record.peerAddress = reply.sourceAddress();
    if (d->action == ActionDetect) {
        d->link->stopBootLoaderSearch();
        d->finish();
        emitSignal(&CNeroviaDev::actionFinished, ActionDetect, QStringLiteral("operational"),
            QByteArray());
        return;
    }
    // In the other states an answer is news for the record but no reason to end anything.
    if (d->state != StateStartingUp)
        return;
    const Action ran = d->finish();
    if (ran == ActionUpgrade) {
        // The new software may speak another version than the old. It is taken from this reply,
        // and the open link is told, so that the next request already uses it.
        setMdapVersion(CDeviceProtocol::replyMdapVersion(reply));
        if (d->link)
            d->link->setMdapVersion(d->record.mdapVersion);
    }
    emitSignal(&CNeroviaDev::actionFinished, ran, QString(), QByteArray());
}

void CNeroviaDev::slotBootLoaderAddressAssigned()
{
    if (d->action != ActionUpgrade)
        return;
    d->record.operational = false;
    // Kept here because the link's bootloader side is closed when the action ends.
    d->bootLoaderAddress = d->link->assignedAddress();
    d->heard(
        QStringLiteral("its bootloader got the address %1").arg(d->bootLoaderAddress.toString()));
    // Why the device ran its bootloader before no longer holds; should it come back there,
    // it tells anew.
    d->record.clearBootLoaderReasons();
    d->setState(StateTransferring);
    // Moves the bar to the end of the bootloader's share, however many ticks were counted. If that
    // share were 60000 of a total of 300000, it would now show 20 percent.
    d->reportProgress(d->record.bootLoaderWait, 0);
}

// Nothing to do: StateTransferring was entered when the address was assigned.
void CNeroviaDev::slotBootLoaderDownloadStarted(const QString &) { }

// The transfer is over but not the upgrade: the device still has to write the image and start it,
// and its next search answer is what finishes the action.
void CNeroviaDev::slotBootLoaderDownloadFinished()
{
    if (d->action != ActionUpgrade)
        return;
    d->heard(QStringLiteral("the image was transferred"));
    d->search(true);
    d->link->startBootLoaderSearch();
    // A reference, so r.startupWait below already reads the value assigned in the next statement.
    const CDeviceRecord &r = d->record;
    d->record.startupWait = d->startupLimitMs > 0 ? d->startupLimitMs
                                                  : r.extraWait + r.flashTime + StartupAfterFlashMs;
    // The budget from here on is that wait.
    d->reportProgress(r.bootLoaderWait + CDeviceRecord::TransferTimeMs,
        r.bootLoaderWait + CDeviceRecord::TransferTimeMs + r.startupWait);
    d->setState(StateStartingUp);
}

qint64 CNeroviaDev::flashTimeMs(qint64 imageBytes)
{
    // Allows one second for each 20480 bytes plus ten seconds. An image of 4194304 bytes gives 204
    // + 10 seconds, so 214000 ms; an empty or negative size gives 10000 ms.
    return (qMax<qint64>(imageBytes, 0) / 20480 + 10) * 1000;
}

// Turns a download error into the device's own error and a text for people. It uses no state of
// the object; details may be null when only the error is wanted.
CNeroviaDev::Error CNeroviaDev::bootLoaderDownloadError(
    CBootLoaderClient::Error error, QString *details, const QString &clientDetails)
{
    Error mapped = ErrorGeneral;
    QString text;
    switch (error) {
    case CBootLoaderClient::DeviceNotFound:
        mapped = ErrorDiscoveryTimeout;
        text = QStringLiteral("No response from bootloader");
        break;
    case CBootLoaderClient::SocketFailure:
        mapped = ErrorTransfer;
        break;
    case CBootLoaderClient::TransferTimeout:
        mapped = ErrorTransferTimeout;
        text = QStringLiteral("Timeout during image file transfer");
        break;
    case CBootLoaderClient::TransferFileError:
        mapped = ErrorImageFile;
        text = QStringLiteral("File error during image file transfer");
        break;
    case CBootLoaderClient::NoFreeAddress:
        mapped = ErrorNoFreeAddress;
        text = QStringLiteral("Unable to find free TCP/IP address.");
        break;
    case CBootLoaderClient::WrongFileRequested:
        // Not the image file's fault: the bootloader wants another name.
        mapped = ErrorTransfer;
        text = QStringLiteral("The device asked for the file \"%1\" instead of the image")
                   .arg(clientDetails);
        break;
    case CBootLoaderClient::TransferAborted:
        mapped = ErrorTransfer;
        text = QStringLiteral("The device ended the image transfer (TFTP %1)").arg(clientDetails);
        break;
    case CBootLoaderClient::ImageTooLarge:
        // The file is readable: TFTP cannot number that many blocks of the device's size.
        mapped = ErrorTransfer;
        text = QStringLiteral("The image is too large for the block size of %1 bytes that the "
                              "device asked for (at most 65535 blocks)")
                   .arg(clientDetails);
        break;
    default:
        break;
    }
    // Errors without a text of their own, a socket failure among them, get the client's general
    // one.
    if (text.isEmpty())
        text = QStringLiteral("Bootloader download failed: ") + CBootLoaderClient::errorText(error);
    if (details)
        *details = text;
    return mapped;
}

void CNeroviaDev::slotBootLoaderDownloadFailed(CBootLoaderClient::Error error)
{
    if (d->action != ActionUpgrade)
        return;
    QString details;
    // The link's details are read before fail(), which closes the bootloader side.
    const Error mapped = bootLoaderDownloadError(error, &details, d->link->errorDetails());
    d->bootLoaderError = error;
    // Tells a bootloader that fell silent from one that was never heard; both arrive as
    // DeviceNotFound.
    if (error == CBootLoaderClient::DeviceNotFound && d->bootLoaderAsked)
        details += QStringLiteral(": it asked for an address once and not again");
    d->fail(mapped, details);
}

void CNeroviaDev::slotBootLoaderProgress(int done, int total)
{
    if (d->action != ActionUpgrade)
        return;
    // The flash time follows from the image's size, known for certain once the last byte is
    // reported. Even the largest int gives 104867000 ms, so the cast loses nothing.
    if (done == total)
        d->record.flashTime = int(flashTimeMs(total));
    d->heard(QStringLiteral("image transfer at %1 of %2 bytes").arg(done).arg(total));
    const double share = total > 0 ? double(done) / double(total) : 0.0;
    // Maps bytes to budget time: half of the image stands at bootLoaderWait plus half of
    // TransferTimeMs. Ticks in between add to the counter, and the next progress report sets it
    // back to the true share.
    d->reportProgress(d->record.bootLoaderWait + int(share * CDeviceRecord::TransferTimeMs), 0);
    emitSignal(&CNeroviaDev::fileTransferProgress, d->state, done, total);
}

void CNeroviaDev::slotBootLoaderFoundDevice(const CBootLoaderDevice &device)
{
    if (device.id() != d->record.antId)
        return;
    d->heard(QStringLiteral("its bootloader asked for an address (flags 0x%1)")
                 .arg(device.flags(), 2, 16, QLatin1Char('0')));
    d->record.operational = false;
    if (d->state == StateStartingUp) {
        // Stored before the failure is reported, so a receiver can already read why the device is
        // back in its bootloader.
        setBootLoaderProperties(device);
        d->fail(ErrorStartup, QStringLiteral("Unexpected bootloader discovery"));
        return;
    }
    if (d->action == ActionDetect) {
        // Its flags say why it runs the bootloader now, which may differ from before (an
        // image it refused, for one).
        setBootLoaderProperties(device);
        d->link->stopBootLoaderSearch();
        d->finish();
        emitSignal(
            &CNeroviaDev::actionFinished, ActionDetect, QStringLiteral("bootloader"), QByteArray());
    }
}

void CNeroviaDev::slotBootLoaderRequestReceived()
{
    if (d->action != ActionUpgrade)
        return;
    // Remembered for the error text, should no second request follow.
    d->bootLoaderAsked = true;
    d->heard(QStringLiteral("its bootloader asked for an address"));
    // In a later state the resends are over already, and the request only needs to be noted.
    if (d->state != StateEnteringUpgradeMode)
        return;
    // The bootloader runs: no answer to the command can come any more. Closing the client
    // ends its resends without a signal; the search opens it again.
    qCDebug(lcDevice) << "Bootloader of" << clean(d->record.antId) << "asks: command resends end";
    d->link->closeRequests();
    d->setState(StateWaitingForBootLoader);
    d->search(true);
}

void CNeroviaDev::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    // Stopped timers have the identifier 0, so an event with 0 would match one of them below.
    if (id == 0)
        return;
    if (id == d->searchTimer) {
        d->search(false);
    } else if (id == d->detectTimer) {
        // This tick's share is added to what is used already; a used-up budget ends the action as
        // not found in time. The restart and the upgrade do the same with their own counters.
        if (!d->reportProgress(d->detectDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else if (id == d->restartTimer) {
        if (!d->reportProgress(d->restartDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else if (id == d->upgradeTimer) {
        // While the command runs the device has not gone silent yet.
        if (d->state == StateEnteringUpgradeMode && d->bootLoaderOpen)
            d->link->renewDownloadWait();
        if (!d->reportProgress(d->upgradeDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else {
        // Timers that are not this class's own go to the base class.
        CObject::timerEvent(event);
    }
}
