/*
 * Fetches one file from a device and delivers it to standard output, to a local file or inside a
 * JSON object. parseArguments() turns down an unusable target before the transfer, startAction()
 * begins the plain or the Base64 download, and actionSucceeded() turns the result into bytes,
 * hashes them and hands them on. m_base64 ties the last two together: it selects the download and
 * later tells which result argument carries the content.
 */
#include "getcommand.h"

#include "clioutput.h"
#include "cliusage.h"
#include "outputfile.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonObject>

QString CGetCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CGetCommand::details() const
{
    return tr("Writes the file to standard output, or to FILE with -o: a regular file is "
              "replaced only once the whole file has arrived (keeping its permissions, but "
              "never a set-ID bit), a character device or FIFO is written into, a directory is "
              "refused, and so is a symbolic link unless --follow-symlinks is given. --base64 "
              "moves the bytes unchanged, which binary files need (devices of protocol version "
              "1.2 and later).");
}

void CGetCommand::addOptions(QCommandLineParser *parser)
{
    // Without this call the command would lose the options its base class defines.
    CDeviceCommand::addOptions(parser);
    parser->addOption(QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
        tr("Write the file to FILE instead of standard output."), QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(
        QStringLiteral("base64"), tr("Transfer the file Base64-encoded (binary files).")));
    parser->addOption(QCommandLineOption(QStringLiteral("follow-symlinks"),
        tr("When FILE is a symbolic link, write to the file it points to (by default a link "
           "is refused: in a shared folder another user may have put it there).")));
}

bool CGetCommand::parseArguments(
    const QCommandLineParser *parser, const QStringList &arguments, QString *error)
{
    // Exactly one name is accepted. Of several, the second is quoted in the error: the arguments a
    // b c give "unexpected argument "b"".
    if (arguments.size() != 1) {
        *error = arguments.isEmpty() ? tr("the device file NAME is missing")
                                     : tr("unexpected argument \"%1\"").arg(arguments.at(1));
        return false;
    }
    m_fileName = arguments.first();
    m_outputFile = parser->value(QStringLiteral("output"));
    // A path that cannot take the file is the user's to mend: say so before the device
    // is asked for anything.
    m_followLinks = parser->isSet(QStringLiteral("follow-symlinks"));
    // An empty path stands for standard output, which needs none of these checks.
    if (!m_outputFile.isEmpty()) {
        // The kind depends on m_followLinks, so the option has to be read before this call.
        const COutputFile::Kind kind = COutputFile::kindOf(m_outputFile, m_followLinks);
        if (kind == COutputFile::Directory) {
            *error = tr("cannot write %1: it is a directory").arg(m_outputFile);
            return false;
        }
        if (kind == COutputFile::SymbolicLink) {
            *error = tr("cannot write %1: it is a symbolic link (--follow-symlinks writes to "
                        "the file it points to)")
                         .arg(m_outputFile);
            return false;
        }
        const QString folder = QFileInfo(m_outputFile).absolutePath();
        // Only a target that does not exist yet needs its folder checked. For a bare name such as
        // out.bin, absolutePath() is the current directory.
        if (kind == COutputFile::Missing && !QFileInfo(folder).isDir()) {
            *error = tr("cannot write %1: there is no folder %2").arg(m_outputFile, folder);
            return false;
        }
    }
    m_base64 = parser->isSet(QStringLiteral("base64"));
    return true;
}

bool CGetCommand::startAction(CNeroviaDev *device, QString *error)
{
    // The version is a single number, ten times the major part plus the minor: 11 is shown as 1.1
    // and refused, 12 is 1.2 and passes.
    if (m_base64 && device->mdapVersion() < 12) {
        *error = tr("%1 speaks protocol version %2.%3; --base64 needs 1.2")
                     .arg(device->antId())
                     .arg(device->mdapVersion() / 10)
                     .arg(device->mdapVersion() % 10);
        return false;
    }
    output()->note(tr("downloading %1 ...").arg(m_fileName));
    return m_base64 ? device->downloadFileBase64(m_fileName) : device->downloadFile(m_fileName);
}

int CGetCommand::actionSucceeded(CNeroviaDev *device, const QString &result, const QByteArray &data)
{
    // A plain transfer carries text; a Base64 one hands over the decoded bytes.
    const QByteArray bytes = m_base64 ? data : result.toLatin1();
    // Size and hash are taken from the very bytes that are delivered, so a script can compare them
    // with the saved file.
    QJsonObject summary {{QStringLiteral("id"), device->antId()},
        {QStringLiteral("name"), m_fileName}, {QStringLiteral("bytes"), bytes.size()},
        {QStringLiteral("sha256"),
            QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}};
    // Without --json only the content goes to standard output: a summary there would end up in the
    // file when the output is redirected.
    if (m_outputFile.isEmpty()) {
        if (output()->isJson()) {
            // Raw bytes would break the JSON line, so they travel in it as Base64, even when the
            // transfer itself was plain.
            summary.insert(QStringLiteral("content_base64"), QString::fromLatin1(bytes.toBase64()));
            output()->printJson(summary);
        } else if (!output()->writeRaw(bytes)) {
            output()->error(tr("cannot write to standard output"), ExitTransfer);
            return ExitTransfer;
        }
        return ExitSuccess;
    }
    QString error;
    if (!COutputFile::write(m_outputFile, bytes, &error, m_followLinks)) {
        // The download arrived; what failed is this computer's side.
        output()->error(error, ExitUsage);
        return ExitUsage;
    }
    // Added only after the write succeeded, so a summary that names a file means the file was
    // written.
    summary.insert(QStringLiteral("file"), m_outputFile);
    if (output()->isJson())
        output()->printJson(summary);
    else
        output()->note(tr("%1 bytes written to %2").arg(bytes.size()).arg(m_outputFile));
    return ExitSuccess;
}
