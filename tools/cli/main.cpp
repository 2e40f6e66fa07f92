#include "cliusage.h"
#include "commandmodule.h"
#include "coredumpguard.h"
#include "passwordsource.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // The environment, password included, is in memory from the first instruction on.
    if (qEnvironmentVariableIsSet(CPasswordSource::EnvironmentVariable))
        CCoreDumpGuard::passwordHeld();
    // The usage and the version need none of the commands: they are told without loading
    // them and the network libraries that they bring.
    if (!CCliUsage::needsNoCommand(argc, argv))
        return CCommandModule::run(argc, argv);
    QCoreApplication app(argc, argv);
    CCliUsage::nameProgram();
    CCliUsage::installTranslators(&app);
    return CCliUsage::answer(QCoreApplication::arguments());
}
