#ifndef PORTACCESS_H
#define PORTACCESS_H

#include <QObject>
#include <QString>

/// Whether this process can have what the bootloader download needs beyond an ordinary
/// user's rights (ports 67 and 69, ICMP probes where no ICMP socket is allowed, a temporary
/// address for a port that has none), and how. The front ends say it before they send a
/// device into its bootloader:
///
///     const CPortAccess access = CPortAccess::query();
///     if (!access.isAvailable())
///         showWarning(tr("The ports cannot be opened: %1").arg(access.remedy()));
///     else
///         log(access.description()); // "through the socket helper, as a member of ..."
///
/// query() looks, it opens nothing and asks nobody for a password. The answer is kept for the
/// life of the process; query(true) looks again (after the user joined the group, say).
class CPortAccess
{
    Q_GADGET

public:
    enum Route {
        /// No way: the user needs the group (or a desktop session that may use it).
        NoRoute = 0,
        /// The process holds the capabilities itself (root).
        OwnPrivilege = 1,
        /// The socket helper, which a member of the group "nerovia" may start.
        HelperGroup = 2,
        /// The socket helper started through pkexec: the desktop's authorization (polkit)
        /// lets the active local user start it without a password.
        HelperPolkit = 3
    };
    Q_ENUM(Route)

    static CPortAccess query(bool again = false);

    Route route() const { return m_route; }
    bool isAvailable() const { return m_route != NoRoute; }
    /// Also a temporary address for a port without one: the capability or a helper that may
    /// give it.
    bool canLeaseAddresses() const { return m_leases; }
    /// How the ports are had, in words for the user; empty when they cannot be had.
    QString description() const;
    /// What the user does to get them; empty when nothing is missing.
    QString remedy() const;
    /// The helper program the route starts (or would start).
    QString helperProgram() const { return m_program; }

    /// The polkit action that lets pkexec start the helper, and where polkit finds it.
    static QString polkitAction();
    static QString polkitPolicyFile();

private:
    static CPortAccess look();

    Route m_route = NoRoute;
    bool m_leases = false;
    QString m_program;
    QString m_missing;
};

#endif // PORTACCESS_H
