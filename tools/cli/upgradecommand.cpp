#include "upgradecommand.h"

#include "bootloaderclient.h"
#include "clioutput.h"
#include "cliusage.h"
#include "configbackup.h"
#include "devicecommand.h"
#include "devicelookup.h"
#include "devwizard.h"
#include "passwordsource.h"
#include "progressprinter.h"
#include "sockethelper.h"
#include "startupprogress.h"
#include "upgradepreflight.h"
#include "upgradesession.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>

CUpgradeCommand::CUpgradeCommand(CCliOutput *output, Mode mode, QObject *parent)
    : CCliCommand(output, parent)
    , m_mode(mode)
{ }

QString CUpgradeCommand::name() const
{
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
    return m_mode == ModeUpgrade ? QStringLiteral("ID... IMAGE") : QStringLiteral("ID [DIR]");
}

CUpgradeCommand::~CUpgradeCommand()
{
    if (m_session)
        m_session->abort();
    if (m_device) {
        m_device->disconnect(this);
        m_device->abort();
    }
}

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
    return tr("Does what the wizard does, device after device: finds each device, saves its "
              "configuration files below %1, sends it into its bootloader, serves IMAGE, "
              "waits for the new software and puts the configuration and the languages back. "
              "A configuration that could not go back stays there for \"nerovia-cli restore\". "
              "Needs ports 67 and 69 and ICMP probes, as recover does.")
        .arg(CConfigBackup::defaultRoot());
}

QList<CCliCommand::ExitCode> CUpgradeCommand::exitCodes() const
{
    if (m_mode == ModeUpgrade)
        return {ExitSuccess, ExitUsage, ExitNotFound, ExitAuthentication, ExitTransfer, ExitHost,
            ExitInterrupted};
    return {
        ExitSuccess, ExitUsage, ExitNotFound, ExitAuthentication, ExitTransfer, ExitInterrupted};
}

void CUpgradeCommand::addOptions(QCommandLineParser *parser)
{
    if (m_mode == ModeUpgrade) {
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
    QStringList arguments = parser->positionalArguments();
    if (m_mode != ModeUpgrade) {
        if (arguments.isEmpty() || arguments.size() > 2) {
            *error = arguments.isEmpty() ? tr("the device identifier ID is missing")
                                         : tr("unexpected argument \"%1\"").arg(arguments.at(2));
            return false;
        }
        m_antIds = {arguments.at(0)};
        m_folder = arguments.size() > 1 ? QFileInfo(arguments.at(1)).absoluteFilePath() : QString();
    } else if (arguments.size() < 2) {
        *error = tr("upgrade needs at least one ID and the IMAGE");
        return false;
    } else {
        m_imageFile = QFileInfo(arguments.takeLast()).absoluteFilePath();
        m_antIds = arguments;
        m_noBackup = parser->isSet(QStringLiteral("no-backup"));
        m_force = parser->isSet(QStringLiteral("force"));
    }
    m_user = parser->value(QStringLiteral("user"));
    m_passwordFile = parser->value(QStringLiteral("password-file"));
    if (parser->isSet(QStringLiteral("timeout"))
        && !parseSeconds(parser->value(QStringLiteral("timeout")), 3600, &m_searchSeconds)) {
        *error = tr("--timeout wants a number of seconds from 1 to 3600");
        return false;
    }
    if (m_mode == ModeRestore)
        return loadBackup(error);
    if (m_mode == ModeBackup)
        return true;
    m_image.setFileName(m_imageFile);
    if (!m_image.open(QIODevice::ReadOnly)) {
        *error = tr("cannot use %1: %2").arg(m_imageFile, m_image.errorText());
        return false;
    }
    return true;
}

bool CUpgradeCommand::loadBackup(QString *error)
{
    const QString antId = m_antIds.first();
    if (m_folder.isEmpty()) {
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
    if (m_backup.antId != antId) {
        *error = tr("the backup %1 belongs to %2, not to %3").arg(m_folder, m_backup.antId, antId);
        return false;
    }
    return true;
}

void CUpgradeCommand::tell(const QString &name, const QString &text, QJsonObject fields)
{
    if (output()->isJson()) {
        fields.insert(QStringLiteral("event"), name);
        if (!fields.contains(QStringLiteral("id")))
            fields.insert(QStringLiteral("id"), m_antId);
        output()->printJson(fields);
    } else {
        output()->note(text);
    }
}

void CUpgradeCommand::start()
{
    QString error;
    QString warning;
    switch (CPasswordSource::fromFileOrEnvironment(m_passwordFile, &m_password, &error, &warning)) {
    case CPasswordSource::Found:
        m_havePassword = true;
        break;
    case CPasswordSource::Failed:
        fail(ExitUsage, error);
        return;
    default:
        break;
    }
    if (!warning.isEmpty())
        output()->warning(warning);
    if (m_mode == ModeUpgrade && !hostCanAnswerBootLoaders())
        return;
    m_progress = std::make_unique<CProgressPrinter>(output());
    m_startup = std::make_unique<CStartupProgress>(m_progress.get());
    nextDevice();
}

bool CUpgradeCommand::hostCanAnswerBootLoaders()
{
    // Asked before any device leaves its operational software: a bootloader that nobody
    // answers waits for a recover.
    CSocketHelper::forgetLastFailure();
    if (CBootLoaderClient().checkPorts())
        return true;
    const QString remedy = CSocketHelper::privilegeRemedy();
    if (!remedy.isEmpty())
        fail(ExitHost,
            tr("cannot open BOOTP port 67 and TFTP port 69 to answer the devices' bootloaders: "
               "%1 (see nerovia-cli check)")
                .arg(remedy));
    else
        fail(ExitHost,
            tr("cannot open BOOTP port 67 and TFTP port 69 to answer the devices' bootloaders: "
               "another program holds them, a DHCP or BOOTP server perhaps (see nerovia-cli "
               "check)"));
    return false;
}

void CUpgradeCommand::interrupt()
{
    if (m_lookup)
        m_lookup->stop();
    if (m_session)
        m_session->abort();
    if (m_device)
        m_device->abort();
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    finish(ExitInterrupted);
}

void CUpgradeCommand::nextDevice()
{
    if (isFinished())
        return;
    m_session.reset();
    m_device.reset();
    if (m_next >= m_antIds.size()) {
        finish(m_exitCode);
        return;
    }
    m_antId = m_antIds.at(m_next++);
    m_prompts = 0;
    tell(QStringLiteral("searching"), tr("looking for %1 ...").arg(m_antId));
    m_lookup = std::make_unique<CDeviceLookup>();
    // A device on a cable straight into a port without an address is found once the port has
    // a temporary one, which it keeps through the upgrade.
    m_lookup->setGiveTemporaryAddresses(true);
    connect(m_lookup.get(), &CDeviceLookup::found, this, &CUpgradeCommand::slotFound);
    connect(m_lookup.get(), &CDeviceLookup::notFound, this, &CUpgradeCommand::slotNotFound);
    connect(m_lookup.get(), &CDeviceLookup::temporaryAddressGiven, this,
        &CUpgradeCommand::tellTemporaryAddress);
    m_lookup->start(m_antId, m_searchSeconds * 1000, CDeviceLookup::AnyMode);
}

void CUpgradeCommand::deviceFailed(int exitCode, const QString &message)
{
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    output()->error(tr("%1: %2").arg(m_antId, message), exitCode);
    // The first failure decides the exit code; the other devices still get their turn.
    if (m_exitCode == ExitSuccess)
        m_exitCode = exitCode;
    QMetaObject::invokeMethod(this, &CUpgradeCommand::nextDevice, Qt::QueuedConnection);
}

void CUpgradeCommand::slotNotFound()
{
    const QString ports = CDeviceCommand::portsWithoutAddressText(m_lookup->portsWithoutAddress());
    deviceFailed(ExitNotFound,
        tr("device not found within %1 s (is it connected and running? see nerovia-cli list)")
                .arg(m_searchSeconds)
            + (ports.isEmpty() ? QString() : QStringLiteral("; ") + ports));
}

void CUpgradeCommand::tellTemporaryAddress(const QString &port, const CIpAddress &address)
{
    tell(QStringLiteral("temporary_address"), CDeviceCommand::temporaryAddressText(port, address),
        {{QStringLiteral("interface"), port}, {QStringLiteral("address"), address.toString(true)}});
}

void CUpgradeCommand::slotFound()
{
    m_device = m_lookup->takeDevice();
    tell(QStringLiteral("found"),
        tr("found %1 on %2").arg(m_antId, m_device->interface().adapterName()),
        {{QStringLiteral("operational"), m_device->isOperational()},
            {QStringLiteral("interface"), m_device->interface().adapterName()}});
    if (!m_user.isEmpty())
        m_device->setUserId(m_user);
    if (m_havePassword)
        m_device->setPassword(m_password);
    if (!m_device->isOperational()) {
        if (m_mode != ModeUpgrade) {
            deviceFailed(ExitTransfer,
                tr("the device is in its bootloader; its configuration can be %1 once it runs "
                   "its system software (nerovia-cli recover)")
                    .arg(m_mode == ModeBackup ? tr("saved") : tr("restored")));
            return;
        }
        startSession();
        return;
    }
    // The backup needs access to the device: ask for its information first, as the wizard
    // does before the upgrade page.
    connect(
        m_device.get(), &CNeroviaDev::actionFinished, this, &CUpgradeCommand::slotAccessFinished);
    connect(m_device.get(), &CNeroviaDev::actionFailed, this,
        [this](CNeroviaDev::Action, CNeroviaDev::Error error, const QString &details) {
            slotAccessFailed(error, details);
        });
    if (!m_device->getInfo())
        deviceFailed(ExitTransfer, tr("the device refused the request"));
}

bool CUpgradeCommand::askPassword(QString *error, bool *cancelled)
{
    *cancelled = false;
    if (m_havePassword || m_prompts >= CDeviceCommand::MaxPasswordPrompts)
        return false;
    ++m_prompts;
    QString password;
    const QString user = m_device->userId().isEmpty() ? QString() : m_device->userId() + '@';
    switch (
        CPasswordSource::prompt(tr("Password for %1%2: ").arg(user, m_antId), &password, error)) {
    case CPasswordSource::Found:
        m_device->setPassword(password);
        password.fill(QLatin1Char('\0'));
        return true;
    case CPasswordSource::Cancelled:
        *cancelled = true;
        return false;
    default:
        return false;
    }
}

void CUpgradeCommand::slotAccessFailed(CNeroviaDev::Error error, const QString &details)
{
    if (error == CNeroviaDev::ErrorAuthentication) {
        QString promptError;
        bool cancelled = false;
        if (askPassword(&promptError, &cancelled)) {
            if (!m_device->getInfo())
                deviceFailed(ExitTransfer, tr("the device refused the request"));
            return;
        }
        if (cancelled) {
            interrupt();
            return;
        }
    }
    QString text = CDeviceCommand::failureText(error, details);
    if (error == CNeroviaDev::ErrorAuthentication && m_havePassword && m_user.isEmpty())
        text += CDeviceCommand::missingUserHint();
    deviceFailed(CDeviceCommand::exitCodeFor(error), text);
}

bool CUpgradeCommand::isVersionToConfirm(CUpgradePreflight::Remark remark)
{
    return remark == CUpgradePreflight::RemarkAlreadyInstalled
        || remark == CUpgradePreflight::RemarkDowngrade;
}

void CUpgradeCommand::slotAccessFinished()
{
    m_device->disconnect(this);
    if (m_mode != ModeUpgrade) {
        startSession();
        return;
    }
    CUpgradePreflight::Options options;
    options.forceUpgrade = m_force;
    options.noBackup = m_noBackup;
    const CUpgradePreflight::Result check = CUpgradePreflight::check(*m_device, m_image, options);
    if (!check.compatibility.compatible) {
        if (!m_force) {
            deviceFailed(ExitUsage,
                tr("%1 is not compatible: the image is for board %2, the device is a %3 "
                   "(--force upgrades anyway)")
                    .arg(m_imageFile, m_image.boardName(), m_device->boardName()));
            return;
        }
        output()->warning(tr("upgrading a %1 with an image for board %2")
                              .arg(m_device->boardName(), m_image.boardName()));
    } else if (isVersionToConfirm(check.compatibility.remark) && !m_force) {
        // The wizard asks before it installs the version a device runs, or an older one.
        deviceFailed(ExitUsage,
            tr("%1 runs %2; %3 is %4 (--force upgrades anyway)")
                .arg(m_antId, m_device->build(true), m_imageFile,
                    check.compatibility.remark == CUpgradePreflight::RemarkDowngrade
                        ? tr("an older version")
                        : tr("the same version")));
        return;
    } else if (!check.compatibility.remarkText.isEmpty()) {
        tell(QStringLiteral("remark"), tr("%1: %2").arg(m_antId, check.compatibility.remarkText),
            {{QStringLiteral("remark"), check.compatibility.remarkText}});
    }
    if (!check.canStart() && !m_force) {
        deviceFailed(ExitUsage,
            tr("the device's bootloader %1 cannot take an upgrade over its USB link; connect it "
               "by Ethernet (--force upgrades anyway)")
                .arg(CUpgradePreflight::DeviceFacts::of(*m_device).bootLoaderVersion));
        return;
    }
    startSession();
}

std::unique_ptr<CUpgradeSession> CUpgradeCommand::makeSession()
{
    auto session = std::make_unique<CUpgradeSession>();
    // The pauses between the steps let a page show each row done; a console has no page.
    session->setStepDelay(0);
    // Nobody watches a console wait: the restarted device is found within a quarter second
    // of its start instead of up to two seconds later.
    session->setSearchInterval(SearchIntervalMs);
    return session;
}

void CUpgradeCommand::startSession()
{
    m_session = makeSession();
    m_session->setDevice(m_device.get());
    m_session->setImage(&m_image);
    m_session->setBackupEnabled(!m_noBackup);
    m_session->setBackupRoot(
        m_mode == ModeBackup && !m_folder.isEmpty() ? m_folder : CConfigBackup::defaultRoot());
    connect(
        m_session.get(), &CUpgradeSession::stepEntered, this, &CUpgradeCommand::slotStepEntered);
    connect(
        m_session.get(), &CUpgradeSession::taskValueChanged, this, &CUpgradeCommand::slotTaskValue);
    connect(m_session.get(), &CUpgradeSession::authenticationRequired, this,
        &CUpgradeCommand::slotAuthenticationRequired);
    connect(
        m_session.get(), &CUpgradeSession::finished, this, &CUpgradeCommand::slotSessionFinished);
    connect(m_session.get(), &CUpgradeSession::temporaryAddressGiven, this,
        &CUpgradeCommand::tellTemporaryAddress);
    const bool started = m_mode == ModeBackup ? m_session->startBackup()
        : m_mode == ModeRestore               ? m_session->startRestore(m_backup)
                                              : m_session->start();
    if (!started)
        deviceFailed(ExitTransfer, tr("the upgrade could not start"));
}

void CUpgradeCommand::slotStepEntered(int step)
{
    // A step after the start-up: the device answered again.
    m_startup->finish();
    m_progress->end();
    tell(QStringLiteral("step"), tr("%1: %2").arg(m_antId, CUpgradeSession::stepName(step)),
        {{QStringLiteral("step"), CUpgradeSession::stepName(step)}});
    // The long steps get a bar of their own; the start-up two, by the clock: the device
    // writes the image for its flash time, then starts it.
    if (step == CUpgradeSession::StepStartup)
        m_startup->start(m_device->flashTime(), m_device->startupWaitTime());
    else if (step == CUpgradeSession::StepStartUpgrade || step == CUpgradeSession::StepTransfer)
        m_progress->begin(CUpgradeSession::stepName(step));
}

void CUpgradeCommand::slotTaskValue(int value)
{
    const int step = m_session ? m_session->currentStep() : 0;
    if (step != CUpgradeSession::StepStartUpgrade && step != CUpgradeSession::StepTransfer)
        return;
    m_progress->updatePercent(CProgressPrinter::percent(value, qMax(m_session->taskTotal(), 1)));
}

void CUpgradeCommand::slotAuthenticationRequired()
{
    // The restored configuration changed the password.
    QString error;
    bool cancelled = false;
    m_startup->stop();
    m_progress->end();
    if (askPassword(&error, &cancelled)) {
        m_session->retryStep();
        return;
    }
    if (cancelled) {
        interrupt();
        return;
    }
    m_session->failAuthentication();
}

// The one place that turns the session's outcome into the console's message.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CUpgradeCommand::slotSessionFinished(CNeroviaDev::Error error, int step)
{
    if (error == CNeroviaDev::ErrorNone)
        m_startup->finish();
    m_startup->stop();
    m_progress->end();
    const CConfigBackup backup = m_session->diskBackup();
    // After an upgrade the device runs the image's build, which INFO may not have told yet.
    const QString build = m_mode == ModeUpgrade && !m_session->installedBuild().isEmpty()
        ? m_session->installedBuild()
        : m_device->build(false);
    QJsonObject fields {
        {QStringLiteral("build"), build}, {QStringLiteral("backup"), backup.folder()}};
    if (error == CNeroviaDev::ErrorNone && m_mode != ModeUpgrade) {
        const QString text = m_mode == ModeBackup
            ? tr("%1: configuration saved in %2 (%3)")
                  .arg(m_antId, backup.folder(),
                      backup.isEmpty() ? tr("no files") : backup.fileNames())
            : tr("%1: configuration restored from %2").arg(m_antId, backup.folder());
        if (output()->isJson()) {
            fields.insert(QStringLiteral("event"),
                m_mode == ModeBackup ? QStringLiteral("saved") : QStringLiteral("restored"));
            fields.insert(QStringLiteral("id"), m_antId);
            fields.insert(QStringLiteral("files"),
                QJsonArray::fromStringList(
                    backup.fileNames().split(QStringLiteral(", "), Qt::SkipEmptyParts)));
            output()->printJson(fields);
        } else {
            output()->print(text);
        }
        QMetaObject::invokeMethod(this, &CUpgradeCommand::nextDevice, Qt::QueuedConnection);
        return;
    }
    if (error == CNeroviaDev::ErrorNone) {
        const QString text = backup.isValid()
            ? tr("%1 upgraded to %2, configuration restored (backup in %3)")
                  .arg(m_antId, build, backup.folder())
            : tr("%1 upgraded to %2").arg(m_antId, build);
        if (output()->isJson()) {
            fields.insert(QStringLiteral("event"), QStringLiteral("upgraded"));
            fields.insert(QStringLiteral("id"), m_antId);
            output()->printJson(fields);
        } else {
            output()->print(text);
        }
        QMetaObject::invokeMethod(this, &CUpgradeCommand::nextDevice, Qt::QueuedConnection);
        return;
    }
    // What failed where the catalogue's words would mislead: a bootloader that went silent
    // is no device that did not answer its discovery.
    QString message = CDeviceCommand::failureText(error, m_session->errorDetails());
    if (!m_session->failureSummary().isEmpty())
        message = m_session->failureSummary()
            + (m_session->errorDetails().isEmpty()
                    ? QString()
                    : QStringLiteral(" (%1)").arg(m_session->errorDetails()));
    if (m_session->reachedRestore() && m_device->isOperational())
        message = tr("the new software %1 is installed, but the configuration is not back yet: %2")
                      .arg(build, message);
    else
        message = tr("step \"%1\" failed: %2").arg(CUpgradeSession::stepName(step), message);
    if (step == CUpgradeSession::StepStartup && !m_device->isOperational())
        message += QLatin1Char(' ') + CDeviceCommand::backInBootLoaderText(*m_device);
    if (backup.isValid() && backup.state == CConfigBackup::StatePending)
        message += tr("; the configuration is kept in %1 (nerovia-cli restore %2)")
                       .arg(backup.folder(), m_antId);
    deviceFailed(CDeviceCommand::exitCodeFor(error), message);
}
