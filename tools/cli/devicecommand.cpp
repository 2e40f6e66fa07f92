/*
 * Runs one action on one device that is already in operation. start() fetches a password if one
 * was supplied and begins the search; slotFound() takes the device over and calls runAction(),
 * whose startAction() begins the command's own work. The device then answers through
 * slotActionFinished() or slotActionFailed(). A refused login without a supplied password asks on
 * the terminal and goes back to runAction(). The text functions at the end word the failures and
 * the hints that go with them.
 */
#include "devicecommand.h"

#include "clioutput.h"
#include "devicelookup.h"
#include "deviceproperties.h"
#include "devwizard.h"
#include "downloadportcheck.h"
#include "mdapclient.h"
#include "passwordsource.h"

#include <QCommandLineParser>
#include <QCoreApplication>

CDeviceCommand::CDeviceCommand(CCliOutput *output, QObject *parent)
    : CCliCommand(output, parent)
{ }

// The signals are cut before the abort, so that nothing the device emits while stopping calls a
// slot of an object under destruction.
CDeviceCommand::~CDeviceCommand()
{
    if (m_device) {
        m_device->disconnect(this);
        m_device->abort();
    }
}

QList<CCliCommand::ExitCode> CDeviceCommand::exitCodes() const
{
    return {ExitSuccess, ExitUsage, ExitNotFound, ExitAuthentication, ExitTransfer};
}

void CDeviceCommand::addOptions(QCommandLineParser *parser)
{
    parser->addOption(QCommandLineOption(QStringLiteral("user"),
        tr("User name for the device (default: none)."), QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(QStringLiteral("password-file"),
        tr("Read the device password from the first line of FILE (\"-\": standard input). "
           "Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(QStringLiteral("timeout"),
        tr("Look for the device for at most SECONDS (default %1).").arg(DefaultSearchSeconds),
        QStringLiteral("SECONDS")));
}

// Takes the identifier off the front and leaves the rest to parseArguments(): "ID NAME" passes on
// just "NAME". Without --timeout, m_searchSeconds stays as it was.
bool CDeviceCommand::parse(const QCommandLineParser *parser, QString *error)
{
    QStringList arguments = parser->positionalArguments();
    if (arguments.isEmpty()) {
        *error = tr("the device identifier ID is missing");
        return false;
    }
    m_antId = arguments.takeFirst();
    m_user = parser->value(QStringLiteral("user"));
    m_passwordFile = parser->value(QStringLiteral("password-file"));
    if (parser->isSet(QStringLiteral("timeout"))
        && !parseSeconds(parser->value(QStringLiteral("timeout")), 3600, &m_searchSeconds)) {
        *error = tr("--timeout wants a number of seconds from 1 to 3600");
        return false;
    }
    return parseArguments(parser, arguments, error);
}

void CDeviceCommand::start()
{
    QString error;
    QString warning;
    // A password that cannot be read ends the command before any search. When none was given the
    // search goes on without one, and the question is put off until the device refuses the login.
    switch (CPasswordSource::fromFileOrEnvironment(m_passwordFile, &m_password, &error, &warning)) {
    case CPasswordSource::Found:
        m_havePassword = true;
        break;
    case CPasswordSource::Failed:
        fail(ExitUsage, error);
        return;
    case CPasswordSource::Cancelled:
        finish(ExitInterrupted);
        return;
    default:
        break;
    }
    if (!warning.isEmpty())
        output()->warning(warning);
    output()->note(tr("looking for %1 ...").arg(m_antId));
    m_lookup = std::make_unique<CDeviceLookup>();
    connect(m_lookup.get(), &CDeviceLookup::found, this, &CDeviceCommand::slotFound);
    connect(m_lookup.get(), &CDeviceLookup::notFound, this, &CDeviceCommand::slotNotFound);
    // The signals are connected by now, so a quick answer is not lost. The limit is passed in
    // milliseconds; the largest, 3600 s, is 3600000 and fits an int.
    m_lookup->start(m_antId, m_searchSeconds * 1000, CDeviceLookup::OperationalOnly);
}

// Either pointer may still be null: during the search there is a lookup but no device yet.
void CDeviceCommand::interrupt()
{
    if (m_lookup)
        m_lookup->stop();
    if (m_device)
        m_device->abort();
    finish(ExitInterrupted);
}

// A device that was seen, but in its bootloader, also ends here, because the search wants
// operational software. It gets its own message, since "not found" would send the user looking for
// a cable fault.
void CDeviceCommand::slotNotFound()
{
    if (m_lookup->otherMode()) {
        const std::unique_ptr<CNeroviaDev> device = m_lookup->takeDevice();
        fail(ExitNotFound, bootLoaderModeText(m_antId, name(), device.get()));
        return;
    }
    const QString ports = portsWithoutAddressText(m_lookup->portsWithoutAddress());
    fail(ExitNotFound,
        tr("device %1 not found within %2 s (is it connected and running? see nerovia-cli list)")
                .arg(m_antId)
                .arg(m_searchSeconds)
            + (ports.isEmpty() ? QString() : QStringLiteral("; ") + ports));
}

// Ownership moves from the lookup to m_device, which must last until the action has ended. The
// signals are connected and the login data set before runAction(), because the action may use both
// at once. User name and password are left untouched on the device object when not given.
void CDeviceCommand::slotFound()
{
    m_device = m_lookup->takeDevice();
    output()->note(tr("found %1 on %2").arg(m_antId, m_device->interface().adapterName()));
    connect(
        m_device.get(), &CNeroviaDev::actionFinished, this, &CDeviceCommand::slotActionFinished);
    connect(m_device.get(), &CNeroviaDev::actionFailed, this, &CDeviceCommand::slotActionFailed);
    if (!m_user.isEmpty())
        m_device->setUserId(m_user);
    if (m_havePassword)
        m_device->setPassword(m_password);
    runAction();
}

// Called again after each password typed in, so startAction() must be able to start the same
// action repeatedly on the same device object.
void CDeviceCommand::runAction()
{
    QString error;
    if (!startAction(m_device.get(), &error))
        fail(ExitTransfer, error.isEmpty() ? tr("the device refused the request") : error);
}

void CDeviceCommand::slotActionFinished(
    CNeroviaDev::Action, const QString &result, const QByteArray &data)
{
    // A result that comes in after an interrupt is dropped here; finish() would ignore the exit
    // code, but actionSucceeded() would still process the data.
    if (isFinished())
        return;
    finish(actionSucceeded(m_device.get(), result, data));
}

void CDeviceCommand::slotActionFailed(
    CNeroviaDev::Action, CNeroviaDev::Error error, const QString &details)
{
    if (isFinished())
        return;
    // Asks only if no password came from the file or the environment: a wrong one from there fails
    // at once, so a script is not held up by a question. A typed password leaves m_havePassword
    // false, which allows another try until MaxPasswordPrompts is reached; then the ordinary
    // failure below is reported.
    if (error == CNeroviaDev::ErrorAuthentication && !m_havePassword
        && m_prompts < MaxPasswordPrompts) {
        ++m_prompts;
        QString password;
        QString promptError;
        const QString user = m_user.isEmpty() ? QString() : m_user + QLatin1Char('@');
        switch (CPasswordSource::prompt(
            tr("Password for %1%2: ").arg(user, m_antId), &password, &promptError)) {
        case CPasswordSource::Found:
            m_device->setPassword(password);
            password.fill(QLatin1Char('\0'));
            runAction();
            return;
        case CPasswordSource::Cancelled:
            finish(ExitInterrupted);
            return;
        case CPasswordSource::Failed:
            fail(ExitAuthentication, promptError);
            return;
        case CPasswordSource::NotGiven:
            fail(ExitAuthentication,
                failureText(error, details)
                    + tr(" Give the password with --password-file FILE or NEROVIA_PASSWORD."));
            return;
        }
    }
    QString text = failureText(error, details, deviceFileName());
    // A password without a user name is a likely cause of the refusal, so the hint is added just
    // for that combination.
    if (error == CNeroviaDev::ErrorAuthentication && m_havePassword && m_user.isEmpty())
        text += missingUserHint();
    fail(exitCodeFor(error), text);
}

// device may be null; the reasons in parentheses are then left out. The three values go into one
// arg() call, which replaces them in a single pass, so a '%' followed by a digit inside one of
// them is not taken for a placeholder.
QString CDeviceCommand::bootLoaderModeText(
    const QString &antId, const QString &command, const CNeroviaDev *device)
{
    const QString reasons
        = device ? CDevWizard(*device).bootLoaderReasons(QStringLiteral(" ")) : QString();
    return tr("%1 runs its bootloader, not its operational software%2; %3 works only on a "
              "device that runs its operational software (bring it back with nerovia-cli "
              "recover %1 IMAGE)")
        .arg(antId, reasons.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reasons), command);
}

QString CDeviceCommand::backInBootLoaderText(const CNeroviaDev &device)
{
    // Shows the low byte as two hex digits: 5 gives "0x05" and 0x1a3 gives "0xa3".
    const QString flags = QStringLiteral("0x%1").arg(
        device.property(DeviceProperty::BootLoaderFlags).toUInt() & 0xff, 2, 16, QLatin1Char('0'));
    const QString reasons = CDevWizard(device).bootLoaderReasons(QStringLiteral(" "));
    if (reasons.isEmpty())
        return tr("The device is back in its bootloader (flags %1).").arg(flags);
    return tr("The device is back in its bootloader (flags %1): %2").arg(flags, reasons);
}

QString CDeviceCommand::temporaryAddressText(const QString &port, const CIpAddress &address)
{
    return tr("port %1 has no IPv4 address: it has the temporary address %2 while this command "
              "runs")
        .arg(port, address.toString(true));
}

// Each pair is a port name and the reason it got no temporary address; an empty reason selects the
// wording that points to recover and upgrade. An empty list gives an empty string, which
// slotNotFound() tests before it adds the separator.
QString CDeviceCommand::portsWithoutAddressText(const QList<QPair<QString, QString>> &ports)
{
    QStringList parts;
    for (const auto &port : ports) {
        parts.append(port.second.isEmpty()
                ? tr("port %1 has no IPv4 address, so nothing is heard on it (recover and "
                     "upgrade give it a temporary one)")
                      .arg(port.first)
                : tr("port %1 has no IPv4 address and got no temporary one: %2")
                      .arg(port.first, port.second));
    }
    return parts.join(QStringLiteral("; "));
}

// Every verdict other than NoPrivilege gets the second wording, which blames another program, so
// call this only after the check has failed.
QString CDeviceCommand::downloadPortsText(const CDownloadPortCheck &check)
{
    if (check.verdict() == CDownloadPortCheck::NoPrivilege)
        return tr("cannot open BOOTP port 67 and TFTP port 69 to answer its bootloader: %1 (see "
                  "nerovia-cli check); it is left as it is")
            .arg(check.remedy());
    return tr("cannot answer its bootloader on %1: %2; stop that program while upgrading, or "
              "connect the device to another interface (see nerovia-cli check); it is left as "
              "it is")
        .arg(CCliOutput::cleanPeerText(check.interfaceName(), false),
            check.problems().join(QStringLiteral("; ")));
}

// Starts with a blank because it is appended to a finished sentence.
QString CDeviceCommand::missingUserHint()
{
    return tr(" A user name may be missing: give it with --user NAME.");
}

// Errors without a case of their own count as transfer failures, including values added to the
// enumeration later.
CCliCommand::ExitCode CDeviceCommand::exitCodeFor(CNeroviaDev::Error error)
{
    switch (error) {
    case CNeroviaDev::ErrorNone:
        return ExitSuccess;
    case CNeroviaDev::ErrorAuthentication:
        return ExitAuthentication;
    default:
        return ExitTransfer;
    }
}

QString CDeviceCommand::failureText(
    CNeroviaDev::Error error, const QString &details, const QString &fileName)
{
    // The catalogue speaks to the wizard's user; on the console there is no wizard to restart.
    // The wizard gives up on a device that answers "invalid argument" or "internal error"
    // as on one that went silent; a technician needs to know it did answer.
    const auto answered = [&details](CMdapClient::Error answer) {
        // Compares the start of the details with the client's own error text. This works only
        // while the details begin with exactly that text, in the same language.
        return details.startsWith(CMdapClient::errorText(answer));
    };
    QString text;
    // The special cases come before the catalogue text. A configuration file error without a file
    // name falls through to the catalogue, as does a dead device whose details match neither
    // answer.
    if (error == CNeroviaDev::ErrorAuthentication)
        text = tr("Authentication failed! The device refused the user name and password.");
    else if (error == CNeroviaDev::ErrorConfigFile && !fileName.isEmpty())
        text = tr("The device cannot open the file \"%1\".")
                   .arg(CCliOutput::cleanPeerText(fileName, false));
    else if (error == CNeroviaDev::ErrorDeviceDied && answered(CMdapClient::InvalidArgument))
        text = tr("The device refused the request: it does not know the command or its "
                  "argument.");
    else if (error == CNeroviaDev::ErrorDeviceDied && answered(CMdapClient::DeviceInternal))
        text = tr("The device answered with an internal error.");
    else
        text = CCliOutput::oneLine(CDevWizard::errorText(error));
    // The details are cleaned without keeping line breaks, so the message stays on one line:
    // "a\nb" is shown as "(a?b)".
    if (!details.isEmpty())
        text += QStringLiteral(" (%1)").arg(CCliOutput::cleanPeerText(details, false));
    return text;
}
