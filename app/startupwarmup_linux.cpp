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

    std::thread fonts;
    std::thread bus;
    std::thread images;
};

CStartupWarmUp::CStartupWarmUp()
    : d(new CStartupWarmUpPrivate)
{
    // Reading the font configuration and caches is the larger part of what the first text
    // waits for. Fontconfig keeps one configuration for the process, whichever thread made
    // it, and the toolkit's own FcInit() then returns at once.
    d->fonts = std::thread([] { FcInit(); });
}

CStartupWarmUp::~CStartupWarmUp() = default;

void CStartupWarmUp::applicationReady()
{
    // The toolkit's font database (one for the process, and safe to fill from any thread) is
    // made from the configuration above; the first text then finds it filled.
    d->fonts = std::thread([configuration = std::move(d->fonts)]() mutable {
        configuration.join();
        QFontDatabase::families();
    });
    // The connection is shared by the process: the accessibility bridge's sessionBus() finds
    // it made. Without a running bus the bus library would start one for the display, forking
    // a dbus-launch while the other threads here are busy; that is left to the bridge, as the
    // toolkit does it.
    if (CSessionBus::isRunning())
        d->bus = std::thread([] { QDBusConnection::sessionBus(); });
    // The first picture looks through the image plug-ins; the list is kept for the process.
    d->images = std::thread([] { QImageReader::supportedImageFormats(); });
    CWizard::prepareDefaultLogo();
}

void CStartupWarmUp::finish()
{
    d->join();
    CPicture::dropPrepared();
}
