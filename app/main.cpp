#include "application.h"
#include "commandline.h"
#include "diagnosticlog.h"
#include "runningprogram.h"
#include "startup.h"
#include "startupwarmup.h"
#include "wizardlaunch.h"

#include <QScopeGuard>

int main(int argc, char **argv)
{
    // Help, version and unknown options are answered before anything needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CCommandLine::Verdict verdict = CCommandLine::check(arguments);
    if (verdict.action != CCommandLine::Run)
        return CCommandLine::answer(argc, argv, verdict);

    // Quiet unless asked for: the diagnostic log (-log, -e) or QT_LOGGING_RULES.
    CStartup::setLogRules(false);
    CStartupWarmUp warmUp;
    // Plug-ins shipped beside the program are found there, but never in the working folder,
    // which may be a download folder with anybody's files in it.
    QCoreApplication::addLibraryPath(CRunningProgram::dir());
    CApplication app(argc, argv);
    warmUp.applicationReady();
    // Its threads draw with the application's fonts: they end before the application does.
    const auto warmUpDone = qScopeGuard([&warmUp] { warmUp.finish(); });
    // Warnings and errors of every run are kept where the user can find them.
    CDiagnosticLog::openWarningLog();
    const CStartup::Result startup = CStartup::run(app, app.arguments());
    if (!startup.launch)
        return startup.exitCode;
    return launchWizard(startup.deviceFilter);
}
