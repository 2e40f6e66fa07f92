/*
 * Prepares the application object and decides whether the wizard is launched. run() leads: it
 * gives way to a running instance, applies the command line, loads the configuration, initializes,
 * applies the configuration's keys, sets up logging and loads the translators. Options and
 * configuration meet in the application's properties, which the rest of the program reads. The
 * order matters, since later steps test properties that earlier ones have set.
 */
#include "startup.h"

#include "application.h"
#include "appproperties.h"
#include "configuration.h"
#include "diagnosticlog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace CStartup {

namespace {

struct Option
{
    const char *text;
    QLatin1String property; // null: the device filter
};

// An option matches every argument that starts with its text, whatever the case.
constexpr Option options[] = {
    {"-f:", QLatin1String()},
    {"-e", AppProperty::ExpertMode},
    {"-u", AppProperty::ForceUpgrade},
    {"-nb", AppProperty::NoBackup},
    {"-log", AppProperty::Log2File},
    {"-guitest", AppProperty::GuiTest},
};

struct ConfigurationFlag
{
    const char *key;
    QLatin1String property;
};

constexpr ConfigurationFlag configurationFlags[] = {
    {"Expert", AppProperty::ExpertMode},
    {"NoBackup", AppProperty::NoBackup},
    {"ForceUpgrade", AppProperty::ForceUpgrade},
    {"Log2File", AppProperty::Log2File},
};

// Until run() has loaded the translators, this gives back the English source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("CStartup", text);
}

} // namespace

QString applyOptions(CApplication &app, const QStringList &arguments)
{
    QString filter;
    for (const QString &argument : arguments) {
        for (const Option &option : options) {
            const QLatin1String text(option.text);
            // Only the compared part is lowered, so the filter keeps its case: "-F:Lab2" gives
            // "Lab2". An argument shorter than the option cannot match.
            if (argument.left(text.size()).toLower() != text)
                continue;
            if (!option.property.isNull())
                app.setProperty(option.property, QStringLiteral("1"));
            else
                filter = argument.mid(text.size());
        }
    }
    return filter;
}

int autoRunTimeout(const QString &autoRun)
{
    const qsizetype at = autoRun.indexOf(QLatin1String("timeout"));
    if (at < 0)
        return 1000;
    bool ok = false;
    // Skips the seven letters of "timeout" and one separator: "timeout=500" gives 500. What
    // follows must be a number to its end, so "timeout=5s" gives 0, not the 1000 of a text without
    // the word.
    const int timeout = autoRun.mid(at + 8).toInt(&ok, 10);
    return ok ? timeout : 0;
}

void applyConfiguration(CApplication &app)
{
    const CConfiguration &config = app.configuration();
    for (const ConfigurationFlag &flag : configurationFlags) {
        // A key can only switch a property on; 0 or a missing key leaves a command-line option in
        // force.
        if (config.intValue(QLatin1String(flag.key), 0) != 0)
            app.setProperty(flag.property, QStringLiteral("1"));
    }
    const QString autoRun = config.stringValue(QStringLiteral("AutoRun"), QString());
    if (!autoRun.isEmpty()) {
        app.setProperty(AppProperty::AutoRun, autoRun);
        app.setProperty(AppProperty::AutoRunCount, 0);
        app.setProperty(AppProperty::AutoRunTimeout, autoRunTimeout(autoRun));
    }
    // Written even when the key is missing, then as 0, so readers have to compare the value, as
    // wizardCaption() does with "1".
    app.setProperty(
        AppProperty::AutoStartBootp, config.intValue(QStringLiteral("AutoStartBOOTP"), 0));
}

void setLogRules(bool diagnostic)
{
    // QT_LOGGING_RULES, read after these, still switches any category on or off.
    QLoggingCategory::setFilterRules(diagnostic
            ? QStringLiteral("nerovia.*=true")
            : QStringLiteral("nerovia.*.debug=false\nnerovia.*.info=false"));
}

QString configurationMessage(const QString &errorText, int errorLine)
{
    return tr("Failed to load/parse configuration: \r\nProblem: %1, line: %2\r\n\r\n"
              "The configuration file is ignored!")
        .arg(errorText)
        .arg(errorLine);
}

Result run(CApplication &app, const QStringList &arguments)
{
    Result result;
    app.setTitle(tr("Nerovia Upgrade Wizard"));
    app.setSettingsPath(QStringLiteral("/Nerovia/UpgradeWizard/"));
    app.setIconName(QStringLiteral("neroviaIcon16x16.png"));
    // Docks and Wayland shells match the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(NEROVIA_APP_ID));

    app.setSingleInstance(true);
    if (app.activateRunningInstance())
        return result;

    result.deviceFilter = applyOptions(app, arguments);

    // The configuration's own Expert key is not applied yet, so it is the "-e" option, read just
    // before, that makes a load failure visible here.
    if (!app.loadConfiguration(QString()) && app.hasProperty(AppProperty::ExpertMode)) {
        const CConfiguration &config = app.configuration();
        CApplication::messageBox(nullptr,
            configurationMessage(config.errorText(), config.errorLine()), CApplication::Information,
            CApplication::Ok);
    }

    if (!app.initialize(true))
        return result;

    applyConfiguration(app);

    // Tested after applyConfiguration(), so that the Expert and Log2File keys start the log just
    // as the options do.
    if (app.hasProperty(AppProperty::ExpertMode) || app.hasProperty(AppProperty::Log2File)) {
        // The diagnostic log wants every note; standard error keeps only the warnings.
        setLogRules(true);
        CDiagnosticLog::setConsoleLevel(2);
        CDiagnosticLog::setFileName(QStringLiteral("upgradeNV.log"));
        CDiagnosticLog::setLevel(3);
    }

    app.loadTranslators();
    // The title was named before the translators were there: in the user's language now,
    // unless the configuration named another one.
    if (app.title() == QLatin1String("Nerovia Upgrade Wizard"))
        app.setTitle(tr("Nerovia Upgrade Wizard"));
    // Reached only when no step above returned early; until then the result tells the caller to
    // end.
    result.launch = true;
    return result;
}

} // namespace CStartup
