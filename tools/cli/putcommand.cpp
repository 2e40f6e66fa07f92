/*
 * Uploads one local file or standard input to a device, as text or Base64. parseArguments settles
 * the device file name and reads the whole content into memory, so bad input is refused before
 * startAction is given a device. startAction checks the protocol version and starts the transfer
 * in the chosen form. actionSucceeded reports on the content kept since parsing.
 */
#include "putcommand.h"

#include "clioutput.h"
#include "cliusage.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

QString CPutCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CPutCommand::details() const
{
    return tr("FILE \"-\" reads standard input. The device stores it under NAME (default: the "
              "file's own name). --base64 moves the bytes unchanged, which binary files need "
              "(devices of protocol version 1.2 and later).");
}

void CPutCommand::addOptions(QCommandLineParser *parser)
{
    // Adds the options common to device commands first; the two below are specific to this one.
    CDeviceCommand::addOptions(parser);
    parser->addOption(QCommandLineOption(
        QStringLiteral("name"), tr("Name of the file on the device."), QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(
        QStringLiteral("base64"), tr("Transfer the file Base64-encoded (binary files).")));
}

bool CPutCommand::parseArguments(
    const QCommandLineParser *parser, const QStringList &arguments, QString *error)
{
    if (arguments.size() != 1) {
        *error = arguments.isEmpty() ? tr("the FILE to upload is missing")
                                     : tr("unexpected argument \"%1\"").arg(arguments.at(1));
        return false;
    }
    m_localFile = arguments.first();
    m_base64 = parser->isSet(QStringLiteral("base64"));
    m_remoteName = parser->value(QStringLiteral("name"));
    // "logs/a.txt" is stored as "a.txt" unless --name is given. Standard input has no name to
    // borrow, so there the name stays empty and is refused below.
    if (m_remoteName.isEmpty() && m_localFile != QLatin1String("-"))
        m_remoteName = QFileInfo(m_localFile).fileName();
    if (m_remoteName.isEmpty()) {
        *error = tr("--name is needed for standard input");
        return false;
    }
    for (const QChar c : std::as_const(m_remoteName)) {
        // Space to "~" (0x7e) passes; a tab fails as a control character and "é" (0xe9) as too
        // large.
        if (c.category() == QChar::Other_Control || c.unicode() > 0x7e) {
            *error = tr("the device file name must be printable ASCII");
            return false;
        }
    }
    QFile file;
    // The name is set first and the open() after the comma gives the result; both branches leave
    // the reason for a failure in file.
    const bool opened = m_localFile == QLatin1String("-")
        ? file.open(stdin, QIODevice::ReadOnly)
        : (file.setFileName(m_localFile), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = tr("cannot read %1: %2").arg(m_localFile, file.errorString());
        return false;
    }
    m_content = file.readAll();
    // A zero byte is the only sign of binary data looked for; with --base64 the content is not
    // checked.
    if (!m_base64 && m_content.contains('\0')) {
        *error = tr("%1 holds binary data; upload it with --base64").arg(m_localFile);
        return false;
    }
    return true;
}

bool CPutCommand::startAction(CNeroviaDev *device, QString *error)
{
    // The version is one number, major times ten plus minor: 12 is 1.2, while 11 is refused and
    // shown as "1.1".
    if (m_base64 && device->mdapVersion() < 12) {
        *error = tr("%1 speaks protocol version %2.%3; --base64 needs 1.2")
                     .arg(device->antId())
                     .arg(device->mdapVersion() / 10)
                     .arg(device->mdapVersion() % 10);
        return false;
    }
    output()->note(tr("uploading %1 as %2 ...").arg(m_localFile, m_remoteName));
    // The plain form carries text, one byte a character.
    return m_base64 ? device->uploadFile(m_remoteName, m_content)
                    : device->uploadFile(m_remoteName, QString::fromLatin1(m_content));
}

// Size and SHA-256 are computed from the local bytes before any Base64 encoding, so they can be
// compared with the source file; nothing is read back from the device.
int CPutCommand::actionSucceeded(CNeroviaDev *device, const QString &, const QByteArray &)
{
    if (output()->isJson())
        output()->printJson({{QStringLiteral("id"), device->antId()},
            {QStringLiteral("name"), m_remoteName}, {QStringLiteral("bytes"), m_content.size()},
            {QStringLiteral("sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(m_content, QCryptographicHash::Sha256).toHex())}});
    else
        output()->note(tr("%1 bytes uploaded as %2").arg(m_content.size()).arg(m_remoteName));
    return ExitSuccess;
}
