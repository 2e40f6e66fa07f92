#include "application.h"
#include "startup.h"
#include "wizardlaunch.h"

int main(int argc, char **argv)
{
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    CApplication app(argc, argv);
    const CStartup::Result startup = CStartup::run(app, app.arguments());
    if (!startup.launch)
        return startup.exitCode;
    return launchWizard(startup.deviceFilter);
}
