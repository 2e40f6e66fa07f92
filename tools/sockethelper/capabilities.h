#ifndef CAPABILITIES_H
#define CAPABILITIES_H

// The helper's capabilities: what the file gives it is kept permitted but not in effect until
// a request needs it, and then only that one capability.

namespace Capabilities {

/// The capabilities the helper may ever use: binding ports 67 and 69, the raw socket of the
/// probe, and the temporary address.
unsigned long long wanted();
/// Keeps only the wanted ones permitted, none in effect, none inheritable.
bool suspend();
/// Keeps cap alone, permitted; in effect too when effective is true.
bool keepOnly(unsigned cap, bool effective = true);
/// Puts cap (which must still be permitted) into effect, or takes it out again.
bool setEffective(unsigned cap, bool on);
bool dropAll();
/// Started by pkexec, as root with every capability: becomes the user it runs for at once,
/// keeping only the wanted capabilities permitted (none in effect, none in the bounding set
/// beyond them).
bool becomeUser(unsigned uid);

} // namespace Capabilities

#endif // CAPABILITIES_H
