#include "startupwarmup.h"

#include "picture.h"
#include "sessionbus.h"
#include "wizard.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

#include <thread>

class CStartupWarmUpPrivate
{
public:
    ~CStartupWarmUpPrivate() { join(); }

    void join()
    {
        for (std::thread *step : {&fonts, &bus, &images}) {
            if (step->joinable())
                step->join();
        }
    }

    void startFontConfiguration()
    {
        // Reading the font configuration and caches is the larger part of what the first text
        // waits for. Fontconfig keeps one configuration for the process, whichever thread made
        // it, and the toolkit's own FcInit() then returns at once.
        fonts = std::thread([] { FcInit(); });
    }

    // Without a running session bus the first request for one makes the bus library fork a
    // dbus-launch. A child forked while other threads are busy can wait for ever on a lock one
    // of them held (the wizard's copy was seen waiting on a futex instead of running
    // dbus-launch, and the wizard waited for it), so the request then comes first, on the main
    // thread, before any thread here starts.
    bool busFirst = false;
    std::thread fonts;
    std::thread bus;
    std::thread images;
};

CStartupWarmUp::CStartupWarmUp()
    : d(new CStartupWarmUpPrivate)
{
    d->busFirst = !CSessionBus::isRunning();
    if (!d->busFirst)
        d->startFontConfiguration();
}

CStartupWarmUp::~CStartupWarmUp() = default;

void CStartupWarmUp::applicationReady()
{
    // The connection is shared by the process: the accessibility bridge's sessionBus() at the
    // first widget's text finds it made, or finds that there is none.
    if (d->busFirst) {
        QDBusConnection::sessionBus();
        d->startFontConfiguration();
    } else {
        d->bus = std::thread([] { QDBusConnection::sessionBus(); });
    }
    // The toolkit's font database (one for the process, and safe to fill from any thread) is
    // made from the configuration above; the first text then finds it filled.
    d->fonts = std::thread([configuration = std::move(d->fonts)]() mutable {
        configuration.join();
        QFontDatabase::families();
    });
    // The first picture looks through the image plug-ins; the list is kept for the process.
    d->images = std::thread([] { QImageReader::supportedImageFormats(); });
    CWizard::prepareDefaultLogo();
}

void CStartupWarmUp::finish()
{
    d->join();
    CPicture::dropPrepared();
}
