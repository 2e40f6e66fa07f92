/*
 * Runs the device emulator from the command line, or just writes an image file and leaves. The
 * parsed options decide which; for a run, the interface is resolved, the simulator started and the
 * event loop entered until a signal asks to quit. Bad options end with 2, later failures with 1.
 */
#include "quitsignal.h"
#include "simimage.h"
#include "simoptions.h"
#include "simsocket.h"
#include "simulator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nerovia-devsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    CSimOptions options;
    QString error;
    bool helpShown = false;
    if (!options.parse(QCoreApplication::arguments(), &error, &helpShown)) {
        std::fprintf(stderr, "nerovia-devsim: %s\n(try --help)\n", qPrintable(error));
        return 2;
    }
    if (helpShown)
        return 0;

    // Needs neither an interface nor a simulator, so it is handled before both.
    if (!options.writeImage.isEmpty()) {
        CSimImage writer;
        writer.setBoard(options.imageBoard);
        writer.setVersion(options.imageVersion);
        writer.setConfigVersion(options.imageConfigVersion);
        writer.setVariant(options.imageVariant);
        writer.setDataSize(options.imageSize);
        if (!writer.write(options.writeImage, &error)) {
            std::fprintf(stderr, "nerovia-devsim: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    // A device behind the USB link alone needs no network interface.
    if (!options.interfaceName.isEmpty()) {
        const QString interfaceName = CSimSocket::resolveInterface(options.interfaceName);
        if (interfaceName.isEmpty()) {
            std::fprintf(
                stderr, "nerovia-devsim: no interface %s\n", qPrintable(options.interfaceName));
            return 1;
        }
        // The resolved name has to be in place before the simulator is built from these options.
        options.interfaceName = interfaceName;
    }

    CSimulator simulator(options);
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "nerovia-devsim: %s\n", qPrintable(error));
        // Part of the setup may be done by the time start() fails, so stop() is called here too.
        simulator.stop();
        return 1;
    }
    CQuitSignal quit;
    // quit() makes exec() return instead of ending the process, which is how stop() below gets to
    // run.
    QObject::connect(&quit, &CQuitSignal::quitRequested, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    simulator.stop();
    return rc;
}
