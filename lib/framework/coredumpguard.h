#ifndef COREDUMPGUARD_H
#define COREDUMPGUARD_H

/// Keeps device passwords out of core dumps. Once a password has entered the process (typed,
/// read from a file, the environment or the secret store), the process is made non-dumpable
/// for the rest of its life: a crash then leaves no core file, and other processes of the same
/// user may not read its memory. The password may linger in freed memory, so this is never
/// undone.
class CCoreDumpGuard
{
public:
    /// Call wherever a password arrives; cheap after the first call.
    static void passwordHeld();
    /// False once passwordHeld() has taken effect.
    static bool isDumpable();
};

#endif // COREDUMPGUARD_H
