#include "cliapp.h"
#include "clioutput.h"
#include "interruptwatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nerovia-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NEROVIA_VERSION));

    // The wizard's translations: its device messages are the same texts.
    QTranslator translator;
    const QString dirs[]
        = {QCoreApplication::applicationDirPath(), QStringLiteral(NEROVIA_DATA_DIR)};
    for (const QString &dir : dirs) {
        if (translator.load(
                QLocale(), QStringLiteral(NEROVIA_APP_NAME), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(&translator);
            break;
        }
    }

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
