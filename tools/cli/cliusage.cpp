/*
 * Answers a command line that asks only for help or the version, and supplies the summary line of
 * each command. One static table feeds commandNames(), summary() and usage(), so a new command
 * needs a single entry here. needsNoCommand() decides from the raw argv and answer() repeats the
 * test on the argument list; the two conditions have to stay the same, or answer() returns -1 for
 * a line that was promised an answer. nameProgram() has to run before answer() prints a version,
 * and installTranslators() before usage() or summary() if their texts are to be translated.
 */
#include "cliusage.h"

#include "clicommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace CCliUsage {

namespace {

const char programName[] = "nerovia-cli";

// QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves the plain literal, so
// the table is a compile-time constant and summary() translates at the time of the call, once the
// translators are installed.
struct Command
{
    const char *name;
    // Translated in the context of the command's class, which shows the same line.
    const char *context;
    const char *summary;
};

// The order here is the order of the usage text. The context has to be the one named in
// QT_TRANSLATE_NOOP, or the lookup misses the translation and shows the English text; upgrade,
// backup and restore share CUpgradeCommand.
constexpr Command commands[] = {
    {"list", "CListCommand",
        QT_TRANSLATE_NOOP("CListCommand", "Find the devices on this computer's networks.")},
    {"info", "CInfoCommand",
        QT_TRANSLATE_NOOP("CInfoCommand", "Show the information a device reports about itself.")},
    {"exec", "CExecCommand",
        QT_TRANSLATE_NOOP("CExecCommand", "Run a command line on a device and print its output.")},
    {"get", "CGetCommand", QT_TRANSLATE_NOOP("CGetCommand", "Download a file from a device.")},
    {"put", "CPutCommand", QT_TRANSLATE_NOOP("CPutCommand", "Upload a file to a device.")},
    {"recover", "CRecoverCommand",
        QT_TRANSLATE_NOOP(
            "CRecoverCommand", "Bring a device that is stuck in its bootloader back to life.")},
    {"upgrade", "CUpgradeCommand",
        QT_TRANSLATE_NOOP("CUpgradeCommand",
            "Upgrade devices: backup to disk, new software, the configuration put back.")},
    {"backup", "CUpgradeCommand",
        QT_TRANSLATE_NOOP("CUpgradeCommand", "Save a device's configuration files on disk.")},
    {"restore", "CUpgradeCommand",
        QT_TRANSLATE_NOOP("CUpgradeCommand", "Put a saved configuration back on a device.")},
    {"backups", "CBackupsCommand",
        QT_TRANSLATE_NOOP(
            "CBackupsCommand", "List the configuration backups on disk and their state.")},
    {"check", "CCheckCommand",
        QT_TRANSLATE_NOOP("CCheckCommand", "Check whether this computer can upgrade a device.")},
};

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h")
        || argument == QLatin1String("help");
}

// -v is the version, not short for --verbose; the comparison is case-sensitive, so -V is not taken
// here.
bool isVersion(const QString &argument)
{
    return argument == QLatin1String("--version") || argument == QLatin1String("-v");
}

} // namespace

QStringList commandNames()
{
    QStringList names;
    for (const Command &command : commands)
        names.append(QLatin1String(command.name));
    return names;
}

QString summary(const QString &name)
{
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name))
            return QCoreApplication::translate(command.context, command.summary);
    }
    return QString();
}

QString usage()
{
    // The texts of the program's own class, which showed them first.
    QString text
        = QCoreApplication::translate("CCliApp", "Usage: %1 COMMAND [options] [arguments]\n\n")
              .arg(QLatin1String(programName));
    text += QCoreApplication::translate("CCliApp",
        "The upgrade wizard's abilities on the console, for technicians and scripts.\n\n");
    text += QCoreApplication::translate("CCliApp", "Commands:\n");
    // Width -9 pads the name on the right: "get" receives six blanks and "recover" two, so each
    // summary starts after 12 characters. A name longer than nine would push its summary out of
    // the column.
    for (const QString &name : commandNames())
        text += QStringLiteral("  %1 %2\n").arg(name, -9).arg(summary(name));
    text += QCoreApplication::translate("CCliApp",
        "\nRun \"%1 COMMAND --help\" for the options of a command. Every command "
        "takes --json (one JSON object a line on standard output) and --verbose.\n\n")
                .arg(QLatin1String(programName));
    text += QCoreApplication::translate("CCliApp",
        "Passwords are never given on the command line: they come from --password-file "
        "FILE (\"-\" reads standard input), from the environment variable "
        "NEROVIA_PASSWORD, or are asked for on the terminal.\n\n");
    text += QCoreApplication::translate("CCliApp", "Exit codes:\n");
    const CCliCommand::ExitCode codes[] = {CCliCommand::ExitSuccess, CCliCommand::ExitUsage,
        CCliCommand::ExitNotFound, CCliCommand::ExitAuthentication, CCliCommand::ExitTransfer,
        CCliCommand::ExitHost, CCliCommand::ExitInterrupted};
    for (CCliCommand::ExitCode code : codes)
        text += QStringLiteral("  %1  %2\n").arg(int(code), 3).arg(CCliCommand::exitCodeText(code));
    return text;
}

// Reads argv directly, so it needs no application object. "help" and "--help exec" give true;
// "help exec" and "exec --help" give false and are left to the command.
bool needsNoCommand(int argc, char **argv)
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // "help COMMAND" is the command's own --help.
    const bool helpTopic = first == QLatin1String("help") && argc > 2 && argv[2][0] != 0;
    return first.isEmpty() || (isHelp(first) && !helpTopic) || isVersion(first);
}

int answer(const QStringList &arguments)
{
    const QString first = arguments.value(1);
    const bool helpTopic = first == QLatin1String("help") && !arguments.value(2).isEmpty();
    if (first.isEmpty() || (isHelp(first) && !helpTopic)) {
        std::fputs(qPrintable(usage()), first.isEmpty() ? stderr : stdout);
        return first.isEmpty() ? CCliCommand::ExitUsage : CCliCommand::ExitSuccess;
    }
    if (isVersion(first)) {
        std::printf("%s %s\n", programName, qPrintable(QCoreApplication::applicationVersion()));
        return CCliCommand::ExitSuccess;
    }
    return -1;
}

void nameProgram()
{
    QCoreApplication::setApplicationName(QLatin1String(programName));
    QCoreApplication::setApplicationVersion(QStringLiteral(NEROVIA_VERSION));
}

void installTranslators(QCoreApplication *app)
{
    auto *translator = new QTranslator(app);
    // Beside the program in the build tree, else the data folder of the prefix it is installed
    // in, else the one it was built for.
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString dirs[] = {exeDir, exeDir + QLatin1String("/../../bin"),
        exeDir + QLatin1String("/../share/" NEROVIA_APP_NAME), QStringLiteral(NEROVIA_DATA_DIR)};
    // The first folder with a fitting file wins; with a QLocale, load() tries names such as
    // NAME_de_DE and then NAME_de. When none fits, the texts stay in their English source form.
    for (const QString &dir : dirs) {
        if (translator->load(
                QLocale(), QStringLiteral(NEROVIA_APP_NAME), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }

    // Loaded separately, so that a missing toolkit catalogue does not cost the program its own
    // translations.
    auto *toolkitTranslator = new QTranslator(app);
    if (toolkitTranslator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkitTranslator);
}

} // namespace CCliUsage
