/*
 * Sends the words after the device identifier to the device as one command line and prints its
 * answer. parseArguments() builds and checks m_command, startAction() sends it, and
 * actionSucceeded() prints the answer as text or JSON.
 */
#include "execcommand.h"

#include "clioutput.h"
#include "cliusage.h"

#include <QJsonObject>

QString CExecCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CExecCommand::details() const
{
    return tr("The words after ID make the command line, joined by blanks; options go before "
              "ID. Example: nerovia-cli exec NV0001 language list");
}

bool CExecCommand::parseArguments(
    const QCommandLineParser *, const QStringList &arguments, QString *error)
{
    m_command = arguments.join(QLatin1Char(' ')).trimmed();
    if (m_command.isEmpty()) {
        *error = tr("the COMMAND to run is missing");
        return false;
    }
    // trimmed() only clears the ends, so a tab or line break inside a quoted argument is still
    // found and refused here.
    for (const QChar c : std::as_const(m_command)) {
        if (c.category() == QChar::Other_Control) {
            *error = tr("the command may not contain control characters");
            return false;
        }
    }
    return true;
}

bool CExecCommand::startAction(CNeroviaDev *device, QString *)
{
    // *error stays empty, so a false return gets the general refusal text of runAction().
    return device->execCli(m_command);
}

int CExecCommand::actionSucceeded(CNeroviaDev *device, const QString &result, const QByteArray &)
{
    // --json escapes control characters itself and keeps the device's answer, its line
    // ends made LF as in the text output.
    if (output()->isJson()) {
        const QString lines = QString(result).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        output()->printJson({{QStringLiteral("id"), device->antId()},
            {QStringLiteral("command"), m_command}, {QStringLiteral("output"), lines}});
        return ExitSuccess;
    }
    const QString text = CCliOutput::cleanPeerText(result, true);
    // A command may succeed without a word; print() would add a line break and leave an empty
    // line.
    if (!text.isEmpty())
        output()->print(text);
    return ExitSuccess;
}
