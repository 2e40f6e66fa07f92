/*
 * Turns a command line into one running subcommand. start() lets CCliUsage answer plain usage and
 * version requests, creates the command by name, builds a parser from the common options plus the
 * command's own, and lets the command read the result before it is started. Help and usage errors
 * end inside start(); otherwise the exit code arrives later through finished(), once the caller
 * runs the event loop. m_command keeps the command alive in the meantime, which is also how
 * interrupt() reaches it.
 */
#include "cliapp.h"

#include "backupscommand.h"
#include "checkcommand.h"
#include "clicommand.h"
#include "clioutput.h"
#include "cliusage.h"
#include "execcommand.h"
#include "getcommand.h"
#include "infocommand.h"
#include "listcommand.h"
#include "putcommand.h"
#include "recovercommand.h"
#include "upgradecommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace {

const char programName[] = "nerovia-cli";

} // namespace

// The output is borrowed, not owned: it must outlive this object and the command, which is given
// the same pointer.
CCliApp::CCliApp(CCliOutput *output, QObject *parent)
    : QObject(parent)
    , m_output(output)
{ }

// Defined here because the header only forward-declares CCliCommand, and the unique_ptr needs the
// complete type to delete it.
CCliApp::~CCliApp() = default;

QStringList CCliApp::commandNames()
{
    return CCliUsage::commandNames();
}

// Names are compared exactly, case included; an unknown one gives nullptr, which start() turns
// into a usage error. backup and restore are the upgrade command's class in another mode, so a
// change there touches three subcommands.
std::unique_ptr<CCliCommand> CCliApp::createCommand(const QString &name, CCliOutput *output)
{
    if (name == QLatin1String("list"))
        return std::make_unique<CListCommand>(output);
    if (name == QLatin1String("info"))
        return std::make_unique<CInfoCommand>(output);
    if (name == QLatin1String("exec"))
        return std::make_unique<CExecCommand>(output);
    if (name == QLatin1String("get"))
        return std::make_unique<CGetCommand>(output);
    if (name == QLatin1String("put"))
        return std::make_unique<CPutCommand>(output);
    if (name == QLatin1String("recover"))
        return std::make_unique<CRecoverCommand>(output);
    if (name == QLatin1String("upgrade"))
        return std::make_unique<CUpgradeCommand>(output);
    if (name == QLatin1String("backup"))
        return std::make_unique<CUpgradeCommand>(output, CUpgradeCommand::ModeBackup);
    if (name == QLatin1String("restore"))
        return std::make_unique<CUpgradeCommand>(output, CUpgradeCommand::ModeRestore);
    if (name == QLatin1String("backups"))
        return std::make_unique<CBackupsCommand>(output);
    if (name == QLatin1String("check"))
        return std::make_unique<CCheckCommand>(output);
    return nullptr;
}

QString CCliApp::usage()
{
    return CCliUsage::usage();
}

int CCliApp::start(const QStringList &arguments)
{
    const int answered = CCliUsage::answer(arguments);
    if (answered >= 0)
        return answered;
    const QString first = arguments.value(1);
    // "help get" is run again as "get --help", so both forms print the same text.
    if (first == QLatin1String("help"))
        return start({arguments.value(0), arguments.value(2), QStringLiteral("--help")});
    m_command = createCommand(first, m_output);
    if (!m_command) {
        m_output->error(
            tr("unknown command \"%1\" (try %2 --help)").arg(first, QLatin1String(programName)),
            CCliCommand::ExitUsage);
        return CCliCommand::ExitUsage;
    }

    QCommandLineParser parser;
    // Makes "-json" mean "--json"; the parser's default would read it as the short options j, s, o
    // and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // For such a command the first positional argument ends the options: a later word such as "-x"
    // is handed over as an argument instead of being rejected as unknown.
    if (!m_command->optionsAfterArguments())
        parser.setOptionsAfterPositionalArgumentsMode(
            QCommandLineParser::ParseAsPositionalArguments);
    QString description = m_command->summary();
    if (!m_command->details().isEmpty())
        description += QLatin1String("\n\n") + m_command->details();
    description += QLatin1String("\n\n") + m_command->exitCodeHelp();
    parser.setApplicationDescription(description);
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, tr("Show this help and exit."));
    const QCommandLineOption json(QStringLiteral("json"),
        tr("Machine-readable output: one JSON object a line on standard output."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), tr("Tell on standard error what is going on."));
    parser.addOption(help);
    parser.addOption(json);
    parser.addOption(verbose);
    m_command->addOptions(&parser);

    // The parser skips the first entry as the program name. For "nerovia-cli get ID NAME" it sees
    // "nerovia-cli get", "ID", "NAME", so the subcommand does not turn up among the positional
    // arguments.
    QStringList rest = arguments.mid(2);
    rest.prepend(QStringLiteral("%1 %2").arg(QLatin1String(programName), first));
    // parse() reports a failure to us, whereas process() would print and exit the program by
    // itself.
    if (!parser.parse(rest)) {
        m_output->error(
            parser.errorText() + tr(" (try %1 %2 --help)").arg(QLatin1String(programName), first),
            CCliCommand::ExitUsage);
        return CCliCommand::ExitUsage;
    }
    // Tested before the command's own parse(), so that --help works without the arguments the
    // command requires.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The parser names the program after its first argument; give the real usage line.
        const QString usageLine
            = tr("Usage: %1 %2 [options]").arg(QLatin1String(programName), first);
        const int end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end,
            usageLine
                + (m_command->arguments().isEmpty() ? QString()
                                                    : QLatin1Char(' ') + m_command->arguments()));
        std::fputs(qPrintable(text), stdout);
        return CCliCommand::ExitSuccess;
    }
    // Set before the command reads its arguments, so that its usage errors already follow --json.
    m_output->setJson(parser.isSet(json));
    m_output->setVerbose(parser.isSet(verbose));
    // Quiet by default: the command says itself what went wrong; the libraries' own lines,
    // warnings included, only with --verbose (QT_LOGGING_RULES still decides over both).
    QLoggingCategory::setFilterRules(parser.isSet(verbose) ? QStringLiteral("nerovia.*=true")
                                                           : QStringLiteral("nerovia.*=false"));
    QString error;
    if (!m_command->parse(&parser, &error)) {
        m_output->error(error + tr(" (try %1 %2 --help)").arg(QLatin1String(programName), first),
            CCliCommand::ExitUsage);
        return CCliCommand::ExitUsage;
    }
    // Connected before start(), so that the end of the command cannot be missed.
    connect(m_command.get(), &CCliCommand::finished, this, &CCliApp::finished);
    m_command->start();
    return -1;
}

// Does nothing without a command or after it has ended. The exit code still comes through
// finished(), as for a normal end.
void CCliApp::interrupt()
{
    if (!m_command || m_command->isFinished())
        return;
    m_output->warning(tr("interrupted"));
    m_command->interrupt();
}
