#ifndef STARTUPWARMUP_H
#define STARTUPWARMUP_H

#include <memory>

class CStartupWarmUpPrivate;

/// Does the slow first steps of the first frame on other threads while the main thread makes
/// the window: the font configuration and database that the first text needs, the image
/// plug-in list, the session bus that the accessibility bridge connects to at the first
/// widget's text, and the wizard's logo. The main thread later finds them done, or waits for
/// what is still running, as it would have waited for its own. Nothing here is needed: a step
/// that fails leaves the toolkit to do it. Without a running session bus, asking for one makes
/// the bus library fork; that request then comes first, on the main thread, before any of the
/// threads start.
class CStartupWarmUp
{
public:
    /// Starts what needs no application object; at the top of main(). Where no session bus
    /// runs, nothing starts before applicationReady().
    CStartupWarmUp();
    /// Waits for every step still running.
    ~CStartupWarmUp();

    /// Starts what needs the application object; right after it is made.
    void applicationReady();
    /// Waits for every step and drops what nobody took; before the application object goes,
    /// as the steps use its font database.
    void finish();

private:
    std::unique_ptr<CStartupWarmUpPrivate> d;
};

#endif // STARTUPWARMUP_H
