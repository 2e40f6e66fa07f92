/*
 * Holds what the subcommands share: ending exactly once, the wording of the exit codes and the
 * reading of a seconds value. A command ends through finish(), or through fail() when there is an
 * error to print first; whichever comes first fixes the exit code. The finished signal follows
 * later from the event loop.
 */
#include "clicommand.h"

#include "clioutput.h"

#include <QCoreApplication>
#include <QTimer>

CCliCommand::CCliCommand(CCliOutput *output, QObject *parent)
    : QObject(parent)
    , m_output(output)
{ }

CCliCommand::~CCliCommand() = default;

QString CCliCommand::details() const
{
    return QString();
}

QString CCliCommand::exitCodeText(ExitCode code)
{
    switch (code) {
    case ExitSuccess:
        return QCoreApplication::translate("CCliCommand", "success");
    case ExitUsage:
        return QCoreApplication::translate("CCliCommand",
            "usage or local error (a bad option or argument, a file that cannot be read or "
            "written)");
    case ExitNotFound:
        return QCoreApplication::translate(
            "CCliCommand", "device not found, or not in the mode the command needs");
    case ExitAuthentication:
        return QCoreApplication::translate("CCliCommand", "authentication failed");
    case ExitTransfer:
        return QCoreApplication::translate("CCliCommand", "transfer or upgrade failed");
    case ExitHost:
        return QCoreApplication::translate(
            "CCliCommand", "this computer cannot do it (ports, privileges)");
    case ExitInterrupted:
        return QCoreApplication::translate("CCliCommand", "interrupted (Ctrl+C)");
    }
    return QString();
}

// Appends ExitInterrupted when the command does not list it, since Ctrl+C can end any command.
// Codes are right-aligned to three columns, so 5 lines up under the last digit of 130.
QString CCliCommand::exitCodeHelp() const
{
    QString text = QCoreApplication::translate("CCliCommand", "Exit codes:") + QLatin1Char('\n');
    QList<ExitCode> codes = exitCodes();
    if (!codes.contains(ExitInterrupted))
        codes.append(ExitInterrupted);
    for (ExitCode code : codes)
        text += QStringLiteral("  %1  %2\n").arg(int(code), 3).arg(exitCodeText(code));
    return text;
}

// With max 60, " 30 " gives 30, while "0", "61" and "1.5" are refused. *seconds is written only on
// success, so a default stored there survives a bad value.
bool CCliCommand::parseSeconds(const QString &text, int max, int *seconds)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > max)
        return false;
    *seconds = value;
    return true;
}

void CCliCommand::finish(int exitCode)
{
    if (m_finished)
        return;
    // Set at once, not when the signal goes out, so that a second finish() or fail() in the
    // meantime is ignored.
    m_finished = true;
    m_exitCode = exitCode;
    // From the event loop, so that a command may finish from inside a library's signal.
    QTimer::singleShot(0, this, [this, exitCode]() { Q_EMIT finished(exitCode); });
}

void CCliCommand::fail(int exitCode, const QString &message)
{
    // Checked here as well as in finish(), otherwise a late failure would still print its error
    // after the command has ended.
    if (m_finished)
        return;
    m_output->error(message, exitCode);
    finish(exitCode);
}
