#ifndef CLIUSAGE_H
#define CLIUSAGE_H

#include <QString>
#include <QStringList>

class QCoreApplication;

/// What nerovia-cli tells without running a command: its usage (the command list with one
/// line for each), its version, and the translations both come in. Needs only Qt Core, so
/// that --help and --version are answered without loading the commands.
namespace CCliUsage {

/// The subcommands, in the order of the usage text.
QStringList commandNames();
/// The command's line in the usage text; empty for an unknown name.
QString summary(const QString &name);
/// The program's --help text.
QString usage();

/// True when the command line asks for nothing but the usage or the version.
bool needsNoCommand(int argc, char **argv);
/// Answers those arguments: the usage on standard error without any (exit code 1), on
/// standard output for --help, -h and help, the version for --version and -v. -1 for
/// anything else.
int answer(const QStringList &arguments);

/// Gives the application object the program's name and version.
void nameProgram();
/// Installs the wizard's translations (its device messages are the same texts) and the
/// toolkit's (the option parser's headings); they live as long as app.
void installTranslators(QCoreApplication *app);

} // namespace CCliUsage

#endif // CLIUSAGE_H
