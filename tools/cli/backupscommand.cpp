/*
 * Prints the configuration backups below the default root, for one device or for all, as a JSON
 * object or a line of text per backup. parse() stores the ID that start() passes on as the filter,
 * so it has to run first. start() does all its work in one call and ends the command through
 * finish().
 */
#include "backupscommand.h"

#include "clioutput.h"
#include "cliusage.h"
#include "configbackup.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

QString CBackupsCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CBackupsCommand::details() const
{
    return tr("Lists the backups below %1, of device ID or of all devices, newest first: "
              "device, time (UTC), state (pending: saved before an upgrade and not yet back "
              "on the device; restored; saved: taken with nerovia-cli backup), files, folder.")
        .arg(CConfigBackup::defaultRoot());
}

// An empty list is no failure: start() ends with ExitSuccess then too.
QList<CCliCommand::ExitCode> CBackupsCommand::exitCodes() const
{
    return {ExitSuccess, ExitUsage};
}

void CBackupsCommand::addOptions(QCommandLineParser *) { }

bool CBackupsCommand::parse(const QCommandLineParser *parser, QString *error)
{
    // One ID at most. The message names the second argument, the first one that is too many.
    const QStringList arguments = parser->positionalArguments();
    if (arguments.size() > 1) {
        *error = tr("unexpected argument \"%1\"").arg(arguments.at(1));
        return false;
    }
    // value(0) yields an empty string when no ID was given, where at(0) would be out of range.
    m_antId = arguments.value(0);
    return true;
}

void CBackupsCommand::start()
{
    const QList<CConfigBackup> backups = CConfigBackup::list(CConfigBackup::defaultRoot(), m_antId);
    for (const CConfigBackup &backup : backups) {
        const QString created = backup.created.toUTC().toString(Qt::ISODate);
        if (output()->isJson()) {
            QJsonArray files;
            for (const CConfigBackup::File &file : backup.files)
                files.append(file.name);
            output()->printJson(
                {{QStringLiteral("id"), backup.antId}, {QStringLiteral("created"), created},
                    {QStringLiteral("state"), CConfigBackup::stateName(backup.state)},
                    {QStringLiteral("board"), backup.board},
                    {QStringLiteral("build_before"), backup.buildBefore},
                    {QStringLiteral("build_after"), backup.buildAfter},
                    {QStringLiteral("files"), files}, {QStringLiteral("folder"), backup.folder()}});
        } else {
            // The text line passes the device ID and the file names through cleanPeerText(); the
            // JSON branch hands them over as they are. One arg() call fills all five places in a
            // single pass, so a "%1" inside a file name is not replaced in turn.
            output()->print(
                QStringLiteral("%1  %2  %3  %4  %5")
                    .arg(CCliOutput::cleanPeerText(backup.antId, false), created,
                        CConfigBackup::stateName(backup.state),
                        backup.isEmpty() ? tr("(no files)")
                                         : CCliOutput::cleanPeerText(backup.fileNames(), false),
                        backup.folder()));
        }
    }
    // Given in both output modes, so an empty result is not just silence.
    if (backups.isEmpty())
        output()->note(tr("no backups below %1").arg(CConfigBackup::defaultRoot()));
    finish(ExitSuccess);
}

// The command holds nothing open between calls, so there is nothing to undo.
void CBackupsCommand::interrupt()
{
    finish(ExitInterrupted);
}
