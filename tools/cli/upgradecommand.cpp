/*
 * Carries the upgrade, backup and restore commands in one class, with m_mode choosing the
 * arguments, options and texts. parse() has to succeed before start() runs: it fills the members
 * and opens the image or loads the backup, and start() hands all of that to the fleet and then
 * calls runFleet(). From there the entry... methods follow each device by its index, printing
 * messages and, where devices go turn by turn, moving the progress bars. entryEnded() turns the
 * outcome into an exit code, a message and a short result, with reportSession() and
 * reportRefusal() handling the cases that need more words.
 */
#include "upgradecommand.h"

#include "clioutput.h"
#include "cliusage.h"
#include "configbackup.h"
#include "devicecommand.h"
#include "fleetupgrade.h"
#include "passwordsource.h"
#include "progressprinter.h"
#include "startupprogress.h"
#include "upgradepreflight.h"
#include "upgradesession.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>

CUpgradeCommand::CUpgradeCommand(CCliOutput *output, Mode mode, QObject *parent)
    : CFleetCommand(output, parent)
    , m_mode(mode)
{ }

// This name is also the key that summary() looks its text up with, so both must change together.
QString CUpgradeCommand::name() const
{
    // There is no default label, so a compiler can warn when a new mode is missing here;
    // ModeUpgrade leaves the switch and takes the return below it.
    switch (m_mode) {
    case ModeBackup:
        return QStringLiteral("backup");
    case ModeRestore:
        return QStringLiteral("restore");
    case ModeUpgrade:
        break;
    }
    return QStringLiteral("upgrade");
}

QString CUpgradeCommand::arguments() const
{
    // parse() enforces these two shapes: backup and restore take exactly one device and at most
    // one folder, while an upgrade takes its image as the last argument.
    return m_mode == ModeUpgrade ? QStringLiteral("ID... IMAGE") : QStringLiteral("ID [DIR]");
}

CUpgradeCommand::~CUpgradeCommand() = default;

QString CUpgradeCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CUpgradeCommand::details() const
{
    if (m_mode == ModeBackup)
        return tr("Reads the configuration files that an upgrade saves and writes them, with a "
                  "manifest, into a new folder DIR/ID/TIME/ (DIR defaults to %1). Prints the "
                  "folder.")
            .arg(CConfigBackup::defaultRoot());
    if (m_mode == ModeRestore)
        return tr("Uploads the files of the backup folder DIR (default: the newest backup of "
                  "ID below %1 that an upgrade left unrestored), loads the configuration and "
                  "marks the backup restored.")
            .arg(CConfigBackup::defaultRoot());
    // The arg() belongs to the first text alone, since it binds before the +; the text about
    // --parallel has no placeholder to fill.
    return tr("Does what the wizard does, device after device: finds each device, saves its "
              "configuration files below %1, sends it into its bootloader, serves IMAGE, "
              "waits for the new software and puts the configuration and the languages back. "
              "A configuration that could not go back stays there for \"nerovia-cli restore\". "
              "Needs ports 67 and 69 and ICMP probes, as recover does.")
               .arg(CConfigBackup::defaultRoot())
        + QStringLiteral("\n\n")
        + tr("With --parallel N up to N devices are upgraded at once, each with its own backup; "
             "one that fails ends alone. With --all every operational device that answers within "
             "the search time is upgraded whose board IMAGE fits (and that does not run its "
             "version or a newer one, unless --force). Several devices end with a summary: "
             "device, build before and after, result, backup folder; the exit code is then 0 "
             "when all succeeded, 4 when some failed and 5 when none could start.");
}

QList<CCliCommand::ExitCode> CUpgradeCommand::exitCodes() const
{
    // ExitHost is listed for an upgrade only: that mode serves an image from this host, and
    // entryEnded() gives this code when the ports for it cannot be used.
    if (m_mode == ModeUpgrade)
        return {ExitSuccess, ExitUsage, ExitNotFound, ExitAuthentication, ExitTransfer, ExitHost,
            ExitInterrupted};
    return {
        ExitSuccess, ExitUsage, ExitNotFound, ExitAuthentication, ExitTransfer, ExitInterrupted};
}

void CUpgradeCommand::addOptions(QCommandLineParser *parser)
{
    // These options exist in upgrade mode only. parse() must not ask for them in the other modes,
    // because QCommandLineParser warns about an option that was never added.
    if (m_mode == ModeUpgrade) {
        addFleetOptions(parser, true);
        parser->addOption(QCommandLineOption(QStringLiteral("no-backup"),
            tr("Read no configuration from the device and restore none.")));
        parser->addOption(QCommandLineOption(QStringLiteral("force"),
            tr("Upgrade even when the image is not meant for the device's board, or is the "
               "version the device runs already or an older one.")));
    }
    parser->addOption(QCommandLineOption(QStringLiteral("user"),
        tr("User name for the devices (default: none)."), QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(QStringLiteral("password-file"),
        tr("Read the device password from the first line of FILE (\"-\": standard input). "
           "Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(QStringLiteral("timeout"),
        tr("Look for each device for at most SECONDS (default %1).").arg(DefaultSearchSeconds),
        QStringLiteral("SECONDS")));
}

bool CUpgradeCommand::parse(const QCommandLineParser *parser, QString *error)
{
    // A copy, because the upgrade branch takes the image off its end and keeps what remains as the
    // device list.
    QStringList arguments = parser->positionalArguments();
    if (m_mode != ModeUpgrade) {
        // at(2) is in range in the second text: a list that is refused here without being empty
        // has at least three entries. "ID DIR extra" is refused naming "extra".
        if (arguments.isEmpty() || arguments.size() > 2) {
            *error = arguments.isEmpty() ? tr("the device identifier ID is missing")
                                         : tr("unexpected argument \"%1\"").arg(arguments.at(2));
            return false;
        }
        // An empty m_folder means that no DIR was given. loadBackup() then looks for the newest
        // pending backup, and start() uses the default root.
        m_antIds = {arguments.at(0)};
        m_folder = arguments.size() > 1 ? QFileInfo(arguments.at(1)).absoluteFilePath() : QString();
    } else {
        // Comes before the count check, which depends on isAll().
        if (!parseFleet(parser, error))
            return false;
        // With --all the only argument is the image. Otherwise there must be two or more: "A B
        // IMAGE" gives the devices A and B, while "IMAGE" alone is refused.
        if (isAll() ? arguments.size() != 1 : arguments.size() < 2) {
            *error = isAll() ? tr("upgrade --all needs the IMAGE and no ID")
                             : tr("upgrade needs at least one ID and the IMAGE");
            return false;
        }
        // takeLast() also removes the image from the list, so it has to run before the rest is
        // stored as device identifiers.
        m_imageFile = QFileInfo(arguments.takeLast()).absoluteFilePath();
        m_antIds = arguments;
        // An identifier typed twice must not become two entries for one device. The first
        // occurrence keeps its place: "A B A IMAGE" upgrades A, then B.
        m_antIds.removeDuplicates();
        m_noBackup = parser->isSet(QStringLiteral("no-backup"));
        m_force = parser->isSet(QStringLiteral("force"));
    }
    m_user = parser->value(QStringLiteral("user"));
    m_passwordFile = parser->value(QStringLiteral("password-file"));
    // Without the option m_searchSeconds keeps the value it has. The upper limit of 3600 also
    // keeps the conversion to milliseconds in start() within an int: 3,600,000 at most.
    if (parser->isSet(QStringLiteral("timeout"))
        && !parseSeconds(parser->value(QStringLiteral("timeout")), 3600, &m_searchSeconds)) {
        *error = tr("--timeout wants a number of seconds from 1 to 3600");
        return false;
    }
    if (m_mode == ModeRestore)
        return loadBackup(error);
    if (m_mode == ModeBackup)
        return true;
    // Opening the image here lets a bad file fail with a parse error, before start() sets anything
    // up. It stays a member because start() gives the fleet its address, so it must remain in
    // place while the fleet runs.
    m_image.setFileName(m_imageFile);
    if (!m_image.open(QIODevice::ReadOnly)) {
        *error = tr("cannot use %1: %2").arg(m_imageFile, m_image.errorText());
        return false;
    }
    return true;
}

// Fills m_backup for a restore, either from the named folder or by searching below the default
// root. After a false return *error is set and m_backup must not be used: it may be invalid or
// belong to another device.
bool CUpgradeCommand::loadBackup(QString *error)
{
    const QString antId = m_antIds.first();
    if (m_folder.isEmpty()) {
        // Looks at pending backups only; one that was already restored has to be named as DIR. In
        // the error text both %1 become the identifier and %2 the root.
        m_backup = CConfigBackup::newestPending(CConfigBackup::defaultRoot(), antId);
        if (!m_backup.isValid()) {
            *error = tr("no unrestored backup of %1 below %2 (nerovia-cli backups %1 lists them; "
                        "name one as DIR)")
                         .arg(antId, CConfigBackup::defaultRoot());
            return false;
        }
        return true;
    }
    QString why;
    m_backup = CConfigBackup::load(m_folder, &why);
    if (!m_backup.isValid()) {
        *error = tr("cannot use the backup %1: %2").arg(m_folder, why);
        return false;
    }
    // Keeps one device's configuration from being loaded into another. The comparison is exact, so
    // the identifier must be typed as the backup holds it, upper and lower case included.
    if (m_backup.antId != antId) {
        *error = tr("the backup %1 belongs to %2, not to %3").arg(m_folder, m_backup.antId, antId);
        return false;
    }
    return true;
}

void CUpgradeCommand::setConsolePace(CFleetUpgrade *fleet)
{
    // The pauses between the steps let a page show each row done; a console has no page.
    fleet->setStepDelay(0);
    // Nobody watches a console wait: the restarted device is found within a quarter second
    // of its start instead of up to two seconds later.
    fleet->setSearchInterval(SearchIntervalMs);
}

// Settings come first, then the entries, then the backup for a restore, and runFleet() last. A
// password source that fails ends the command before the fleet is touched.
void CUpgradeCommand::start()
{
    QString error;
    QString warning;
    QString password;
    // Found stores the password, Failed ends the command with ExitUsage, and other results go on
    // without one. As the help says, the terminal is then asked if a device wants it.
    switch (CPasswordSource::fromFileOrEnvironment(m_passwordFile, &password, &error, &warning)) {
    case CPasswordSource::Found:
        // entryEnded() later checks hasGivenPassword() to decide whether a refused password
        // deserves the hint about a missing user name.
        setGivenPassword(password, true);
        break;
    case CPasswordSource::Failed:
        fail(ExitUsage, error);
        return;
    default:
        break;
    }
    if (!warning.isEmpty())
        output()->warning(warning);
    CFleetUpgrade *f = fleet();
    // The command and the session have separate mode enums, so the value is mapped by name and not
    // cast.
    f->setMode(m_mode == ModeBackup ? CUpgradeSession::ModeBackup
            : m_mode == ModeRestore ? CUpgradeSession::ModeRestore
                                    : CUpgradeSession::ModeUpgrade);
    if (m_mode == ModeUpgrade)
        f->setImage(&m_image);
    CUpgradePreflight::Options options;
    // Here --force and --no-backup reach the preflight, which decides whether a device is refused.
    // The backup itself is switched off separately by setBackupEnabled() below.
    options.forceUpgrade = m_force;
    options.noBackup = m_noBackup;
    f->setPreflightOptions(options);
    f->setCredentials(m_user, password);
    password.fill(QLatin1Char('\0'));
    f->setSearchTime(m_searchSeconds * 1000);
    // A device on a cable straight into a port without an address is found once the port has
    // a temporary one, which it keeps through the upgrade.
    f->setGiveTemporaryAddresses(true);
    f->setBackupEnabled(!m_noBackup);
    // DIR is a root for new backups only in backup mode. In restore mode m_folder names one
    // existing backup, which travels through setRestoreBackup(), so the default root stays set.
    f->setBackupRoot(
        m_mode == ModeBackup && !m_folder.isEmpty() ? m_folder : CConfigBackup::defaultRoot());
    setConsolePace(f);
    if (isAll()) {
        f->addAllFound();
    } else {
        for (const QString &antId : std::as_const(m_antIds))
            f->addId(antId);
    }
    // Index 0 is the only entry, since parse() accepts a single identifier for a restore. The call
    // has to follow addId(), which adds that entry.
    if (m_mode == ModeRestore)
        f->setRestoreBackup(0, m_backup);
    runFleet();
}

void CUpgradeCommand::entrySearching(int index)
{
    const QString antId = fleet()->antId(index);
    // progress() may be null here, hence the check; entryStep() and entryTask() rely on
    // isTurnByTurn() before they use it.
    if (progress())
        progress()->setId(antId);
    tell(index, QStringLiteral("searching"), tr("looking for %1 ...").arg(antId));
}

void CUpgradeCommand::entryFound(int index)
{
    const CNeroviaDev *device = fleet()->device(index);
    const QString antId = fleet()->antId(index);
    // A device sitting in its bootloader is announced as found too; the "operational" field tells
    // the two states apart for a reader of the JSON.
    tell(index, QStringLiteral("found"),
        tr("found %1 on %2").arg(antId, device->interface().adapterName()),
        {{QStringLiteral("operational"), device->isOperational()},
            {QStringLiteral("interface"), device->interface().adapterName()}});
}

bool CUpgradeCommand::isVersionToConfirm(CUpgradePreflight::Remark remark)
{
    return remark == CUpgradePreflight::RemarkAlreadyInstalled
        || remark == CUpgradePreflight::RemarkDowngrade;
}

void CUpgradeCommand::entryChecked(int index)
{
    const CNeroviaDev *device = fleet()->device(index);
    // A device in its bootloader is upgraded as it is: it runs nothing to compare with.
    if (m_mode != ModeUpgrade || !device->isOperational())
        return;
    const CUpgradePreflight::Result check = fleet()->preflight(index);
    // A board mismatch only warns at this point, because without --force it is a refusal and gets
    // its words in reportRefusal(). The other remarks are passed on as plain information.
    if (!check.compatibility.compatible)
        warn(tr("upgrading a %1 with an image for board %2")
                 .arg(device->boardName(), m_image.boardName()));
    else if (!check.compatibility.remarkText.isEmpty())
        tell(index, QStringLiteral("remark"),
            tr("%1: %2").arg(fleet()->antId(index), check.compatibility.remarkText),
            {{QStringLiteral("remark"), check.compatibility.remarkText}});
}

void CUpgradeCommand::entryStep(int index, int step)
{
    const QString antId = fleet()->antId(index);
    // The bar of the previous step is completed and its line ended before the next message is
    // printed; otherwise the text would run into the bar.
    if (isTurnByTurn()) {
        // A step after the start-up: the device answered again.
        startup()->finish();
        progress()->end();
    }
    tell(index, QStringLiteral("step"), tr("%1: %2").arg(antId, CUpgradeSession::stepName(step)),
        {{QStringLiteral("step"), CUpgradeSession::stepName(step)}});
    // When devices do not go turn by turn, the step messages are the whole progress, as one bar
    // cannot show several devices.
    if (!isTurnByTurn())
        return;
    // The long steps get a bar of their own; the start-up two, by the clock: the device
    // writes the image for its flash time, then starts it.
    const CNeroviaDev *device = fleet()->device(index);
    // The flash time is a part of the startup wait and not an addition to it. With 60000 of 180000
    // ms, for instance, the flashing phase takes the first 60 s and the starting phase the other
    // 120 s.
    if (step == CUpgradeSession::StepStartup)
        startup()->start(device->flashTime(), device->startupWaitTime());
    else if (step == CUpgradeSession::StepStartUpgrade || step == CUpgradeSession::StepTransfer)
        progress()->begin(CUpgradeSession::stepName(step));
}

// Moves the bar that entryStep() began. The two steps tested here must stay the same as the ones
// that call begin() there, or a bar would be updated that was never started.
void CUpgradeCommand::entryTask(int index)
{
    const CUpgradeSession *session = fleet()->session(index);
    if (!isTurnByTurn() || !session)
        return;
    const int step = session->currentStep();
    if (step != CUpgradeSession::StepStartUpgrade && step != CUpgradeSession::StepTransfer)
        return;
    // A total of 0, as long as the size is unknown, counts as 1, so that the percentage is not
    // computed with a division by zero.
    progress()->updatePercent(
        CProgressPrinter::percent(session->taskValue(), qMax(session->taskTotal(), 1)));
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CUpgradeCommand::entryEnded(int index)
{
    // Every outcome leads to one final report: directly, as a skip, or through reportSession() or
    // reportRefusal(). The switch has no default, so a new outcome needs its own case or the
    // device would end without a word.
    CFleetUpgrade *f = fleet();
    const QString antId = f->antId(index);
    // The message gets the identifier in front for the console; the result is the short wording
    // without it, as in "not found".
    const auto failed = [&](int exitCode, const QString &message, const QString &result) {
        report(index, exitCode, tr("%1: %2").arg(antId, message), result);
    };
    switch (f->outcome(index)) {
    case CFleetUpgrade::OutcomeDone:
    case CFleetUpgrade::OutcomeFailed:
        // Both outcomes come from a session that ran, which reportSession() reads for the step and
        // the error.
        reportSession(index);
        return;
    case CFleetUpgrade::OutcomeNotFound: {
        // Host ports without an address are a likely reason for not finding a device, so they are
        // added after a semicolon; an empty text adds nothing.
        const QString ports = CDeviceCommand::portsWithoutAddressText(f->portsWithoutAddress());
        failed(ExitNotFound,
            tr("device not found within %1 s (is it connected and running? see nerovia-cli "
               "list)")
                    .arg(m_searchSeconds)
                + (ports.isEmpty() ? QString() : QStringLiteral("; ") + ports),
            tr("not found"));
        return;
    }
    case CFleetUpgrade::OutcomeOtherMode:
        // A device that counts as skipped does not end as a failure here, unlike one that was
        // asked for by its identifier.
        if (isSkipped(index)) {
            skip(index, tr("runs its bootloader (nerovia-cli recover brings it back)"),
                tr("skipped: in its bootloader"));
            return;
        }
        // The words cover saving and restoring only, because an upgrade takes a named device in
        // its bootloader as it is.
        failed(ExitTransfer,
            tr("the device is in its bootloader; its configuration can be %1 once it runs "
               "its system software (nerovia-cli recover)")
                .arg(m_mode == ModeBackup ? tr("saved") : tr("restored")),
            tr("in its bootloader"));
        return;
    case CFleetUpgrade::OutcomeNoAccess: {
        const CNeroviaDev::Error error = f->error(index);
        // A general error without details would leave failureText() nothing specific to say, so
        // this case has its own wording and exit code.
        if (error == CNeroviaDev::ErrorGeneral && f->details(index).isEmpty()) {
            failed(ExitTransfer, tr("the device refused the request"), tr("refused the request"));
            return;
        }
        QString text = CDeviceCommand::failureText(error, f->details(index));
        // The hint appears only when a password was supplied, no --user was given and the device
        // refused the login: the missing name may then be the cause, not the password.
        if (error == CNeroviaDev::ErrorAuthentication && hasGivenPassword() && m_user.isEmpty())
            text += CDeviceCommand::missingUserHint();
        failed(CDeviceCommand::exitCodeFor(error), text,
            error == CNeroviaDev::ErrorAuthentication ? tr("password refused")
                                                      : tr("information not read"));
        return;
    }
    case CFleetUpgrade::OutcomeRefused:
        reportRefusal(index);
        return;
    case CFleetUpgrade::OutcomeNotStarted:
        failed(ExitTransfer, tr("the upgrade could not start"), tr("not started"));
        return;
    case CFleetUpgrade::OutcomeNoPorts:
        // The obstacle lies on this host and not in the device, hence ExitHost and a text made
        // from the port check of this entry.
        failed(ExitHost, CDeviceCommand::downloadPortsText(f->portCheck(index)),
            tr("bootloader cannot be answered"));
        return;
    case CFleetUpgrade::OutcomeNoBootLoaderSearch:
    case CFleetUpgrade::OutcomeCancelled:
    case CFleetUpgrade::OutcomeNone:
        failed(ExitTransfer, f->details(index), tr("failed"));
        return;
    }
}

void CUpgradeCommand::reportRefusal(int index)
{
    CFleetUpgrade *f = fleet();
    const QString antId = f->antId(index);
    const CNeroviaDev *device = f->device(index);
    QString message;
    QString result;
    // Each case sets a full message, with the way out of the refusal, and a short result. What
    // follows the switch decides whether they are reported as a skip or as an error.
    switch (f->refusal(index)) {
    case CUpgradePreflight::RefusalNotCompatible:
        message = tr("%1 is not compatible: the image is for board %2, the device is a %3 "
                     "(--force upgrades anyway)")
                      .arg(m_imageFile, m_image.boardName(), device->boardName());
        result = tr("image for another board");
        break;
    case CUpgradePreflight::RefusalSameVersion:
    case CUpgradePreflight::RefusalOlderVersion:
        // The wizard asks before it installs the version a device runs, or an older one.
        message = tr("%1 runs %2; %3 is %4 (--force upgrades anyway)")
                      .arg(antId, device->build(true), m_imageFile,
                          f->refusal(index) == CUpgradePreflight::RefusalOlderVersion
                              ? tr("an older version")
                              : tr("the same version"));
        // Same and older version share one case, so the refusal is asked again to pick the words:
        // "image older than X" or "runs X already".
        result = f->refusal(index) == CUpgradePreflight::RefusalOlderVersion
            ? tr("image older than %1").arg(device->build(false))
            : tr("runs %1 already").arg(device->build(false));
        break;
    case CUpgradePreflight::RefusalUsbBootLoader:
    case CUpgradePreflight::RefusalNone:
        message = tr("the device's bootloader %1 cannot take an upgrade over its USB link; "
                     "connect it by Ethernet (--force upgrades anyway)")
                      .arg(CUpgradePreflight::DeviceFacts::of(*device).bootLoaderVersion);
        result = tr("bootloader cannot take it over USB");
        break;
    }
    // A skipped device keeps the reason in its result, behind "skipped: ". Otherwise the refusal
    // ends with ExitUsage, as trying the same command again would be refused again.
    if (isSkipped(index)) {
        skip(index, message, tr("skipped: %1").arg(result));
        return;
    }
    report(index, ExitUsage, tr("%1: %2").arg(antId, message), result);
}

// Builds the message from the inside out: the cause, then where it happened, then hints on what to
// do next. It reads the session without a null check, so it may be called only for an entry that
// has one.
QString CUpgradeCommand::failedText(int index) const
{
    CFleetUpgrade *f = fleet();
    const CUpgradeSession *session = f->session(index);
    const CNeroviaDev *device = f->device(index);
    const int step = f->failedStep(index);
    // The build seen after the upgrade is preferred; while that is empty, the build the device
    // last told is used.
    const QString build
        = f->buildAfter(index).isEmpty() ? device->build(false) : f->buildAfter(index);
    // What failed where the catalogue's words would mislead: a bootloader that went silent
    // is no device that did not answer its discovery.
    QString message = CDeviceCommand::failureText(f->error(index), session->errorDetails());
    // A summary from the session replaces the general text, with the details in brackets: "S" and
    // "D" become "S (D)", and "S" stays alone when there are no details.
    if (!session->failureSummary().isEmpty())
        message = session->failureSummary()
            + (session->errorDetails().isEmpty()
                    ? QString()
                    : QStringLiteral(" (%1)").arg(session->errorDetails()));
    // Both conditions are needed to say that the new software is installed: the session got as far
    // as the restore, and the device is running its system software. Otherwise the failed step is
    // named.
    if (session->reachedRestore() && device->isOperational())
        message = tr("the new software %1 is installed, but the configuration is not back yet: %2")
                      .arg(build, message);
    else
        message = tr("step \"%1\" failed: %2").arg(CUpgradeSession::stepName(step), message);
    // Covers a device that fell back into its bootloader instead of starting the new image; the
    // added text deals with that state.
    if (step == CUpgradeSession::StepStartup && !device->isOperational())
        message += QLatin1Char(' ') + CDeviceCommand::backInBootLoaderText(*device);
    const CConfigBackup backup = f->backup(index);
    // Only a pending backup is mentioned, since its configuration is not back on the device. The
    // restore command is spelled out with the identifier.
    if (backup.isValid() && backup.state == CConfigBackup::StatePending)
        message += tr("; the configuration is kept in %1 (nerovia-cli restore %2)")
                       .arg(backup.folder(), f->antId(index));
    return message;
}

// The one place that turns a session's outcome into the console's message.
void CUpgradeCommand::reportSession(int index)
{
    CFleetUpgrade *f = fleet();
    const QString antId = f->antId(index);
    const CNeroviaDev *device = f->device(index);
    const CUpgradeSession *session = f->session(index);
    const CNeroviaDev::Error error = f->error(index);
    // Completes the start-up bar on success only: its last phase may reach 100% only when the
    // device has answered. startup() can be null, hence the check.
    if (error == CNeroviaDev::ErrorNone && startup())
        startup()->finish();
    const CConfigBackup backup = f->backup(index);
    // After an upgrade the device runs the image's build, which INFO may not have told yet.
    const QString build = m_mode == ModeUpgrade && !f->buildAfter(index).isEmpty()
        ? f->buildAfter(index)
        : device->build(false);
    // These fields go out with the success reports; the error branch below returns without passing
    // them on.
    QJsonObject fields {{QStringLiteral("build"), build},
        {QStringLiteral("backup"), backup.folder()}, {QStringLiteral("id"), antId}};
    if (error != CNeroviaDev::ErrorNone) {
        const int exitCode = CDeviceCommand::exitCodeFor(error);
        // The condition for "configuration not back" is the same as in failedText(). Change both
        // together, or the short result would contradict the message.
        report(index, exitCode, tr("%1: %2").arg(antId, failedText(index)),
            session->reachedRestore() && device->isOperational()
                ? tr("upgraded, configuration not back")
                : tr("failed in step \"%1\"").arg(CUpgradeSession::stepName(f->failedStep(index))));
        return;
    }
    if (m_mode != ModeUpgrade) {
        const QString text = m_mode == ModeBackup
            ? tr("%1: configuration saved in %2 (%3)")
                  .arg(antId, backup.folder(),
                      backup.isEmpty() ? tr("no files") : backup.fileNames())
            : tr("%1: configuration restored from %2").arg(antId, backup.folder());
        fields.insert(QStringLiteral("event"),
            m_mode == ModeBackup ? QStringLiteral("saved") : QStringLiteral("restored"));
        // fileNames() is one text joined with ", ", which is split again for JSON: "a, b" gives
        // two entries. Skipping empty parts makes a backup without files an empty array and not an
        // array with one empty name.
        fields.insert(QStringLiteral("files"),
            QJsonArray::fromStringList(
                backup.fileNames().split(QStringLiteral(", "), Qt::SkipEmptyParts)));
        report(
            index, ExitSuccess, text, m_mode == ModeBackup ? tr("saved") : tr("restored"), fields);
        return;
    }
    // Without a valid backup, as with --no-backup, nothing was put back, so the sentence must not
    // claim a restored configuration.
    const QString text = backup.isValid()
        ? tr("%1 upgraded to %2, configuration restored (backup in %3)")
              .arg(antId, build, backup.folder())
        : tr("%1 upgraded to %2").arg(antId, build);
    fields.insert(QStringLiteral("event"), QStringLiteral("upgraded"));
    report(index, ExitSuccess, text, tr("upgraded"), fields);
}
