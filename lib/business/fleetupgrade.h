#ifndef FLEETUPGRADE_H
#define FLEETUPGRADE_H

#include "configbackup.h"
#include "downloadportcheck.h"
#include "neroviadev.h"
#include "object.h"
#include "upgradepreflight.h"
#include "upgradesession.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class CBootLoaderImage;
class CFleetUpgradePrivate;

/// The upgrade of several devices from one host: up to parallel() of them at a time, each in
/// an upgrade session of its own (CUpgradeSession) with its own backup on disk, its own step,
/// error and result. The console and the wizard's upgrade page both run it; with a limit of one
/// the devices take their turns in the order they were given.
///
/// Each device (an entry) goes its own way: it is looked for on the network (by its identifier,
/// or as one of all that answer), asked for its information where it has not granted access
/// yet, checked against the image (CUpgradePreflight), and then its session runs. Whatever
/// happens to one device (it is not found, refuses the password or the image, dies, is
/// unplugged, its bootloader rejects the image) ends its entry alone; the others go on.
/// abort() ends all at once: every session with its device's download and servers, and the
/// search; every backup on disk stays as it is.
///
/// The devices are searched for with one finder for all of them, started while any entry
/// searches. Entries keep their order; the ones found by addAllFound() are appended as they
/// answer. start() begins; exactly one finished() follows once every entry has ended (and the
/// search for all devices is over), unless abort() comes first.
class CFleetUpgrade : public CObject
{
    Q_OBJECT

public:
    /// What the sessions do: CUpgradeSession::ModeUpgrade, ModeBackup, ModeRestore or
    /// ModeRecovery (devices in their bootloader).
    using Mode = CUpgradeSession::Mode;

    enum Status {
        StatusWaiting, ///< waits for a free place
        StatusSearching, ///< looked for on the network
        StatusReading, ///< asked for its information, or for its password
        StatusRunning, ///< its session runs
        StatusEnded ///< see outcome()
    };
    Q_ENUM(Status)

    enum Outcome {
        OutcomeNone, ///< not ended yet
        OutcomeDone, ///< its session succeeded
        OutcomeFailed, ///< its session failed: error(), failedStep()
        /// Nothing answered with its identifier within the search time; details() has why
        /// bootloaders could not be listened for on some interface, where that happened.
        OutcomeNotFound,
        /// It answered in the other mode than the run needs: in its bootloader for a backup or
        /// a restore, running its software for a recovery.
        OutcomeOtherMode,
        OutcomeNoAccess, ///< its information could not be read: error(), details()
        OutcomeRefused, ///< the pre-flight refused it: refusal()
        OutcomeNotStarted, ///< its session refused to start
        /// Bootloaders could not be listened for (the BOOTP port): details().
        OutcomeNoBootLoaderSearch,
        OutcomeCancelled, ///< abort() ended it
        /// The download ports cannot be had on its interface (setCheckPorts()): portCheck();
        /// the device was left as it is.
        OutcomeNoPorts
    };
    Q_ENUM(Outcome)

    static constexpr int DefaultSearchMs = 10000;

    explicit CFleetUpgrade(QObject *parent = nullptr);
    ~CFleetUpgrade() override;

    void setMode(Mode mode);
    Mode mode() const;
    /// How many devices are worked on at once (searched, read or upgraded); at least one.
    void setParallel(int devices);
    int parallel() const;
    /// Must stay open while the run lasts; one for every session.
    void setImage(CBootLoaderImage *image);
    CBootLoaderImage *image() const;
    /// What the pre-flight was asked for; forceUpgrade lets nothing refuse a device.
    void setPreflightOptions(const CUpgradePreflight::Options &options);
    CUpgradePreflight::Options preflightOptions() const;
    /// The credentials given to every device that is looked for (empty: none).
    void setCredentials(const QString &user, const QString &password);
    /// Ports without an IPv4 address get a temporary one while the devices are looked for
    /// (CNeroviaDevFinder::setGiveTemporaryAddresses()); a device found there keeps it.
    void setGiveTemporaryAddresses(bool on);
    /// The ports without an IPv4 address that the search saw, each with why it got no
    /// temporary address (empty where none was asked for).
    QList<QPair<QString, QString>> portsWithoutAddress() const;
    /// Before a device is sent into its bootloader (or its recovery starts), the download
    /// ports are checked on the interface it is reached on (CDownloadPortCheck), and only
    /// there: a device whose ports cannot be had ends with OutcomeNoPorts, untouched. On by
    /// default.
    void setCheckPorts(bool on);
    /// How long each device is looked for, and how long addAllFound() searches.
    void setSearchTime(int ms);
    int searchTime() const;
    /// What every session takes along (CUpgradeSession): backup, where it goes, expert copies,
    /// the factory credentials, its pauses and how often a restarting device is searched for.
    void setBackupEnabled(bool enabled);
    void setBackupRoot(const QString &root);
    void setCopyFolder(const QString &folder);
    void setFactoryCredentials(const QString &user, const QString &password);
    void setStepDelay(int ms);
    int stepDelay() const;
    void setSearchInterval(int ms);
    int searchInterval() const;
    /// A recovered device's wait for its new software (CNeroviaDev::setStartupLimit()); 0:
    /// recoveryWaitMs() of the image's size and the device's interface.
    void setRecoveryWait(int ms);
    /// How long a device may take to write an image of imageBytes and start it after its
    /// recovery, at most an hour; extraWaitMs is what its interface adds (DHCP).
    static int recoveryWaitMs(qint64 imageBytes, int extraWaitMs);

    /// A device known already (the wizard's choice): it is not looked for. Its information is
    /// read first unless it granted access. Returns its index.
    int addDevice(const CNeroviaDev &device);
    /// A device to look for by its identifier. Returns its index.
    int addId(const QString &antId);
    /// A restore puts this backup back on the entry's device.
    void setRestoreBackup(int index, const CConfigBackup &backup);
    /// Every operational device that answers within the search time joins the run (once);
    /// one in its bootloader is listed and left alone (OutcomeOtherMode).
    void addAllFound();

    bool start();
    /// Ends every entry that has not ended (OutcomeCancelled) and the search; no finished().
    void abort();
    bool isRunning() const;

    int count() const;
    QString antId(int index) const;
    /// The entry's device once it was found (the session's device), else null.
    CNeroviaDev *device(int index) const;
    /// Its session once it was started, else null.
    const CUpgradeSession *session(int index) const;
    Status status(int index) const;
    Outcome outcome(int index) const;
    /// Found by addAllFound(), not asked for by the caller.
    bool wasFound(int index) const;
    CNeroviaDev::Error error(int index) const;
    /// The step that failed (OutcomeFailed), else 0.
    int failedStep(int index) const;
    /// What the device or the session said beyond the error's text (often empty).
    QString details(int index) const;
    /// The pre-flight's verdict once the device was checked.
    CUpgradePreflight::Result preflight(int index) const;
    CUpgradePreflight::Refusal refusal(int index) const;
    /// The build the device ran when it was found; the build it runs after its upgrade.
    QString buildBefore(int index) const;
    QString buildAfter(int index) const;
    /// The backup of its session on disk; invalid without one.
    CConfigBackup backup(int index) const;
    /// The address its bootloader was given; invalid before.
    CIpAddress address(int index) const;
    /// What the port check found (OutcomeNoPorts).
    CDownloadPortCheck portCheck(int index) const;

    /// After authenticationRequired(index): the device's credentials were changed (device()):
    /// try again, or give up on it.
    void retryAccess(int index);
    void giveUpAccess(int index);
    /// After sessionAuthenticationRequired(index) (CUpgradeSession::authenticationRequired()).
    void retryStep(int index);
    void failAuthentication(int index);

    /// How many entries have ended with each outcome.
    int countOf(Outcome outcome) const;
    /// Entries whose session ran (started), whatever came of it.
    int sessionsStarted() const;

Q_SIGNALS:
    /// An entry joined (addAllFound()).
    void entryAdded(int index);
    /// Its status changed; the device was found, checked or ended.
    void statusChanged(int index);
    /// The device was found (device() is set).
    void found(int index);
    /// The pre-flight passed it with preflight(index); its session starts next.
    void checked(int index);
    /// The device refused its credentials while its information was read: give it others and
    /// retryAccess(), or giveUpAccess().
    void authenticationRequired(int index);
    /// Its session's CUpgradeSession::authenticationRequired().
    void sessionAuthenticationRequired(int index);
    void stepEntered(int index, int step);
    void stepDone(int index, int step);
    void stepFailed(int index, int step);
    /// The task bar of its session moved (CUpgradeSession::taskValue(), taskTotal()).
    void taskChanged(int index);
    /// A port without an IPv4 address got a temporary one: for the search (index -1) or by
    /// the entry's session.
    void temporaryAddressGiven(int index, const QString &port, const CIpAddress &address);
    /// Bytes of its image sent to its bootloader.
    void transferProgress(int index, qint64 done, qint64 total);
    void entryEnded(int index);
    void finished();

private:
    Q_DISABLE_COPY(CFleetUpgrade)
    friend class CFleetUpgradePrivate;
    std::unique_ptr<CFleetUpgradePrivate> const d;
};

#endif // FLEETUPGRADE_H
