#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

/// The command line as seen before any window exists: whether the wizard should start, or
/// only print its help, its version, or the argument it does not know.
namespace CCommandLine {

enum Action { Run, ShowHelp, ShowVersion, Reject };

struct Verdict
{
    Action action = Run;
    QString argument; // the argument that no option knows, for Reject
};

/// Checks every argument after the program name. The wizard's options are case-insensitive
/// prefixes; the toolkit's own options (-platform NAME, -style NAME, ...) are accepted too.
Verdict check(const QStringList &arguments);

QString helpText(const QString &program);
QString versionText(const QString &program);
QString rejectText(const QString &program, const QString &argument);

/// Prints the answer for a verdict other than Run, in the language of the user's locale or
/// of "-l:", and returns the exit code: 0 for help and version, 1 for an unknown argument.
/// Needs no display.
int answer(int argc, char **argv, const Verdict &verdict);

} // namespace CCommandLine

#endif // COMMANDLINE_H
