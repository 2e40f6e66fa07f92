#include "recovercommand.h"

#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "clioutput.h"
#include "cliusage.h"
#include "devicecommand.h"
#include "devicelookup.h"
#include "deviceproperties.h"
#include "devwizard.h"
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
    : CCliCommand(output, parent)
{ }

CRecoverCommand::~CRecoverCommand()
{
    closeServers();
}

QString CRecoverCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CRecoverCommand::details() const
{
    return tr("Finds the device in its bootloader, checks that IMAGE fits it, gives the device "
              "a free address (BOOTP) and serves it the image (TFTP), waits until it runs its "
              "operational software again and reports the build it runs. Needs the privilege "
              "to open ports 67 and 69 (see nerovia-cli check). Progress is a bar on a "
              "terminal, plain lines otherwise and JSON lines with --json.");
}

QList<CCliCommand::ExitCode> CRecoverCommand::exitCodes() const
{
    return {ExitSuccess, ExitUsage, ExitNotFound, ExitTransfer, ExitHost};
}

void CRecoverCommand::addOptions(QCommandLineParser *parser)
{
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
    const QStringList arguments = parser->positionalArguments();
    if (arguments.size() != 2) {
        *error = arguments.size() < 2 ? tr("recover needs ID and IMAGE")
                                      : tr("unexpected argument \"%1\"").arg(arguments.at(2));
        return false;
    }
    m_antId = arguments.at(0);
    m_imageFile = arguments.at(1);
    m_force = parser->isSet(QStringLiteral("force"));
    m_user = parser->value(QStringLiteral("user"));
    m_passwordFile = parser->value(QStringLiteral("password-file"));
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
        m_overUsb = true;
    }
    if (parser->isSet(QStringLiteral("usb-socket"))) {
        m_usbLink.frameSocketPath = parser->value(QStringLiteral("usb-socket"));
        m_overUsb = !m_usbLink.frameSocketPath.isEmpty();
    }
    CBootLoaderImage image(m_imageFile);
    if (!image.open(QIODevice::ReadOnly)) {
        *error = tr("cannot use %1: %2").arg(m_imageFile, image.errorText());
        return false;
    }
    m_imageVersion = image.version();
    m_imageBytes = image.size();
    m_imageFile = QFileInfo(m_imageFile).absoluteFilePath();
    m_image.setFileName(m_imageFile);
    return true;
}

void CRecoverCommand::tell(const QString &name, const QString &text, QJsonObject fields)
{
    if (output()->isJson()) {
        fields.insert(QStringLiteral("event"), name);
        output()->printJson(fields);
    } else {
        output()->note(text);
    }
}

bool CRecoverCommand::parseUsbDevice(const QString &text, CUsbLinkSettings *settings)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    CUsbLinkSettings s;
    s.interfaceNumber = CUsbLinkSettings::parseNumber(parts.at(1), 255);
    s.endpointIn = CUsbLinkSettings::parseNumber(parts.at(2), 255);
    s.endpointOut = CUsbLinkSettings::parseNumber(parts.at(3), 255);
    if (!CUsbLinkSettings::parseIds(parts.at(0), &s.ids) || s.ids.size() != 1
        || s.interfaceNumber < 0 || s.endpointIn < 0x80 || s.endpointOut < 0
        || s.endpointOut >= 0x80)
        return false;
    *settings = s;
    return true;
}

void CRecoverCommand::start()
{
    if (m_overUsb) {
        // The relay's own timings, as the wizard uses them.
        m_usbRelay = std::make_unique<CBootLoaderUsbRelay>(2500, 10000, m_usbLink);
        m_usbRelay->connectUsb();
    }
    m_progress = std::make_unique<CProgressPrinter>(output());
    m_startup = std::make_unique<CStartupProgress>(m_progress.get());
    tell(QStringLiteral("searching"), tr("waiting for the bootloader of %1 ...").arg(m_antId),
        {{QStringLiteral("id"), m_antId}});
    m_lookup = std::make_unique<CDeviceLookup>();
    // A bootloader on a cable straight into a port without an address is heard once the port
    // has a temporary one.
    m_lookup->setGiveTemporaryAddresses(!m_overUsb);
    connect(m_lookup.get(), &CDeviceLookup::found, this, &CRecoverCommand::slotFound);
    connect(m_lookup.get(), &CDeviceLookup::notFound, this, &CRecoverCommand::slotNotFound);
    connect(m_lookup.get(), &CDeviceLookup::temporaryAddressGiven, this,
        &CRecoverCommand::tellTemporaryAddress);
    m_lookup->start(m_antId, m_searchSeconds * 1000, CDeviceLookup::BootLoaderOnly);
}

void CRecoverCommand::closeServers()
{
    // The session's end closes the device's bootloader side: its BOOTP and TFTP servers.
    if (m_session) {
        m_session->disconnect(this);
        m_session->abort();
    }
    m_usbRelay.reset();
    if (m_lookup)
        m_lookup->stop();
    if (m_device) {
        m_device->disconnect(this);
        m_device->abort();
    }
}

void CRecoverCommand::interrupt()
{
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    closeServers();
    finish(ExitInterrupted);
}

void CRecoverCommand::slotNotFound()
{
    if (!m_lookup->bootLoaderSearchError().isEmpty()) {
        const QString remedy = CSocketHelper::privilegeRemedy();
        fail(ExitHost,
            tr("cannot listen for bootloaders: %1 (see nerovia-cli check)")
                    .arg(m_lookup->bootLoaderSearchError())
                + (remedy.isEmpty() ? QString() : QStringLiteral("; ") + remedy));
        return;
    }
    if (m_lookup->otherMode()) {
        fail(ExitNotFound,
            tr("%1 runs its operational software, not its bootloader; recover serves devices "
               "in their bootloader (upgrade it with nerovia-cli upgrade %1 %2)")
                .arg(m_antId, m_imageFile));
        return;
    }
    const QString ports = CDeviceCommand::portsWithoutAddressText(m_lookup->portsWithoutAddress());
    fail(ExitNotFound,
        tr("no bootloader of %1 heard within %2 s (is it connected and in its "
           "bootloader? see nerovia-cli list)")
                .arg(m_antId)
                .arg(m_searchSeconds)
            + (ports.isEmpty() ? QString() : QStringLiteral("; ") + ports));
}

void CRecoverCommand::tellTemporaryAddress(const QString &port, const CIpAddress &address)
{
    tell(QStringLiteral("temporary_address"), CDeviceCommand::temporaryAddressText(port, address),
        {{QStringLiteral("interface"), port}, {QStringLiteral("address"), address.toString(true)}});
}

void CRecoverCommand::slotFound()
{
    m_device = m_lookup->takeDevice();
    const QString board = m_device->boardName();
    tell(QStringLiteral("found"),
        tr("found %1 (board %2, build %3) on %4")
            .arg(m_antId, board, m_device->build(false), m_device->interface().adapterName()),
        {{QStringLiteral("id"), m_antId}, {QStringLiteral("board"), board},
            {QStringLiteral("build"), m_device->build(false)},
            {QStringLiteral("interface"), m_device->interface().adapterName()},
            {QStringLiteral("reasons"),
                CDevWizard(*m_device).bootLoaderReasons(QStringLiteral(" "))}});

    CBootLoaderImage image(m_imageFile);
    if (!image.open(QIODevice::ReadOnly)) {
        fail(ExitUsage, tr("cannot use %1: %2").arg(m_imageFile, image.errorText()));
        return;
    }
    const CUpgradePreflight::Compatibility check = CUpgradePreflight::compatibility(
        CUpgradePreflight::DeviceFacts::of(*m_device), CUpgradePreflight::ImageFacts::of(image));
    const QString &remark = check.remarkText;
    if (!check.compatible) {
        if (!m_force) {
            fail(ExitTransfer,
                tr("%1 is not compatible with %2: the image is for board %3, the "
                   "device is a %4 (--force serves it anyway)")
                    .arg(m_imageFile, m_antId, image.boardName(), board));
            return;
        }
        output()->warning(
            tr("serving an image for board %1 to a %2").arg(image.boardName(), board));
    } else if (!remark.isEmpty()) {
        tell(QStringLiteral("remark"), remark, {{QStringLiteral("remark"), remark}});
    }
    image.close();
    if (!m_image.isOpen() && !m_image.open(QIODevice::ReadOnly)) {
        fail(ExitUsage, tr("cannot use %1: %2").arg(m_imageFile, m_image.errorText()));
        return;
    }

    // The new build is read with these once the device is back.
    QString password;
    QString error;
    if (CPasswordSource::fromFileOrEnvironment(m_passwordFile, &password, &error)
        == CPasswordSource::Found)
        m_device->setPassword(password);
    if (!m_user.isEmpty())
        m_device->setUserId(m_user);
    // The device's start-up wait is its DHCP allowance plus 110 s; only the allowance is
    // added to the time the image itself needs.
    const int extraWaitMs = m_device->startupWaitTime() - 110000;
    m_waitMs = m_waitSeconds > 0 ? m_waitSeconds * 1000 : startupWaitMs(m_imageBytes, extraWaitMs);
    m_device->setStartupLimit(m_waitMs);

    // The session's bootloader part, as the wizard and nerovia-cli upgrade run it.
    m_session = CUpgradeCommand::makeSession();
    m_session->setDevice(m_device.get());
    m_session->setImage(&m_image);
    connect(
        m_session.get(), &CUpgradeSession::stepEntered, this, &CRecoverCommand::slotStepEntered);
    connect(
        m_session.get(), &CUpgradeSession::finished, this, &CRecoverCommand::slotSessionFinished);
    connect(m_session.get(), &CUpgradeSession::temporaryAddressGiven, this,
        &CRecoverCommand::tellTemporaryAddress);
    // Only the build is read with the password given; none is asked for.
    connect(m_session.get(), &CUpgradeSession::authenticationRequired, m_session.get(),
        &CUpgradeSession::failAuthentication);
    connect(m_device.get(), &CNeroviaDev::fileTransferProgress, this,
        [this](CNeroviaDev::State state, int done, int total) {
            if (state == CNeroviaDev::StateTransferring)
                m_progress->update(done, total);
        });
    if (!m_session->startRecovery())
        fail(ExitTransfer, tr("the download could not start"));
}

void CRecoverCommand::slotStepEntered(int step)
{
    switch (step) {
    case CUpgradeSession::StepStartUpgrade:
        tell(
            QStringLiteral("waiting"), tr("waiting for %1 to ask for an address ...").arg(m_antId));
        break;
    case CUpgradeSession::StepTransfer: {
        const QString address = m_device->bootLoaderAddress().toString();
        tell(QStringLiteral("address"), tr("%1 gets the address %2").arg(m_antId, address),
            {{QStringLiteral("address"), address}});
        m_progress->begin(QStringLiteral("transfer"), tr("transfer"));
        break;
    }
    case CUpgradeSession::StepStartup:
        m_progress->end();
        tell(QStringLiteral("transferred"),
            tr("image transferred; waiting up to %1 s for %2 to start it ...")
                .arg(m_waitMs / 1000)
                .arg(m_antId),
            {{QStringLiteral("wait_seconds"), m_waitMs / 1000}});
        // The device says nothing while it writes the image and starts it; the image's size
        // tells how long the writing takes.
        m_startup->start(
            int(qMin<qint64>(CNeroviaDev::flashTimeMs(m_imageBytes), m_waitMs)), m_waitMs);
        break;
    case CUpgradeSession::StepGetInfo:
        m_startup->finish();
        break;
    default:
        break;
    }
}

void CRecoverCommand::slotSessionFinished(CNeroviaDev::Error error, int step)
{
    m_progress->end();
    if (error == CNeroviaDev::ErrorNone) {
        // The device told its build.
        reportBack(m_device->build(false));
        return;
    }
    if (step == CUpgradeSession::StepGetInfo) {
        // The device is back; only its build stays unknown.
        reportBack(QString());
        return;
    }
    m_startup->stop();
    if (error == CNeroviaDev::ErrorStartup) {
        // The bootloader tells in its flags why it did not start the image.
        const QString text = CDeviceCommand::backInBootLoaderText(*m_device);
        tell(QStringLiteral("bootloader"), text,
            {{QStringLiteral("id"), m_antId},
                {QStringLiteral("flags"),
                    m_device->property(DeviceProperty::BootLoaderFlags).toInt()},
                {QStringLiteral("reasons"),
                    CDevWizard(*m_device).bootLoaderReasons(QStringLiteral(" "))}});
        fail(ExitTransfer,
            CDeviceCommand::failureText(CNeroviaDev::ErrorStartup, QString()) + QLatin1Char(' ')
                + text);
        return;
    }
    QString details;
    CNeroviaDev::bootLoaderDownloadError(m_device->bootLoaderError(), &details);
    const QString summary = m_session->failureSummary();
    QString text = CDeviceCommand::failureText(
        error, m_device->bootLoaderError() == CBootLoaderClient::NoError ? QString() : details);
    if (!summary.isEmpty())
        text = summary + QLatin1Char(' ') + text;
    fail(m_device->bootLoaderError() == CBootLoaderClient::SocketFailure ? ExitHost : ExitTransfer,
        text);
}

void CRecoverCommand::reportBack(const QString &build)
{
    const bool matches = build.isEmpty() || build == m_imageVersion;
    if (output()->isJson()) {
        output()->printJson({{QStringLiteral("id"), m_antId}, {QStringLiteral("ok"), matches},
            {QStringLiteral("mode"), QStringLiteral("operational")},
            {QStringLiteral("build"), build}, {QStringLiteral("image_version"), m_imageVersion}});
    } else if (build.isEmpty()) {
        output()->print(tr("%1 is back in operational mode (its build cannot be read without "
                           "its password)")
                            .arg(m_antId));
    } else {
        output()->print(tr("%1 is back in operational mode with build %2").arg(m_antId, build));
    }
    if (!matches) {
        fail(ExitTransfer,
            tr("%1 runs build %2, not the image's %3").arg(m_antId, build, m_imageVersion));
        return;
    }
    finish(ExitSuccess);
}

int CRecoverCommand::startupWaitMs(qint64 imageBytes, int extraWaitMs)
{
    // As the device's upgrade action reckons.
    const qint64 wait = qMax(0, extraWaitMs) + CNeroviaDev::flashTimeMs(imageBytes)
        + CNeroviaDev::StartupAfterFlashMs;
    return int(qMin<qint64>(wait, 3600 * 1000));
}
