#ifndef COMMANDMODULE_H
#define COMMANDMODULE_H

#include <QString>

/// The module with nerovia-cli's commands (nerovia-cli-commands.so), which the program
/// loads only to run one: it links the network and device libraries, whose loading alone
/// costs --help more than the rest of its work.
namespace CCommandModule {

/// Where the module is: in the build tree for a program run from there, else beside the
/// installed program, wherever its prefix was moved to, else where the build installs it.
QString path();
/// Loads the module and runs its command line; the exit code, 1 when it cannot be loaded.
int run(int argc, char **argv);

} // namespace CCommandModule

#endif // COMMANDMODULE_H
