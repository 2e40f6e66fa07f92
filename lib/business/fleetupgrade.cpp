/*
 * Takes a list of devices through backup, restore, upgrade or recovery, a limited number at a
 * time. Each entry moves from waiting through searching (only if its device is not given), reading
 * and checking into a session, and end() closes it with one outcome from whichever stage it
 * reached. Ending an entry frees its place, and schedule() hands that place on from the event
 * loop. One finder and one timer serve all entries that search, with deadlines kept on the run's
 * clock. Modes, credentials and entries are set up before start(); finished() comes when no entry
 * and no open search is left.
 */
#include "fleetupgrade.h"

#include "bootloaderimage.h"
#include "bootloaderservice.h"
#include "bootloaderusbrelay.h"
#include "businesslog_p.h"
#include "diagnosticlog.h"
#include "ipmonitor.h"
#include "neroviadevfinder.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMetaEnum>
#include <QTimer>

#include <vector>

namespace {

using F = CFleetUpgrade;

// The wizard's discovery page searches every second as well.
constexpr int FinderIntervalMs = 1000;

// Everything known about one device of the run, from its search to its results. Entries are held
// by pointer and not removed, so the addresses captured in the signal handlers stay good when the
// list grows.
struct Entry
{
    QString antId;
    std::unique_ptr<CNeroviaDev> device;
    // Declared after the device because it works on a raw pointer to it: members are destroyed in
    // reverse order, so the session goes first.
    std::unique_ptr<CUpgradeSession> session;
    CConfigBackup restore;
    F::Status status = F::StatusWaiting;
    F::Outcome outcome = F::OutcomeNone;
    // Given by addDevice(): never looked for.
    bool known = false;
    // Tells an entry the open search added from one the caller asked for.
    bool wasFound = false;
    bool sessionStarted = false;
    // Set while the entry rests in StatusReading after a failed login. It still takes up one of
    // the parallel places until retryAccess() or giveUpAccess() moves it on.
    bool waitingForPassword = false;
    // When its search ends, on the run's clock.
    qint64 searchEndsMs = 0;
    CNeroviaDev::Error error = CNeroviaDev::ErrorNone;
    // Stays 0 unless a session failed or was aborted in a step.
    int failedStep = 0;
    QString details;
    CUpgradePreflight::Result preflight;
    CUpgradePreflight::Refusal refusal = CUpgradePreflight::RefusalNone;
    QString buildBefore;
    QString buildAfter;
    CConfigBackup backup;
    CIpAddress address;
    CDownloadPortCheck portCheck;
};

} // namespace

// The state and the steps of the run. Its methods may emit signals whose receivers call back into
// the public class, abort() included, so an entry's status is tested again after such a signal
// before work goes on.
class CFleetUpgradePrivate
{
public:
    explicit CFleetUpgradePrivate(CFleetUpgrade *q)
        : q(q)
    { }

    Entry *entry(int index) const;
    int indexOf(const Entry *e) const;
    // Counts the places in use: entries that search, read or run a session, not those that wait or
    // have ended.
    int active() const;
    Entry *findById(const QString &antId) const;
    void schedule();
    void fill();
    void begin(Entry *e);
    void take(Entry *e, const CNeroviaDev &found);
    void read(Entry *e);
    void check(Entry *e);
    void startSession(Entry *e);
    void connectSession(Entry *e);
    void sessionFinished(Entry *e, CNeroviaDev::Error error, int step);
    void end(Entry *e, F::Outcome outcome);
    void let(Entry *e);
    void maybeFinish();

    // The search for every entry that looks for its device, and for addAllFound().
    bool searching() const;
    void updateSearch();
    void onDeviceFound(const CNeroviaDev &device);
    void notePort(const QString &port, const QString &reason);
    void onBootLoaderSearchFailed(const QString &details);
    static bool listensForBootLoaders();
    static QStringList unheardInterfaces();
    void onSearchTimer();
    void armSearchTimer();

    CFleetUpgrade *const q;
    F::Mode mode = CUpgradeSession::ModeUpgrade;
    int parallel = 1;
    CBootLoaderImage *image = nullptr;
    CUpgradePreflight::Options options;
    QString user;
    QString password;
    int searchMs = F::DefaultSearchMs;
    bool backup = true;
    QString backupRoot;
    QString copyFolder;
    QString factoryUser;
    QString factoryPassword;
    int stepDelayMs = CUpgradeSession::StepDelayMs;
    int searchIntervalMs = 0;
    // 0 means that the wait is worked out from the image size in startSession().
    int recoveryWaitMs = 0;
    bool giveAddresses = false;
    bool checkPorts = true;
    // Port name and the reason it got no address; the reason is empty until a refusal tells one.
    QList<QPair<QString, QString>> portsWithoutAddress;

    std::vector<std::unique_ptr<Entry>> entries;
    bool running = false;
    // True while a turn is already posted, so many calls in one event lead to a single turn.
    bool scheduled = false;
    // With this flag the run also takes in devices nobody listed, and stays open until that search
    // is over.
    bool allFound = false;
    bool allSearchOver = false;
    qint64 allSearchEndsMs = 0;
    // Kept for the whole run, so that entries which begin to search later, or find nothing, can
    // give the same explanation.
    QString bootLoaderSearchError;
    QElapsedTimer clock;
    std::unique_ptr<CNeroviaDevFinder> finder;
    // What the finder reported while it ran, by identifier: a device that answered before its
    // entry's turn is not reported again.
    QMap<QString, CNeroviaDev> heard;
    // One timer for all deadlines, armed for the nearest.
    QTimer searchTimer;
};

Entry *CFleetUpgradePrivate::entry(int index) const
{
    // A null result is what the public accessors turn into their default values.
    return index >= 0 && index < int(entries.size()) ? entries.at(size_t(index)).get() : nullptr;
}

int CFleetUpgradePrivate::indexOf(const Entry *e) const
{
    // Entries are only appended, so an index handed out once keeps pointing to the same entry.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries.at(i).get() == e)
            return int(i);
    }
    return -1;
}

Entry *CFleetUpgradePrivate::findById(const QString &antId) const
{
    // With the same identifier listed twice, the first entry is returned.
    for (const auto &e : entries) {
        if (e->antId == antId)
            return e.get();
    }
    return nullptr;
}

int CFleetUpgradePrivate::active() const
{
    int n = 0;
    for (const auto &e : entries)
        n += e->status != F::StatusWaiting && e->status != F::StatusEnded ? 1 : 0;
    return n;
}

// The next turns are given from the event loop: an entry that ended inside a device's or a
// session's signal leaves it before the next one begins.
void CFleetUpgradePrivate::schedule()
{
    // Entries added before start() cause no turn; start() asks for one itself.
    if (scheduled || !running)
        return;
    scheduled = true;
    // New entries begin first, so that the search is not closed and reopened between two of them.
    // The end of the run is tested last, when it is settled that nothing else began.
    QTimer::singleShot(0, q, [this] {
        scheduled = false;
        fill();
        updateSearch();
        maybeFinish();
    });
}

void CFleetUpgradePrivate::fill()
{
    // The conditions are evaluated anew each round because begin() can end an entry at once and so
    // free its place, and a receiver may abort the run or add entries. With parallel at 2 and the
    // first entry failing immediately, the second and third still begin in this loop.
    for (size_t i = 0; running && i < entries.size() && active() < parallel; ++i) {
        Entry *e = entries.at(i).get();
        if (e->status == F::StatusWaiting)
            begin(e);
    }
}

void CFleetUpgradePrivate::begin(Entry *e)
{
    // A device handed in by the caller needs no search and goes straight to reading.
    if (e->known) {
        read(e);
        return;
    }
    e->status = F::StatusSearching;
    // The time counts from the entry's own turn, not from the start of the run: begun at 10000 ms
    // with a search time of 5000 ms, it ends at 15000 ms.
    e->searchEndsMs = clock.elapsed() + searchMs;
    qCDebug(lcFleet, "looking for %s", qPrintable(CDiagnosticLog::oneLine(e->antId)));
    Q_EMIT q->statusChanged(indexOf(e));
    // A search that runs already and listens nowhere will not hear this one either; one that
    // starts tells anew.
    if (mode == CUpgradeSession::ModeRecovery && !bootLoaderSearchError.isEmpty() && finder
        && finder->isRunning() && !listensForBootLoaders()) {
        e->details = bootLoaderSearchError;
        end(e, F::OutcomeNoBootLoaderSearch);
        return;
    }
    // The finder reports a device once, so one that answered while this entry waited is picked up
    // here. Without this the entry would search until its time ran out.
    const auto known = heard.constFind(e->antId);
    if (known != heard.cend()) {
        take(e, *known);
        return;
    }
    updateSearch();
}

// The device answered: its entry goes on with a copy of its own.
void CFleetUpgradePrivate::take(Entry *e, const CNeroviaDev &found)
{
    // No longer looked for: it is read and checked next.
    e->status = F::StatusReading;
    // Copied before anything else, because found may refer into heard, which the signal or the
    // search update below can clear.
    e->device = std::make_unique<CNeroviaDev>(found);
    // Empty credentials leave those the device came with.
    if (!user.isEmpty())
        e->device->setUserId(user);
    if (!password.isEmpty())
        e->device->setPassword(password);
    const int index = indexOf(e);
    qCDebug(lcFleet, "found %s (%s)", qPrintable(CDiagnosticLog::oneLine(e->antId)),
        e->device->isOperational() ? "operational" : "bootloader");
    Q_EMIT q->found(index);
    // A receiver of found() may have aborted the run.
    if (e->status == F::StatusEnded)
        return;
    const bool operational = e->device->isOperational();
    const bool wantsBootLoader = mode == CUpgradeSession::ModeRecovery;
    const bool takesEither = mode == CUpgradeSession::ModeUpgrade;
    // An upgrade takes a device in either state. For the rest the comparison catches the mismatch:
    // in a recovery an operational device gives true == true, in a backup a bootloader gives false
    // == false, and both end as OutcomeOtherMode.
    if (!takesEither && operational == wantsBootLoader) {
        end(e, F::OutcomeOtherMode);
        return;
    }
    // The search ends here when nothing else is looked for: its sockets are closed before the
    // device's own are opened.
    updateSearch();
    read(e);
}

// The backup needs access to the device: an operational device that has not granted it yet is
// asked for its information first, as the wizard does before its upgrade page.
void CFleetUpgradePrivate::read(Entry *e)
{
    CNeroviaDev *dev = e->device.get();
    // A bootloader has no information to log in for, and granted access needs no second request.
    if (!dev->isOperational() || dev->isAccessGranted()) {
        check(e);
        return;
    }
    e->status = F::StatusReading;
    Q_EMIT q->statusChanged(indexOf(e));
    QObject::disconnect(dev, nullptr, q, nullptr);
    QObject::connect(dev, &CNeroviaDev::actionFinished, q,
        [this, e](CNeroviaDev::Action action, const QString &, const QByteArray &) {
            // The device reports other actions through the same signal, and an answer may come
            // after the entry has moved on; both are ignored.
            if (action != CNeroviaDev::ActionGetInfo || e->status != F::StatusReading)
                return;
            QObject::disconnect(e->device.get(), nullptr, q, nullptr);
            check(e);
        });
    QObject::connect(dev, &CNeroviaDev::actionFailed, q,
        [this, e](CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details) {
            if (action != CNeroviaDev::ActionGetInfo || e->status != F::StatusReading)
                return;
            e->error = error;
            e->details = details;
            if (error == CNeroviaDev::ErrorAuthentication) {
                // The handlers stay connected, so the answer to the request that retryAccess()
                // repeats arrives here again.
                e->waitingForPassword = true;
                Q_EMIT q->authenticationRequired(indexOf(e));
                return;
            }
            end(e, F::OutcomeNoAccess);
        });
    // A request that did not begin brings no answer, so the entry is ended here and does not wait
    // for one.
    if (!dev->getInfo()) {
        e->error = CNeroviaDev::ErrorGeneral;
        end(e, F::OutcomeNoAccess);
    }
}

void CFleetUpgradePrivate::check(Entry *e)
{
    CNeroviaDev *dev = e->device.get();
    // Taken before the session can change the software on the device.
    e->buildBefore = dev->build(false);
    e->refusal = CUpgradePreflight::RefusalNone;
    // Backup and restore transfer no image, so they skip this check, as does a run without an
    // image.
    if (image && (mode == CUpgradeSession::ModeUpgrade || mode == CUpgradeSession::ModeRecovery)) {
        e->preflight = CUpgradePreflight::check(*dev, *image, options);
        // A device in its bootloader runs no software to compare with: only its board counts.
        if (dev->isOperational())
            e->refusal = CUpgradePreflight::refusal(e->preflight, options);
        else if (!e->preflight.compatibility.compatible && !options.forceUpgrade
            && mode == CUpgradeSession::ModeRecovery)
            e->refusal = CUpgradePreflight::RefusalNotCompatible;
    }
    if (e->refusal != CUpgradePreflight::RefusalNone) {
        end(e, F::OutcomeRefused);
        return;
    }
    // Asked before the device leaves its software: a bootloader that nobody can answer waits
    // for a recovery. Only its own interface counts.
    if (checkPorts
        && (mode == CUpgradeSession::ModeUpgrade || mode == CUpgradeSession::ModeRecovery)) {
        e->portCheck = CDownloadPortCheck::forDevice(*dev);
        if (!e->portCheck.isUsable()) {
            // Missing rights are explained by what the user can do, a held port by who holds it.
            e->details = e->portCheck.verdict() == CDownloadPortCheck::NoPrivilege
                ? e->portCheck.remedy()
                : e->portCheck.problems().join(QLatin1String("; "));
            end(e, F::OutcomeNoPorts);
            return;
        }
    }
    Q_EMIT q->checked(indexOf(e));
    // A receiver of checked() can still stop the entry before its session exists.
    if (e->status != F::StatusEnded)
        startSession(e);
}

void CFleetUpgradePrivate::startSession(Entry *e)
{
    CNeroviaDev *dev = e->device.get();
    // Drops the handlers of the reading stage; those for the session's time are connected below.
    QObject::disconnect(dev, nullptr, q, nullptr);
    e->session = std::make_unique<CUpgradeSession>();
    CUpgradeSession *s = e->session.get();
    s->setDevice(dev);
    s->setImage(image);
    s->setBackupEnabled(backup);
    s->setBackupRoot(backupRoot);
    s->setCopyFolder(copyFolder);
    s->setFactoryCredentials(factoryUser, factoryPassword);
    s->setStepDelay(stepDelayMs);
    s->setSearchInterval(searchIntervalMs);
    if (mode == CUpgradeSession::ModeRecovery) {
        // The device's start-up wait is its DHCP allowance plus 110 s; only the allowance is
        // added to the time the image itself needs.
        const qint64 bytes = image ? image->size() : 0;
        // A wait set by the caller wins. Otherwise a start-up wait of 170000 ms, for example,
        // leaves an allowance of 60000 ms, to which the time for the image is added.
        dev->setStartupLimit(recoveryWaitMs > 0
                ? recoveryWaitMs
                : F::recoveryWaitMs(bytes, dev->startupWaitTime() - 110000));
    }
    connectSession(e);
    // Signals and status are in place before the session starts, since sessionFinished() ignores
    // an entry that is not running, and a session may report while it starts.
    e->status = F::StatusRunning;
    bool started = false;
    switch (mode) {
    case CUpgradeSession::ModeUpgrade:
        started = s->start();
        break;
    case CUpgradeSession::ModeBackup:
        started = s->startBackup();
        break;
    case CUpgradeSession::ModeRestore:
        started = s->startRestore(e->restore);
        break;
    case CUpgradeSession::ModeRecovery:
        started = s->startRecovery();
        break;
    }
    // Covers a session that declined to start, which ends the entry with its own outcome, apart
    // from a session that failed on its way.
    if (!started) {
        e->error = CNeroviaDev::ErrorGeneral;
        end(e, F::OutcomeNotStarted);
        return;
    }
    e->sessionStarted = true;
    Q_EMIT q->statusChanged(indexOf(e));
}

// Passes the session's signals on with the entry's index added. The index is looked up at the time
// of each signal.
void CFleetUpgradePrivate::connectSession(Entry *e)
{
    CUpgradeSession *s = e->session.get();
    QObject::connect(s, &CUpgradeSession::stepEntered, q,
        [this, e](int step) { Q_EMIT q->stepEntered(indexOf(e), step); });
    QObject::connect(s, &CUpgradeSession::stepDone, q,
        [this, e](int step) { Q_EMIT q->stepDone(indexOf(e), step); });
    QObject::connect(s, &CUpgradeSession::stepFailed, q,
        [this, e](int step) { Q_EMIT q->stepFailed(indexOf(e), step); });
    // A new total is followed by its value at once.
    QObject::connect(
        s, &CUpgradeSession::taskValueChanged, q, [this, e] { Q_EMIT q->taskChanged(indexOf(e)); });
    QObject::connect(s, &CUpgradeSession::authenticationRequired, q,
        [this, e] { Q_EMIT q->sessionAuthenticationRequired(indexOf(e)); });
    QObject::connect(s, &CUpgradeSession::temporaryAddressGiven, q,
        [this, e](const QString &port, const CIpAddress &address) {
            Q_EMIT q->temporaryAddressGiven(indexOf(e), port, address);
        });
    QObject::connect(s, &CUpgradeSession::finished, q,
        [this, e](CNeroviaDev::Error error, int step) { sessionFinished(e, error, step); });
    QObject::connect(e->device.get(), &CNeroviaDev::fileTransferProgress, q,
        [this, e](CNeroviaDev::State state, int done, int total) {
            // Progress in other states is not passed on, so receivers see the file transfer alone.
            if (state == CNeroviaDev::StateTransferring)
                Q_EMIT q->transferProgress(indexOf(e), done, total);
        });
}

void CFleetUpgradePrivate::sessionFinished(Entry *e, CNeroviaDev::Error error, int step)
{
    // An aborted entry is marked as ended before its session is stopped, so a late report cannot
    // overwrite its outcome.
    if (e->status != F::StatusRunning)
        return;
    const CUpgradeSession *s = e->session.get();
    e->error = error;
    // A step number accompanies success as well; it is kept only for a failure, so a session
    // failing in step 4 gives 4 and a good one 0.
    e->failedStep = error == CNeroviaDev::ErrorNone ? 0 : step;
    e->details = s->errorDetails();
    e->backup = s->diskBackup();
    e->address = e->device->bootLoaderAddress();
    // After an upgrade the device runs the image's build, which INFO may not have told yet.
    e->buildAfter = !s->installedBuild().isEmpty() ? s->installedBuild()
        : (mode == CUpgradeSession::ModeRecovery && error == CNeroviaDev::ErrorNone)
        ? e->device->build(false)
        : QString();
    end(e, error == CNeroviaDev::ErrorNone ? F::OutcomeDone : F::OutcomeFailed);
}

void CFleetUpgradePrivate::end(Entry *e, F::Outcome outcome)
{
    // The first outcome stands: several paths can try to end the same entry, and later calls do
    // nothing.
    if (e->status == F::StatusEnded)
        return;
    e->status = F::StatusEnded;
    e->outcome = outcome;
    e->waitingForPassword = false;
    qCDebug(lcFleet, "%s: %s", qPrintable(CDiagnosticLog::oneLine(e->antId)),
        QMetaEnum::fromType<F::Outcome>().valueToKey(outcome));
    if (e->device) {
        // Not inside the device's own signal, which may have brought the end.
        QObject::disconnect(e->device.get(), nullptr, q, nullptr);
        QTimer::singleShot(0, q, [this, e] {
            if (e->outcome != F::OutcomeCancelled)
                let(e);
        });
    }
    const int index = indexOf(e);
    // The status is final before the signals go out, so receivers can read the whole result. The
    // freed place is handed on after them.
    Q_EMIT q->statusChanged(index);
    Q_EMIT q->entryEnded(index);
    schedule();
}

// A device whose entry ended lets go of what it held: its action, its download and the sockets
// of its link. Its record stays for the results.
void CFleetUpgradePrivate::let(Entry *e)
{
    CNeroviaDev *dev = e->device.get();
    // Cut off first, so that the aborts below do not come back as failures of the entry.
    QObject::disconnect(dev, nullptr, q, nullptr);
    // The session is stopped before the device it works on, so it does not take the device's abort
    // for a step to react to.
    if (e->session && e->session->isRunning())
        e->session->abort();
    dev->abort();
    dev->setLink(nullptr);
}

void CFleetUpgradePrivate::maybeFinish()
{
    // While the open search lasts, the run goes on even if each entry so far has ended. A run with
    // no entries and no open search finishes on its first turn.
    if (!running || (allFound && !allSearchOver))
        return;
    for (const auto &e : entries) {
        if (e->status != F::StatusEnded)
            return;
    }
    // Cleared before finished() is emitted: it makes updateSearch() stop the finder, and it lets a
    // receiver start the next run at once.
    running = false;
    searchTimer.stop();
    updateSearch();
    qCDebug(lcFleet, "%d devices: %d done, %d failed before or in their session",
        int(entries.size()), q->countOf(F::OutcomeDone),
        int(entries.size()) - q->countOf(F::OutcomeDone));
    Q_EMIT q->finished();
}

bool CFleetUpgradePrivate::searching() const
{
    if (!running)
        return false;
    // The open search counts even when no single entry is looking.
    if (allFound && !allSearchOver)
        return true;
    for (const auto &e : entries) {
        if (e->status == F::StatusSearching)
            return true;
    }
    return false;
}

// The finder runs while anything is looked for, and only then: it holds the search sockets.
void CFleetUpgradePrivate::updateSearch()
{
    if (!searching()) {
        searchTimer.stop();
        if (finder && finder->isRunning()) {
            finder->stop();
            // What was heard is only as good as the running search that keeps it up to date. Once
            // the finder stops, dead devices would no longer be removed.
            heard.clear();
        }
        return;
    }
    // Made at the first search and kept for later ones, so the signals are connected once.
    if (!finder) {
        finder = std::make_unique<CNeroviaDevFinder>();
        finder->setSearchMdap10(true);
        finder->setSearchBootLoader(true);
        QObject::connect(finder.get(), &CNeroviaDevFinder::deviceFound, q,
            [this](const CNeroviaDev &device) { onDeviceFound(device); });
        QObject::connect(finder.get(), &CNeroviaDevFinder::deviceDied, q,
            [this](const CNeroviaDev &device) { heard.remove(device.antId()); });
        QObject::connect(finder.get(), &CNeroviaDevFinder::warning, q,
            [this](CNeroviaDevFinder::Warning, const QString &details) {
                onBootLoaderSearchFailed(details);
            });
        finder->setGiveTemporaryAddresses(giveAddresses);
        QObject::connect(finder.get(), &CNeroviaDevFinder::temporaryAddressGiven, q,
            [this](const QString &port, const CIpAddress &address) {
                // The finder gives addresses to ports before any device is known, hence -1 in
                // place of an entry's index.
                Q_EMIT q->temporaryAddressGiven(-1, port, address);
            });
        QObject::connect(finder.get(), &CNeroviaDevFinder::temporaryAddressRefused, q,
            [this](const QString &port, const QString &reason) { notePort(port, reason); });
        QObject::connect(finder.get(), &CNeroviaDevFinder::portsWithoutAddressChanged, q, [this] {
            for (const CIpInterface &port : finder->portsWithoutAddress())
                notePort(port.adapterName(), QString());
        });
    }
    if (!finder->isRunning())
        finder->start(FinderIntervalMs);
    // Armed again on each update, since an entry may have joined or left with the nearest
    // deadline.
    armSearchTimer();
}

void CFleetUpgradePrivate::notePort(const QString &port, const QString &reason)
{
    for (auto &known : portsWithoutAddress) {
        if (known.first == port) {
            // One record for each port. An empty reason does not erase a known one: "eth1" noted
            // without a reason, then with one, then without, keeps the reason.
            if (!reason.isEmpty())
                known.second = reason;
            return;
        }
    }
    portsWithoutAddress.append({port, reason});
}

void CFleetUpgradePrivate::onDeviceFound(const CNeroviaDev &device)
{
    if (!running)
        return;
    const QString antId = device.antId();
    // Remembered even when no entry is looking for it now, because begin() asks here when an
    // entry's turn comes.
    heard.insert(antId, device);
    Entry *e = findById(antId);
    if (e) {
        if (e->status == F::StatusSearching)
            take(e, device);
        return;
    }
    // Devices nobody listed are taken in only while the open search lasts.
    if (!allFound || allSearchOver)
        return;
    auto added = std::make_unique<Entry>();
    added->antId = antId;
    added->wasFound = true;
    e = added.get();
    entries.push_back(std::move(added));
    const int index = indexOf(e);
    Q_EMIT q->entryAdded(index);
    // A device in its bootloader is left to a recovery: its configuration and build are not
    // known.
    if (!device.isOperational() && mode != CUpgradeSession::ModeRecovery) {
        // The copy lets the caller show what was found, although nothing is done with it.
        e->device = std::make_unique<CNeroviaDev>(device);
        end(e, F::OutcomeOtherMode);
        return;
    }
    // The new entry waits for its turn like the others, so the parallel limit holds; begin() then
    // finds the device in heard.
    schedule();
}

void CFleetUpgradePrivate::onBootLoaderSearchFailed(const QString &details)
{
    qCWarning(lcFleet, "cannot listen for bootloaders everywhere: %s", qPrintable(details));
    // Only a recovery needs to hear bootloaders: the others find their devices by MDAP. A port
    // held on one interface (a DHCP server for virtual machines) leaves the others: the search
    // goes on while it listens anywhere.
    if (mode != CUpgradeSession::ModeRecovery)
        return;
    const QStringList unheard = unheardInterfaces();
    // The list of interfaces with their holders says more than the finder's own text, which serves
    // when no interface can be named.
    bootLoaderSearchError = unheard.isEmpty() ? details : unheard.join(QLatin1String("; "));
    if (listensForBootLoaders())
        return;
    for (const auto &e : entries) {
        if (e->status == F::StatusSearching) {
            e->details = details;
            end(e.get(), F::OutcomeNoBootLoaderSearch);
        }
    }
    if (allFound)
        allSearchOver = true;
}

namespace {

// The interfaces a bootloader on the network can ask on.
bool isNetworkInterface(const CIpInterface &intf)
{
    return intf.type() != CIpInterface::TypeLoopback && intf.addressCount() > 0
        && intf.address(0).ip4Addr() != 0 && (intf.address(0).ip4Addr() >> 24) != 127
        && !CBootLoaderUsbRelay::isRelayedInterface(intf);
}

} // namespace

bool CFleetUpgradePrivate::listensForBootLoaders()
{
    const CIpHostConfig config = CIpMonitor::hostConfig();
    for (const CIpInterface &intf : config.interfaces()) {
        // One interface that listens is enough for the search to make sense.
        if (isNetworkInterface(intf) && CBootLoaderService::holdsBootpPort(intf))
            return true;
    }
    return false;
}

// Where the search does not listen, and who holds the port there.
QStringList CFleetUpgradePrivate::unheardInterfaces()
{
    QStringList out;
    const CIpHostConfig config = CIpMonitor::hostConfig();
    for (const CIpInterface &intf : config.interfaces()) {
        if (!isNetworkInterface(intf) || CBootLoaderService::holdsBootpPort(intf))
            continue;
        // Tries the ports again to learn the state and its cause, which the finder's warning does
        // not give by interface.
        CBootLoaderClient::InterfacePorts ports = CBootLoaderClient().checkPortsOn(intf);
        // Only the BOOTP port counts for hearing them.
        ports.tftp = CBootLoaderClient::PortFree;
        out += CDownloadPortCheck::problems(ports, false);
    }
    return out;
}

void CFleetUpgradePrivate::armSearchTimer()
{
    // -1 stands for no deadline at all.
    qint64 next = -1;
    if (allFound && !allSearchOver)
        next = allSearchEndsMs;
    for (const auto &e : entries) {
        if (e->status == F::StatusSearching && (next < 0 || e->searchEndsMs < next))
            next = e->searchEndsMs;
    }
    if (next < 0) {
        searchTimer.stop();
        return;
    }
    // With deadlines at 5000 and 8000 ms and the clock at 3000, the timer gets 2000. A deadline
    // already past gives 0 and fires at once.
    searchTimer.start(int(qMax<qint64>(0, next - clock.elapsed())));
}

void CFleetUpgradePrivate::onSearchTimer()
{
    // Read once, so that all entries are measured against the same moment.
    const qint64 now = clock.elapsed();
    if (allFound && !allSearchOver && now >= allSearchEndsMs)
        allSearchOver = true;
    // Counted by index because end() emits signals, and a receiver may add entries while the loop
    // runs.
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry *e = entries.at(i).get();
        if (e->status == F::StatusSearching && now >= e->searchEndsMs) {
            // Perhaps it asked where another program holds the BOOTP port.
            if (mode == CUpgradeSession::ModeRecovery)
                e->details = bootLoaderSearchError;
            end(e, F::OutcomeNotFound);
        }
    }
    // Arms the timer for the next deadline, or stops the finder if none is left.
    updateSearch();
    // Needed even if no entry ended: when only the open search ran out, this turn is what lets the
    // run finish.
    schedule();
}

CFleetUpgrade::CFleetUpgrade(QObject *parent)
    : CObject(parent)
    , d(new CFleetUpgradePrivate(this))
{
    d->searchTimer.setSingleShot(true);
    // A coarse timer may fire somewhat early, and the deadline would then not have passed when it
    // is compared with the clock.
    d->searchTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->searchTimer, &QTimer::timeout, this, [this] { d->onSearchTimer(); });
}

CFleetUpgrade::~CFleetUpgrade()
{
    // Sessions and devices are released while the private data they report to still exists.
    abort();
}

void CFleetUpgrade::setMode(Mode mode)
{
    d->mode = mode;
}

CFleetUpgrade::Mode CFleetUpgrade::mode() const
{
    return d->mode;
}

void CFleetUpgrade::setParallel(int devices)
{
    // At least one place, since with none no entry would begin and the run could not end.
    d->parallel = qMax(1, devices);
    // A higher limit takes effect during a run. A lower one leaves the entries at work alone and
    // only holds back new ones.
    d->schedule();
}

int CFleetUpgrade::parallel() const
{
    return d->parallel;
}

void CFleetUpgrade::setImage(CBootLoaderImage *image)
{
    // Only the pointer is kept: the image belongs to the caller and must outlive the run.
    d->image = image;
}

CBootLoaderImage *CFleetUpgrade::image() const
{
    return d->image;
}

void CFleetUpgrade::setPreflightOptions(const CUpgradePreflight::Options &options)
{
    d->options = options;
}

CUpgradePreflight::Options CFleetUpgrade::preflightOptions() const
{
    return d->options;
}

void CFleetUpgrade::setCredentials(const QString &user, const QString &password)
{
    // Applied to devices the search finds. Those given to addDevice() keep their own.
    d->user = user;
    d->password = password;
}

void CFleetUpgrade::setGiveTemporaryAddresses(bool on)
{
    d->giveAddresses = on;
    // The finder is made only when a search begins, so the value is kept for then and passed on if
    // it exists already.
    if (d->finder)
        d->finder->setGiveTemporaryAddresses(on);
}

QList<QPair<QString, QString>> CFleetUpgrade::portsWithoutAddress() const
{
    return d->portsWithoutAddress;
}

void CFleetUpgrade::setCheckPorts(bool on)
{
    d->checkPorts = on;
}

void CFleetUpgrade::setSearchTime(int ms)
{
    // Read when each entry begins to search, so a change in a run counts for later entries; the
    // open search takes it at start().
    d->searchMs = qMax(0, ms);
}

int CFleetUpgrade::searchTime() const
{
    return d->searchMs;
}

void CFleetUpgrade::setBackupEnabled(bool enabled)
{
    d->backup = enabled;
}

void CFleetUpgrade::setBackupRoot(const QString &root)
{
    d->backupRoot = root;
}

void CFleetUpgrade::setCopyFolder(const QString &folder)
{
    d->copyFolder = folder;
}

void CFleetUpgrade::setFactoryCredentials(const QString &user, const QString &password)
{
    d->factoryUser = user;
    d->factoryPassword = password;
}

void CFleetUpgrade::setStepDelay(int ms)
{
    d->stepDelayMs = qMax(0, ms);
}

int CFleetUpgrade::stepDelay() const
{
    return d->stepDelayMs;
}

void CFleetUpgrade::setSearchInterval(int ms)
{
    d->searchIntervalMs = qMax(0, ms);
}

int CFleetUpgrade::searchInterval() const
{
    return d->searchIntervalMs;
}

void CFleetUpgrade::setRecoveryWait(int ms)
{
    d->recoveryWaitMs = qMax(0, ms);
}

int CFleetUpgrade::recoveryWaitMs(qint64 imageBytes, int extraWaitMs)
{
    // As the device's upgrade action reckons.
    const qint64 wait = qMax(0, extraWaitMs) + CNeroviaDev::flashTimeMs(imageBytes)
        + CNeroviaDev::StartupAfterFlashMs;
    return int(qMin<qint64>(wait, 3600 * 1000));
}

int CFleetUpgrade::addDevice(const CNeroviaDev &device)
{
    auto e = std::make_unique<Entry>();
    e->antId = device.antId();
    e->device = std::make_unique<CNeroviaDev>(device);
    e->known = true;
    d->entries.push_back(std::move(e));
    d->schedule();
    // The turn is only posted, not run, so the last index is still that of the entry just added.
    return int(d->entries.size()) - 1;
}

int CFleetUpgrade::addId(const QString &antId)
{
    auto e = std::make_unique<Entry>();
    e->antId = antId;
    d->entries.push_back(std::move(e));
    d->schedule();
    return int(d->entries.size()) - 1;
}

void CFleetUpgrade::setRestoreBackup(int index, const CConfigBackup &backup)
{
    // The backup is read when the session starts, so it has to be set before the entry's turn.
    if (Entry *e = d->entry(index))
        e->restore = backup;
}

void CFleetUpgrade::addAllFound()
{
    // Only notes the wish; the search opens with start(). The flag stays set for later runs.
    d->allFound = true;
}

bool CFleetUpgrade::start()
{
    if (d->running)
        return false;
    // Entries of an earlier run keep their results and are not done again; only those still
    // waiting get a turn.
    d->running = true;
    d->clock.start();
    d->allSearchOver = false;
    // The clock has just started at 0, so the duration is also the deadline.
    d->allSearchEndsMs = d->searchMs;
    d->bootLoaderSearchError.clear();
    d->portsWithoutAddress.clear();
    d->scheduled = false;
    // Work begins from the event loop, so no signal comes before start() has returned.
    d->schedule();
    return true;
}

void CFleetUpgrade::abort()
{
    const bool wasRunning = d->running;
    // Cleared first, so that nothing the aborts below set off can begin another entry.
    d->running = false;
    d->searchTimer.stop();
    for (const auto &e : d->entries) {
        if (e->status == StatusEnded)
            continue;
        // Marked as ended before let() stops the session, whose last report is then ignored.
        // Entries that ended earlier keep their outcome.
        e->status = StatusEnded;
        e->outcome = OutcomeCancelled;
        // Saved before the session is stopped: a backup already on disk and the step it was in
        // remain in the results.
        if (e->session && e->session->isRunning()) {
            e->backup = e->session->diskBackup();
            e->failedStep = e->session->currentStep();
        }
        if (e->device)
            d->let(e.get());
    }
    if (d->finder)
        d->finder->stop();
    d->heard.clear();
    // An aborted run emits neither entryEnded() nor finished(); the caller reads the outcomes
    // after the call.
    if (wasRunning)
        qCDebug(lcFleet, "run aborted");
}

bool CFleetUpgrade::isRunning() const
{
    return d->running;
}

int CFleetUpgrade::count() const
{
    return int(d->entries.size());
}

QString CFleetUpgrade::antId(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->antId : QString();
}

CNeroviaDev *CFleetUpgrade::device(int index) const
{
    const Entry *e = d->entry(index);
    // Null while the device has not been found. The object belongs to the entry and stays after
    // its end, for the results.
    return e ? e->device.get() : nullptr;
}

const CUpgradeSession *CFleetUpgrade::session(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->session.get() : nullptr;
}

CFleetUpgrade::Status CFleetUpgrade::status(int index) const
{
    const Entry *e = d->entry(index);
    // An unknown index reads as ended, so a caller that waits for an entry does not wait for one
    // that does not exist.
    return e ? e->status : StatusEnded;
}

CFleetUpgrade::Outcome CFleetUpgrade::outcome(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->outcome : OutcomeNone;
}

bool CFleetUpgrade::wasFound(int index) const
{
    const Entry *e = d->entry(index);
    return e && e->wasFound;
}

CNeroviaDev::Error CFleetUpgrade::error(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->error : CNeroviaDev::ErrorNone;
}

int CFleetUpgrade::failedStep(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->failedStep : 0;
}

QString CFleetUpgrade::details(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->details : QString();
}

CUpgradePreflight::Result CFleetUpgrade::preflight(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->preflight : CUpgradePreflight::Result();
}

CUpgradePreflight::Refusal CFleetUpgrade::refusal(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->refusal : CUpgradePreflight::RefusalNone;
}

QString CFleetUpgrade::buildBefore(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->buildBefore : QString();
}

QString CFleetUpgrade::buildAfter(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->buildAfter : QString();
}

CConfigBackup CFleetUpgrade::backup(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->backup : CConfigBackup();
}

CIpAddress CFleetUpgrade::address(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->address : CIpAddress();
}

CDownloadPortCheck CFleetUpgrade::portCheck(int index) const
{
    const Entry *e = d->entry(index);
    return e ? e->portCheck : CDownloadPortCheck();
}

void CFleetUpgrade::retryAccess(int index)
{
    Entry *e = d->entry(index);
    if (!e || !e->waitingForPassword || e->status != StatusReading)
        return;
    // Cleared before the request, so a second call while it is under way does nothing. New
    // credentials go to device(index) before this call.
    e->waitingForPassword = false;
    if (!e->device->getInfo()) {
        e->error = CNeroviaDev::ErrorGeneral;
        d->end(e, OutcomeNoAccess);
    }
}

void CFleetUpgrade::giveUpAccess(int index)
{
    Entry *e = d->entry(index);
    if (!e || !e->waitingForPassword || e->status != StatusReading)
        return;
    // The authentication error noted by the failed request stays as the entry's error.
    d->end(e, OutcomeNoAccess);
}

void CFleetUpgrade::retryStep(int index)
{
    Entry *e = d->entry(index);
    // A late answer to a password question reaches the session only while it runs; otherwise it is
    // dropped.
    if (e && e->session && e->status == StatusRunning)
        e->session->retryStep();
}

void CFleetUpgrade::failAuthentication(int index)
{
    Entry *e = d->entry(index);
    if (e && e->session && e->status == StatusRunning)
        e->session->failAuthentication();
}

int CFleetUpgrade::countOf(Outcome outcome) const
{
    int n = 0;
    // Counts over all entries, those of earlier runs included.
    for (const auto &e : d->entries)
        n += e->outcome == outcome ? 1 : 0;
    return n;
}

int CFleetUpgrade::sessionsStarted() const
{
    int n = 0;
    // Counts sessions that did start, whatever their outcome; entries stopped in search, reading
    // or checks are not among them.
    for (const auto &e : d->entries)
        n += e->sessionStarted ? 1 : 0;
    return n;
}
