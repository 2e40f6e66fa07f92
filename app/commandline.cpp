/*
 * Decides from the arguments alone whether the wizard starts, and prints the answer when it does
 * not. check() walks the list once, sorts each argument with the option tables and returns a
 * Verdict; answer() turns that verdict into text on stdout or stderr and an exit code. The text
 * builders translate through tr(), so a translator has to be installed before they run, which
 * answer() does under a QCoreApplication of its own. helpText() lists the wizard's options by
 * hand, so a new option belongs both there and in wizardOptions.
 */
#include "commandline.h"

#include "application.h"
#include "languagecode.h"
#include "modversioninfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <cstdio>

namespace CCommandLine {

namespace {

// Options of the wizard: an argument is one of them when it starts with the text, whatever
// the case, so that -E and -expert both mean -e.
constexpr const char *wizardOptions[] = {"-f:", "-e", "-u", "-nb", "-log", "-guitest", "-l:"};

// The toolkit reads these from the command line of every GUI program; the first group takes
// the next argument as its value.
constexpr const char *toolkitOptionsWithValue[]
    = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle", "-session", "-style", "-stylesheet", "-display",
        "-geometry", "-title", "-name", "-visual", "-ncols", "-cmap", "-fn", "-font", "-bg",
        "-background", "-fg", "-foreground", "-btn", "-button", "-qmljsdebugger"};
// These stand alone: check() accepts them without skipping the argument that follows.
constexpr const char *toolkitFlags[]
    = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-testability"};

// Compared whole and with case, unlike the wizard's own options: -H is not help.
constexpr const char *helpOptions[] = {"--help", "-help", "-h", "-?"};
constexpr const char *versionOptions[] = {"--version", "-version"};

// N is deduced from the array, so the tables need neither a length nor an end marker.
template<std::size_t N>
bool isOneOf(const QString &argument, const char *const (&list)[N])
{
    for (const char *text : list) {
        if (argument == QLatin1String(text))
            return true;
    }
    return false;
}

bool isWizardOption(const QString &argument)
{
    for (const char *text : wizardOptions) {
        const QLatin1String option(text);
        // Only the argument is lowered, so the table entries must be lower case. An argument
        // shorter than the option comes back whole from left() and does not match.
        if (argument.left(option.size()).toLower() == option)
            return true;
    }
    return false;
}

// The toolkit takes its options with one dash or two, and "-style=NAME" as well.
QString toolkitName(const QString &argument)
{
    // "--style=NAME" is cut to "--style" here and to "-style" below; without a "=" the whole
    // argument remains.
    QString name = argument.section(QLatin1Char('='), 0, 0);
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 1);
    return name;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CCommandLine", text);
}

// Starts from the user's locale and lets the last "-l:" win. The code after the prefix keeps its
// case: "-L:de" gives "de".
QString languageOf(int argc, char **argv)
{
    QString language = CLanguageCode::userLanguageCode();
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.left(3).toLower() == QLatin1String("-l:"))
            language = argument.mid(3);
    }
    return language;
}

} // namespace

// Help ends the pass at once. Version outranks an unknown argument on either side of it, so "-x
// --version" prints the version, while "-x -y" rejects "-x".
Verdict check(const QStringList &arguments)
{
    Verdict verdict;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (isOneOf(argument, helpOptions))
            return {ShowHelp, QString()};
        if (isOneOf(argument, versionOptions)) {
            verdict.action = ShowVersion;
            continue;
        }
        if (isWizardOption(argument))
            continue;
        const QString name = toolkitName(argument);
        if (isOneOf(name, toolkitFlags))
            continue;
        if (isOneOf(name, toolkitOptionsWithValue)) {
            // The value is skipped unread, so "-style --help" takes "--help" as a style name. With
            // "=" the value is part of this argument and nothing is skipped.
            if (!argument.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        // The first unknown argument is kept, and the loop goes on because help or version may
        // still follow.
        if (verdict.action == Run)
            verdict = {Reject, argument};
    }
    return verdict;
}

QString helpText(const QString &program)
{
    QString text = tr("Usage: %1 [options]\n\n").arg(program);
    text += tr("Upgrades the system software of Nerovia DSL modems and routers attached to this "
               "computer.\n\n");
    text += tr("Options (upper or lower case; any longer word that starts with an option means "
               "that option, so -E and -expert both mean -e):\n");
    text += tr("  -f:TEXT      list only devices whose identifier contains TEXT\n");
    text += tr("  -e           expert mode: keeps backup copies and writes the full diagnostic "
               "log\n");
    text += tr("  -u           upgrade even when the device already runs the chosen "
               "software\n");
    text += tr("  -nb          no backup of the device's configuration\n");
    text += tr("  -log         write the full diagnostic log\n");
    text += tr("  -guitest     GUI test mode\n");
    text += tr("  -l:CODE      run in the language CODE (for example -l:de)\n");
    text += tr("  --help       show this help and exit\n");
    text += tr("  --version    show the version and exit\n");
    return text;
}

QString versionText(const QString &program)
{
    return QStringLiteral("%1 %2\n").arg(program, CModVersionInfo().versionText());
}

QString rejectText(const QString &program, const QString &argument)
{
    // Both values go in with one arg() call, so a "%1" typed inside the unknown argument is
    // printed as it stands.
    return tr("%1: unknown option \"%2\"\nRun \"%1 --help\" for the options.\n")
        .arg(program, argument);
}

int answer(int argc, char **argv, const Verdict &verdict)
{
    QCoreApplication app(argc, argv);
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString program = executable.fileName();
    const QString appName = executable.completeBaseName();
    QTranslator translator;
    const QString resourceDir
        = CApplication::findResourceDir(QCoreApplication::applicationDirPath(), appName);
    // For a program file "wizard.exe" and the language "de" this looks for "wizard_de". When
    // nothing loads, the texts stay in the source language.
    if (translator.load(appName + QLatin1Char('_') + languageOf(argc, argv), resourceDir))
        QCoreApplication::installTranslator(&translator);

    switch (verdict.action) {
    case ShowHelp:
        std::fputs(helpText(program).toLocal8Bit().constData(), stdout);
        return 0;
    case ShowVersion:
        std::fputs(versionText(program).toLocal8Bit().constData(), stdout);
        return 0;
    case Reject:
        std::fputs(rejectText(program, verdict.argument).toLocal8Bit().constData(), stderr);
        return 1;
    case Run:
        break;
    }
    return 0;
}

} // namespace CCommandLine
