#ifndef STARTUPWARMUP_H
#define STARTUPWARMUP_H

#include <memory>

class CStartupWarmUpPrivate;

/// Does the toolkit's slow first steps of the first frame on other threads while the main
/// thread makes the window: the font configuration that the first text needs, and the
/// session bus that the accessibility bridge connects to at the first widget's text. The
/// main thread later finds them done, or waits for what is still running, as it would have
/// waited for its own. Nothing here is needed: a step that fails leaves the toolkit to do it.
class CStartupWarmUp
{
public:
    /// Starts what needs no application object; at the top of main().
    CStartupWarmUp();
    /// Waits for every step still running.
    ~CStartupWarmUp();

    /// Starts what needs the application object; right after it is made.
    void applicationReady();

private:
    std::unique_ptr<CStartupWarmUpPrivate> d;
};

#endif // STARTUPWARMUP_H
