/*
 * Reads and replaces the process's capability sets by the raw system calls. The public functions
 * compute 64-bit masks, one bit a capability, and pass them to apply(), which writes both sets at
 * once; suspend() and setEffective() first read the sets with current(). What leaves the permitted
 * set cannot be regained, so the order of calls matters: narrowing comes before use, and dropAll()
 * last.
 */
#include "capabilities.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Capabilities {

namespace {

struct Sets
{
    // Version 3 carries each set as two 32-bit halves, hence data[2]; pid 0 means the caller
    // itself.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
};

unsigned long long bit(unsigned cap)
{
    return 1ull << cap;
}

bool apply(unsigned long long permitted, unsigned long long effective)
{
    Sets s;
    // Capability 33, for example, lands in data[1] as bit 1.
    s.data[0].permitted = __u32(permitted);
    s.data[1].permitted = __u32(permitted >> 32);
    s.data[0].effective = __u32(effective);
    s.data[1].effective = __u32(effective >> 32);
    // Inheritable stays empty: no program started by this one could get anything anyway.
    return ::syscall(SYS_capset, &s.header, s.data) == 0;
}

bool current(unsigned long long *permitted, unsigned long long *effective)
{
    Sets s;
    if (::syscall(SYS_capget, &s.header, s.data) != 0)
        return false;
    *permitted = s.data[0].permitted | (unsigned long long)(s.data[1].permitted) << 32;
    *effective = s.data[0].effective | (unsigned long long)(s.data[1].effective) << 32;
    return true;
}

} // namespace

unsigned long long wanted()
{
    return bit(CAP_NET_BIND_SERVICE) | bit(CAP_NET_RAW) | bit(CAP_NET_ADMIN);
}

bool suspend()
{
    unsigned long long permitted = 0;
    unsigned long long effective = 0;
    if (!current(&permitted, &effective))
        return false;
    // The mask matters: capset refuses a permitted set with anything new in it.
    return apply(permitted & wanted(), 0);
}

bool keepOnly(unsigned cap, bool effective)
{
    // Nothing is masked here, so the call fails if cap is no longer permitted.
    return apply(bit(cap), effective ? bit(cap) : 0);
}

bool setEffective(unsigned cap, bool on)
{
    unsigned long long permitted = 0;
    unsigned long long effective = 0;
    if (!current(&permitted, &effective))
        return false;
    return apply(permitted, on ? (effective | bit(cap)) & permitted : effective & ~bit(cap));
}

bool dropAll()
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return apply(0, 0);
}

bool becomeUser(unsigned uid)
{
    const passwd *user = ::getpwuid(uid_t(uid));
    if (!user)
        return false;
    const gid_t gid = user->pw_gid;
    // Shrinking the bounding set needs root's effective capabilities, so it precedes setresuid();
    // the groups are changed before the user for the same reason.
    for (unsigned cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        if (!(wanted() & bit(cap)))
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    // The permitted set survives the change of user; the effective one does not.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setgroups(0, nullptr) != 0
        || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    return ::getuid() == uid_t(uid) && ::geteuid() == uid_t(uid) && suspend();
}

} // namespace Capabilities
