#ifndef APPPROPERTIES_H
#define APPPROPERTIES_H

#include <QLatin1String>

/// The keys of the application's run-time properties (CApplication::property()), through which
/// start-up options and the configuration file reach the pages. Keys compare case-insensitively;
/// a flag counts as set as soon as its property exists. One name per key, so that a misspelt key
/// fails to compile instead of switching a feature off.
namespace AppProperty {

/// "1": expert mode (-e, or Expert in the configuration); also writes the diagnostic log.
inline constexpr QLatin1String ExpertMode("expertMode");
/// "1": upgrade even a device that already runs the image's build (-u, ForceUpgrade).
inline constexpr QLatin1String ForceUpgrade("forceUpgrade");
/// "1": no backup and restore of the device's configuration (-nb, NoBackup).
inline constexpr QLatin1String NoBackup("noBackup");
/// "1": write the diagnostic log (-log, Log2File).
inline constexpr QLatin1String Log2File("log2File");
/// "1": GUI test mode (-guitest).
inline constexpr QLatin1String GuiTest("GuiTest");
/// The configuration's AutoRun text: the wizard presses its own buttons ("continue", "wait",
/// "timeout N"...).
inline constexpr QLatin1String AutoRun("AutoRun");
/// How many upgrades the auto-run mode has completed.
inline constexpr QLatin1String AutoRunCount("AutoRunCnt");
/// Milliseconds an auto-run page waits before it moves on.
inline constexpr QLatin1String AutoRunTimeout("AutoRunTimeout");
/// "1": a chosen operational device that grants access restarts into its bootloader at once
/// (AutoStartBOOTP in the configuration).
inline constexpr QLatin1String AutoStartBootp("AutoStartBOOTP");
/// "0" when the device already runs the chosen image, "1" otherwise; set by the wizard.
inline constexpr QLatin1String UpgradeRequired("upgradeRequired");
/// "1" once the wizard reached its completion page.
inline constexpr QLatin1String Finished("finished");
/// Set when the language was given on the command line (-l:CODE), which then wins over the
/// language stored in the user's settings.
inline constexpr QLatin1String CommandLineForcedLanguage("commandLineForcedLanguage");

} // namespace AppProperty

#endif // APPPROPERTIES_H
