#include "cliapp.h"
#include "clioutput.h"
#include "coredumpguard.h"
#include "interruptwatcher.h"
#include "passwordsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // The environment, password included, is in memory from the first instruction on.
    if (qEnvironmentVariableIsSet(CPasswordSource::EnvironmentVariable))
        CCoreDumpGuard::passwordHeld();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nerovia-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NEROVIA_VERSION));

    // The wizard's translations: its device messages are the same texts.
    QTranslator translator;
    // Beside the program in the build tree, else the data folder of the prefix it is installed
    // in, else the one it was built for.
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString dirs[] = {exeDir, exeDir + QLatin1String("/../../bin"),
        exeDir + QLatin1String("/../share/" NEROVIA_APP_NAME), QStringLiteral(NEROVIA_DATA_DIR)};
    for (const QString &dir : dirs) {
        if (translator.load(
                QLocale(), QStringLiteral(NEROVIA_APP_NAME), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(&translator);
            break;
        }
    }

    // The option parser's own headings ("Options:") come with the toolkit's translations.
    QTranslator toolkitTranslator;
    if (toolkitTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTranslator);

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
