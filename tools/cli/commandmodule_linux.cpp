#include "commandmodule.h"

#include "clicommand.h"
#include "runningprogram.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>

namespace CCommandModule {

namespace {

using Entry = int (*)(int, char **);

} // namespace

QString path()
{
    // Never from the environment: a program must not let its caller choose the code it runs.
    const QString exe = CRunningProgram::filePath();
    if (exe.startsWith(QStringLiteral(NEROVIA_BUILD_ROOT "/")))
        return QStringLiteral(NEROVIA_CLI_MODULE_BUILT);
    const QString besideProgram
        = QFileInfo(exe).absolutePath() + QStringLiteral("/" NEROVIA_CLI_MODULE_FROM_BINDIR);
    if (QFileInfo::exists(besideProgram))
        return QFileInfo(besideProgram).absoluteFilePath();
    return QStringLiteral(NEROVIA_CLI_MODULE_INSTALLED);
}

int run(int argc, char **argv)
{
    const QByteArray file = QFile::encodeName(path());
    // Bound at once: a missing symbol is this error, not a crash in the middle of an upgrade.
    void *module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    const auto entry
        = module ? reinterpret_cast<Entry>(::dlsym(module, "nerovia_cli_run")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "nerovia-cli: cannot load the commands from %s: %s\n",
            file.constData(), ::dlerror());
        return CCliCommand::ExitUsage;
    }
    // The module stays loaded until the process ends: its objects live that long.
    return entry(argc, argv);
}

} // namespace CCommandModule
