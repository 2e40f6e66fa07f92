// The commands of nerovia-cli, loaded by the program once it knows that it runs one: they
// bring the network libraries, which --help and --version do without.
#include "cliapp.h"
#include "clioutput.h"
#include "cliusage.h"
#include "coredumpguard.h"
#include "interruptwatcher.h"
#include "passwordsource.h"

#include <QCoreApplication>

extern "C" Q_DECL_EXPORT int nerovia_cli_run(int argc, char **argv)
{
    // The environment, password included, is in memory from the first instruction on.
    if (qEnvironmentVariableIsSet(CPasswordSource::EnvironmentVariable))
        CCoreDumpGuard::passwordHeld();
    QCoreApplication app(argc, argv);
    CCliUsage::nameProgram();
    CCliUsage::installTranslators(&app);

    CCliOutput output;
    CInterruptWatcher interrupts;
    CCliApp cli(&output);
    QObject::connect(&interrupts, &CInterruptWatcher::interrupted, &cli, &CCliApp::interrupt);
    const int rc = cli.start(QCoreApplication::arguments());
    if (rc >= 0)
        return rc;
    QObject::connect(&cli, &CCliApp::finished, &app, &QCoreApplication::exit);
    return app.exec();
}
