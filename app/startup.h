#ifndef STARTUP_H
#define STARTUP_H

#include <QString>
#include <QStringList>

class CApplication;

/// The program's start-up up to the wizard launch: single instance, options, configuration,
/// language and translators.
namespace CStartup {

struct Result
{
    bool launch = false; // false: the program ends with exitCode
    int exitCode = 0;
    QString deviceFilter;
};

/// Runs the whole sequence on the application object.
Result run(CApplication &app, const QStringList &arguments);

/// Applies the command-line options to the application's properties; returns the device
/// filter of the last "-f:" argument.
QString applyOptions(CApplication &app, const QStringList &arguments);
/// Turns the configuration keys read at start-up into properties.
void applyConfiguration(CApplication &app);
/// The time-out an "AutoRun" text asks for, 1000 when it names none.
int autoRunTimeout(const QString &autoRun);
/// The logging categories' rules: without the diagnostic log, debug and info messages are
/// off (standard error gets warnings and errors); with it, every message is on.
void setLogRules(bool diagnostic);
/// The message shown when a configuration file cannot be read or parsed.
QString configurationMessage(const QString &errorText, int errorLine);

} // namespace CStartup

#endif // STARTUP_H
