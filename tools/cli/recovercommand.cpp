/*
 * Brings devices that sit in their bootloader back to operational software by serving them an
 * image, over the network or a USB relay. parse() checks the options and the image; start() opens
 * the image for the transfer, connects the relay, hands the settings to the fleet and runs it. The
 * fleet's callbacks name a device by its index: the entry methods tell about the search, the check
 * and the steps, and entryEnded() turns the outcome into a report with an exit code. A session
 * that ran goes through reportSession() and, when the device is back, reportBack().
 */
#include "recovercommand.h"

#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "clioutput.h"
#include "cliusage.h"
#include "devicecommand.h"
#include "deviceproperties.h"
#include "devwizard.h"
#include "fleetupgrade.h"
#include "passwordsource.h"
#include "progressprinter.h"
#include "sockethelper.h"
#include "startupprogress.h"
#include "upgradecommand.h"
#include "upgradepreflight.h"
#include "upgradesession.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>

CRecoverCommand::CRecoverCommand(CCliOutput *output, QObject *parent)
    : CFleetCommand(output, parent)
{ }

// Defaulted here, where the included headers give the whole type that m_usbRelay has to delete.
CRecoverCommand::~CRecoverCommand() = default;

QString CRecoverCommand::summary() const
{
    // The text lives in CCliUsage because the usage is also told without loading the commands.
    return CCliUsage::summary(name());
}

QString CRecoverCommand::details() const
{
    return tr("Finds the device in its bootloader, checks that IMAGE fits it, gives the device "
              "a free address (BOOTP) and serves it the image (TFTP), waits until it runs its "
              "operational software again and reports the build it runs. Needs the privilege "
              "to open ports 67 and 69 (see nerovia-cli check). Progress is a bar on a "
              "terminal, plain lines otherwise and JSON lines with --json. With --parallel N up "
              "to N devices are recovered at once; several devices end with a summary and the "
              "exit code 0 when all came back, 4 when some did not and 5 when none could "
              "start.");
}

QList<CCliCommand::ExitCode> CRecoverCommand::exitCodes() const
{
    // These are the codes that entryEnded(), reportSession() and reportBack() hand to report(),
    // with ExitUsage for bad arguments or an image that cannot be opened; a new code used there
    // belongs in this list too.
    return {ExitSuccess, ExitUsage, ExitNotFound, ExitTransfer, ExitHost};
}

void CRecoverCommand::addOptions(QCommandLineParser *parser)
{
    addFleetOptions(parser, false);
    parser->addOption(QCommandLineOption(QStringLiteral("timeout"),
        tr("Wait at most SECONDS for the device's bootloader to be heard (default %1).")
            .arg(DefaultSearchSeconds),
        QStringLiteral("SECONDS")));
    parser->addOption(QCommandLineOption(QStringLiteral("wait"),
        tr("Wait at most SECONDS for the device to come back after the transfer (default: "
           "from the image size)."),
        QStringLiteral("SECONDS")));
    parser->addOption(QCommandLineOption(QStringLiteral("force"),
        tr("Serve the image even when it is not meant for the device's board.")));
    parser->addOption(QCommandLineOption(QStringLiteral("usb"),
        tr("The device is attached by USB: VENDOR:PRODUCT,INTERFACE,IN,OUT names the USB "
           "device, its interface and its bulk endpoints (for example "
           "1a2b:3c4d,0,0x81,0x02)."),
        QStringLiteral("DEVICE")));
    parser->addOption(QCommandLineOption(QStringLiteral("usb-socket"),
        tr("The device's USB link is a frame socket at PATH (PATH0 to PATH9 are tried when "
           "PATH is none), as nerovia-devsim --usb-socket offers."),
        QStringLiteral("PATH")));
    parser->addOption(QCommandLineOption(QStringLiteral("user"),
        tr("User name for reading the new build afterwards."), QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(QStringLiteral("password-file"),
        tr("Password for reading the new build afterwards, from FILE (or NEROVIA_PASSWORD)."),
        QStringLiteral("FILE")));
}

bool CRecoverCommand::parse(const QCommandLineParser *parser, QString *error)
{
    QStringList arguments = parser->positionalArguments();
    if (arguments.size() < 2) {
        *error = tr("recover needs ID and IMAGE");
        return false;
    }
    if (!parseFleet(parser, error))
        return false;
    // The last argument is the image and what stays are the identifiers, so the image has to be
    // taken off first. "A B A image.bin" gives A and B: a repeated identifier is dropped, compared
    // as it was typed.
    m_imageFile = arguments.takeLast();
    m_antIds = arguments;
    m_antIds.removeDuplicates();
    m_force = parser->isSet(QStringLiteral("force"));
    m_user = parser->value(QStringLiteral("user"));
    m_passwordFile = parser->value(QStringLiteral("password-file"));
    // The limit of 3600 also keeps the later conversion to milliseconds within an int: 3600 * 1000
    // is 3600000.
    if (parser->isSet(QStringLiteral("timeout"))
        && !parseSeconds(parser->value(QStringLiteral("timeout")), 3600, &m_searchSeconds)) {
        *error = tr("--timeout wants a number of seconds from 1 to 3600");
        return false;
    }
    if (parser->isSet(QStringLiteral("wait"))
        && !parseSeconds(parser->value(QStringLiteral("wait")), 3600, &m_waitSeconds)) {
        *error = tr("--wait wants a number of seconds from 1 to 3600");
        return false;
    }
    if (parser->isSet(QStringLiteral("usb")) && parser->isSet(QStringLiteral("usb-socket"))) {
        *error = tr("--usb and --usb-socket exclude each other");
        return false;
    }
    if (parser->isSet(QStringLiteral("usb"))) {
        if (!parseUsbDevice(parser->value(QStringLiteral("usb")), &m_usbLink)) {
            *error = tr("--usb wants VENDOR:PRODUCT,INTERFACE,IN,OUT, for example "
                        "1a2b:3c4d,0,0x81,0x02");
            return false;
        }
        // Besides creating the relay in start(), this flag turns off the temporary addresses,
        // which concern network ports.
        m_overUsb = true;
    }
    if (parser->isSet(QStringLiteral("usb-socket"))) {
        m_usbLink.frameSocketPath = parser->value(QStringLiteral("usb-socket"));
        m_overUsb = !m_usbLink.frameSocketPath.isEmpty();
    }
    // A local object opened just to have the image checked while the arguments are still being
    // judged; it closes on return. Its version is what reportBack() compares the new build with,
    // and its size gives the estimate of the flashing time.
    CBootLoaderImage image(m_imageFile);
    if (!image.open(QIODevice::ReadOnly)) {
        *error = tr("cannot use %1: %2").arg(m_imageFile, image.errorText());
        return false;
    }
    m_imageVersion = image.version();
    m_imageBytes = image.size();
    // Made absolute only after the check, so that the error above shows the path as the user typed
    // it.
    m_imageFile = QFileInfo(m_imageFile).absoluteFilePath();
    m_image.setFileName(m_imageFile);
    return true;
}

// Splits "1a2b:3c4d,0,0x81,0x02" into the identifiers, interface 0, IN endpoint 0x81 and OUT
// endpoint 0x02. On false *settings is untouched, since the values are gathered in a local first.
bool CRecoverCommand::parseUsbDevice(const QString &text, CUsbLinkSettings *settings)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    CUsbLinkSettings s;
    s.interfaceNumber = CUsbLinkSettings::parseNumber(parts.at(1), 255);
    s.endpointIn = CUsbLinkSettings::parseNumber(parts.at(2), 255);
    s.endpointOut = CUsbLinkSettings::parseNumber(parts.at(3), 255);
    // Exactly one device must be named. In USB endpoint addresses bit 7 is the direction, so IN
    // has to be 0x80 or above and OUT below it: 0x81 and 0x02 pass, while the same two swapped are
    // refused.
    if (!CUsbLinkSettings::parseIds(parts.at(0), &s.ids) || s.ids.size() != 1
        || s.interfaceNumber < 0 || s.endpointIn < 0x80 || s.endpointOut < 0
        || s.endpointOut >= 0x80)
        return false;
    *settings = s;
    return true;
}

void CRecoverCommand::start()
{
    // parse() used an object of its own, so the file may have gone or changed since. m_image then
    // stays open for the whole run, as the transfers and the board name in the messages need it.
    if (!m_image.isOpen() && !m_image.open(QIODevice::ReadOnly)) {
        fail(ExitUsage, tr("cannot use %1: %2").arg(m_imageFile, m_image.errorText()));
        return;
    }
    if (m_overUsb) {
        // The relay's own timings, as the wizard uses them.
        m_usbRelay = std::make_unique<CBootLoaderUsbRelay>(2500, 10000, m_usbLink);
        m_usbRelay->connectUsb();
    }
    // The new build is read with these once the device is back.
    QString password;
    QString error;
    if (CPasswordSource::fromFileOrEnvironment(m_passwordFile, &password, &error)
        == CPasswordSource::Found)
        setGivenPassword(QString(), true);
    CFleetUpgrade *f = fleet();
    f->setMode(CUpgradeSession::ModeRecovery);
    // The fleet gets a pointer, which is why the image is a member and not a local: the transfers
    // go on after start() has returned.
    f->setImage(&m_image);
    CUpgradePreflight::Options options;
    options.forceUpgrade = m_force;
    f->setPreflightOptions(options);
    f->setCredentials(m_user, password);
    password.fill(QLatin1Char('\0'));
    f->setSearchTime(m_searchSeconds * 1000);
    // A bootloader on a cable straight into a port without an address is heard once the port
    // has a temporary one.
    f->setGiveTemporaryAddresses(!m_overUsb);
    f->setRecoveryWait(m_waitSeconds * 1000);
    CUpgradeCommand::setConsolePace(f);
    for (const QString &antId : std::as_const(m_antIds))
        f->addId(antId);
    // Comes last: the mode, image, credentials, times and identifiers above have to be in place
    // before the fleet runs.
    runFleet();
}

void CRecoverCommand::interrupt()
{
    // The sessions' end closes the devices' bootloader side: their BOOTP and TFTP servers.
    CFleetCommand::interrupt();
    // Released after the sessions have been ended, since a device attached by USB is reached
    // through it. Without a relay this does nothing.
    m_usbRelay.reset();
}

QString CRecoverCommand::named(int index, const QString &message) const
{
    // Puts the identifier before a message that does not name the device itself. Texts that
    // already contain the identifier are passed to report() without it, or it would appear twice.
    return isSeveral() ? tr("%1: %2").arg(fleet()->antId(index), message) : message;
}

void CRecoverCommand::entrySearching(int index)
{
    const QString antId = fleet()->antId(index);
    // Progress events in JSON carry this identifier, so it is set before a transfer of this device
    // can begin. There may be no progress printer, hence the check.
    if (progress())
        progress()->setId(antId);
    tell(index, QStringLiteral("searching"), tr("waiting for the bootloader of %1 ...").arg(antId));
}

void CRecoverCommand::entryFound(int index)
{
    const CNeroviaDev *device = fleet()->device(index);
    // A device that already runs its software is no find for recover; entryEnded() has the message
    // for it under OutcomeOtherMode.
    if (device->isOperational())
        return;
    const QString antId = fleet()->antId(index);
    const QString board = device->boardName();
    tell(index, QStringLiteral("found"),
        tr("found %1 (board %2, build %3) on %4")
            .arg(antId, board, device->build(false), device->interface().adapterName()),
        {{QStringLiteral("board"), board}, {QStringLiteral("build"), device->build(false)},
            {QStringLiteral("interface"), device->interface().adapterName()},
            {QStringLiteral("reasons"),
                CDevWizard(*device).bootLoaderReasons(QStringLiteral(" "))}});
}

void CRecoverCommand::entryChecked(int index)
{
    const CNeroviaDev *device = fleet()->device(index);
    const CUpgradePreflight::Compatibility check = fleet()->preflight(index).compatibility;
    // This is for an image that is served in spite of the mismatch, as --force allows; a refused
    // one gets its text in entryEnded(), under OutcomeRefused.
    if (!check.compatible)
        warn(tr("serving an image for board %1 to a %2")
                 .arg(m_image.boardName(), device->boardName()));
    else if (!check.remarkText.isEmpty())
        tell(index, QStringLiteral("remark"), check.remarkText,
            {{QStringLiteral("remark"), check.remarkText}});
}

void CRecoverCommand::accessRequired(int index)
{
    // Only the build is read with the password given; none is asked for.
    fleet()->giveUpAccess(index);
}

void CRecoverCommand::sessionAccessRequired(int index)
{
    // Nobody is asked for a password here either. Reading the build comes after the recovery
    // itself, so reportSession() still counts a failure in that step as a device that came back.
    fleet()->failAuthentication(index);
}

void CRecoverCommand::entryStep(int index, int step)
{
    const QString antId = fleet()->antId(index);
    const CNeroviaDev *device = fleet()->device(index);
    // The steps open and close the displays in pairs: the bar begins with StepTransfer and ends
    // with StepStartup, where the startup display begins, to be finished by StepGetInfo. They are
    // drawn only when the devices go turn by turn, because several at once would write over each
    // other's line.
    switch (step) {
    case CUpgradeSession::StepStartUpgrade:
        tell(index, QStringLiteral("waiting"),
            tr("waiting for %1 to ask for an address ...").arg(antId));
        break;
    case CUpgradeSession::StepTransfer: {
        const QString address = device->bootLoaderAddress().toString();
        tell(index, QStringLiteral("address"), tr("%1 gets the address %2").arg(antId, address),
            {{QStringLiteral("address"), address}});
        if (isTurnByTurn())
            progress()->begin(QStringLiteral("transfer"), tr("transfer"));
        break;
    }
    case CUpgradeSession::StepStartup: {
        // The longest wait for the device to come back. The estimate of the flashing time below is
        // capped by it: with an estimate of 90000 ms and a wait of 60000 ms, the display gets
        // 60000 for both. The cap also makes the cast to int fit.
        const int waitMs = device->startupWaitTime();
        if (isTurnByTurn())
            progress()->end();
        tell(index, QStringLiteral("transferred"),
            tr("image transferred; waiting up to %1 s for %2 to start it ...")
                .arg(waitMs / 1000)
                .arg(antId),
            {{QStringLiteral("wait_seconds"), waitMs / 1000}});
        // The device says nothing while it writes the image and starts it; the image's size
        // tells how long the writing takes.
        if (isTurnByTurn())
            startup()->start(
                int(qMin<qint64>(CNeroviaDev::flashTimeMs(m_imageBytes), waitMs)), waitMs);
        break;
    }
    case CUpgradeSession::StepGetInfo:
        if (isTurnByTurn())
            startup()->finish();
        break;
    default:
        break;
    }
}

void CRecoverCommand::entryTransfer(int, qint64 done, qint64 total)
{
    if (isTurnByTurn())
        progress()->update(done, total);
}

void CRecoverCommand::entryEnded(int index)
{
    CFleetUpgrade *f = fleet();
    const QString antId = f->antId(index);
    // Outcomes without a finished session are explained right here, as there is no failed step to
    // look at; the other two need the session's details.
    switch (f->outcome(index)) {
    case CFleetUpgrade::OutcomeDone:
    case CFleetUpgrade::OutcomeFailed:
        reportSession(index);
        return;
    case CFleetUpgrade::OutcomeNoBootLoaderSearch: {
        // What can be done about the missing privilege, added after a semicolon when there is
        // something to say.
        const QString remedy = CSocketHelper::privilegeRemedy();
        report(index, ExitHost,
            named(index,
                tr("cannot listen for bootloaders: %1 (see nerovia-cli check)")
                        .arg(f->details(index))
                    + (remedy.isEmpty() ? QString() : QStringLiteral("; ") + remedy)),
            tr("bootloaders not heard"));
        return;
    }
    case CFleetUpgrade::OutcomeOtherMode:
        report(index, ExitNotFound,
            tr("%1 runs its operational software, not its bootloader; recover serves devices "
               "in their bootloader (upgrade it with nerovia-cli upgrade %1 %2)")
                .arg(antId, m_imageFile),
            tr("runs its software"));
        return;
    case CFleetUpgrade::OutcomeNotFound: {
        // Silence need not mean that the device is absent: ports without an address and places
        // where listening failed are added to the message. Either part is left out when it is
        // empty.
        const QString ports = CDeviceCommand::portsWithoutAddressText(f->portsWithoutAddress());
        // Bootloaders were heard elsewhere, but not where another program holds the port.
        const QString unheard = f->details(index).isEmpty()
            ? QString()
            : tr("; bootloaders are not heard everywhere: %1 (see nerovia-cli check)")
                  .arg(f->details(index));
        report(index, ExitNotFound,
            tr("no bootloader of %1 heard within %2 s (is it connected and in its "
               "bootloader? see nerovia-cli list)")
                    .arg(antId)
                    .arg(m_searchSeconds)
                + (ports.isEmpty() ? QString() : QStringLiteral("; ") + ports) + unheard,
            tr("not found"));
        return;
    }
    // The bootloader was heard but cannot be answered from this computer, which makes it a matter
    // of the host, not of the transfer.
    case CFleetUpgrade::OutcomeNoPorts:
        report(index, ExitHost,
            named(index, CDeviceCommand::downloadPortsText(f->portCheck(index))),
            tr("bootloader cannot be answered"));
        return;
    case CFleetUpgrade::OutcomeRefused:
        // The arg() with several strings replaces the markers in one pass, so a "%1" inside the
        // file name is not taken for a marker.
        report(index, ExitTransfer,
            tr("%1 is not compatible with %2: the image is for board %3, the "
               "device is a %4 (--force serves it anyway)")
                .arg(m_imageFile, antId, m_image.boardName(), f->device(index)->boardName()),
            tr("image for another board"));
        return;
    // These outcomes have no cause of their own to tell here and share one text.
    case CFleetUpgrade::OutcomeNoAccess:
    case CFleetUpgrade::OutcomeNotStarted:
    case CFleetUpgrade::OutcomeCancelled:
    case CFleetUpgrade::OutcomeNone:
        report(index, ExitTransfer, named(index, tr("the download could not start")),
            tr("not started"));
        return;
    }
}

void CRecoverCommand::reportSession(int index)
{
    CFleetUpgrade *f = fleet();
    const CNeroviaDev *device = f->device(index);
    const CUpgradeSession *session = f->session(index);
    const CNeroviaDev::Error error = f->error(index);
    // The order of the checks matters: success first, then a failure that came after the device
    // was back, then a device that returned to its bootloader, and last the failures of the
    // download itself.
    if (error == CNeroviaDev::ErrorNone) {
        // The device told its build.
        reportBack(index, device->build(false));
        return;
    }
    // An empty build is the sign for "unknown" that reportBack() understands.
    if (f->failedStep(index) == CUpgradeSession::StepGetInfo) {
        // The device is back; only its build stays unknown.
        reportBack(index, QString());
        return;
    }
    if (error == CNeroviaDev::ErrorStartup) {
        // The bootloader tells in its flags why it did not start the image.
        const QString text = CDeviceCommand::backInBootLoaderText(*device);
        tell(index, QStringLiteral("bootloader"), text,
            {{QStringLiteral("flags"), device->property(DeviceProperty::BootLoaderFlags).toInt()},
                {QStringLiteral("reasons"),
                    CDevWizard(*device).bootLoaderReasons(QStringLiteral(" "))}});
        report(index, ExitTransfer,
            named(index,
                CDeviceCommand::failureText(CNeroviaDev::ErrorStartup, QString()) + QLatin1Char(' ')
                    + text),
            tr("back in its bootloader"));
        return;
    }
    QString details;
    // Called for the text it puts into details. The text is used only if the bootloader client
    // recorded an error; otherwise the failure is described by the device's error alone.
    CNeroviaDev::bootLoaderDownloadError(device->bootLoaderError(), &details);
    const QString summary = session->failureSummary();
    QString text = CDeviceCommand::failureText(
        error, device->bootLoaderError() == CBootLoaderClient::NoError ? QString() : details);
    if (!summary.isEmpty())
        text = summary + QLatin1Char(' ') + text;
    // A socket failure lies with this computer and gives ExitHost; the other failures give
    // ExitTransfer. The short text names the failed step for the summary.
    report(index,
        device->bootLoaderError() == CBootLoaderClient::SocketFailure ? ExitHost : ExitTransfer,
        named(index, text),
        tr("failed in step \"%1\"").arg(CUpgradeSession::stepName(f->failedStep(index))));
}

void CRecoverCommand::reportBack(int index, const QString &build)
{
    const QString antId = fleet()->antId(index);
    // An unknown build counts as a match, because the device did come back and nothing contradicts
    // the image. A known build has to equal the image's version: "412" against "411" makes ok
    // false and ends in ExitTransfer.
    const bool matches = build.isEmpty() || build == m_imageVersion;
    const QJsonObject json {{QStringLiteral("id"), antId}, {QStringLiteral("ok"), matches},
        {QStringLiteral("mode"), QStringLiteral("operational")}, {QStringLiteral("build"), build},
        {QStringLiteral("image_version"), m_imageVersion}};
    const QString text = build.isEmpty()
        ? tr("%1 is back in operational mode (its build cannot be read without its password)")
              .arg(antId)
        : tr("%1 is back in operational mode with build %2").arg(antId, build);
    if (matches) {
        report(index, ExitSuccess, text, tr("recovered"), json);
        return;
    }
    // The line of what came back, then the failure.
    if (!isTurnByTurn() && !output()->isJson()) {
        // With several devices at once in plain text, the failure line already names the build, so
        // the line of what came back is left out.
        report(index, ExitTransfer,
            tr("%1 runs build %2, not the image's %3").arg(antId, build, m_imageVersion),
            tr("runs build %1").arg(build));
        return;
    }
    // The object with ok false is printed by itself here, since the report below carries the
    // failure; on success the same object is handed to report() instead.
    if (output()->isJson())
        output()->printJson(json);
    else
        output()->print(text);
    report(index, ExitTransfer,
        tr("%1 runs build %2, not the image's %3").arg(antId, build, m_imageVersion),
        tr("runs build %1").arg(build));
}

// Passes on the fleet's own calculation, so that a caller of this command gets the same wait that
// the recovery uses.
int CRecoverCommand::startupWaitMs(qint64 imageBytes, int extraWaitMs)
{
    return CFleetUpgrade::recoveryWaitMs(imageBytes, extraWaitMs);
}
