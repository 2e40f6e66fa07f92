#ifndef SESSIONBUS_H
#define SESSIONBUS_H

/// The user's session bus, as far as the program can tell without connecting to it.
namespace CSessionBus {

/// True when a session bus runs for the user: one named in the environment, or the bus
/// socket in the user's runtime folder. Without one, connecting makes the bus library start a
/// bus of its own for the display ("autolaunch"): it forks a dbus-launch, which starts a
/// dbus-daemon, and both outlive the program.
bool isRunning();

} // namespace CSessionBus

#endif // SESSIONBUS_H
