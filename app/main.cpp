#include "application.h"
#include "startup.h"

int main(int argc, char **argv)
{
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    CApplication app(argc, argv);
    const CStartup::Result startup = CStartup::run(app, app.arguments());
    if (!startup.launch)
        return startup.exitCode;
    // The wizard window joins here; until it does, start-up ends after the translators.
    return 0;
}
