// A second program for the application tests, run as a real process.
//   instancepeer instance TITLE   holds the single-instance lock of TITLE until another start
//                                 asks it to come forward ("activated"), or says that it
//                                 forwarded the request to the running one ("forwarded").
//   instancepeer language ARGS... prints the language and the forced-language property that
//                                 the command line gave.
#include "application.h"
#include "widget.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    CApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("language")) {
        std::printf("%s|%s\n", qPrintable(app.language()),
            qPrintable(app.property(QStringLiteral("COMMANDLINEFORCEDLANGUAGE"))));
        return 0;
    }
    if (args.value(1) != QLatin1String("instance"))
        return 2;
    app.setTitle(args.value(2));
    app.setSingleInstance(true);
    if (app.activateRunningInstance()) {
        std::printf("forwarded\n");
        std::fflush(stdout);
        return 0;
    }
    CWidget window;
    app.installMainWidget(&window);
    window.show();
    QObject::connect(&app, &CApplication::instanceActivated, &app, [&] {
        std::printf("activated\n");
        std::fflush(stdout);
        app.quit();
    });
    QTimer::singleShot(20000, &app, [&] { app.exit(3); });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
