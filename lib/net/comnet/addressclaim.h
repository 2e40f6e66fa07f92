#ifndef ADDRESSCLAIM_H
#define ADDRESSCLAIM_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

/// An IPv4 address of this network namespace claimed for the processes of this user: while
/// one holds it, a claim of the same address by any other (a second nerovia-cli on the same
/// bench, the wizard beside it) is refused.
///
///     CAddressClaim claim(address);
///     if (!claim.isHeld())
///         return tryTheNextAddress(); // given by another of our processes
///     // destroying the claim gives the address back; a process that ends in any way,
///     // SIGKILL included, gives back all of its claims
///
/// The record is kept in a directory of the user's alone ($XDG_RUNTIME_DIR or /run/user/UID,
/// else /tmp), one file a claimed address, locked with flock() and removed when the claim ends:
/// another local user can neither take nor block our addresses, and a process that crashed
/// leaves no claim behind. Where the record cannot be kept, the claim is held for this process
/// alone and a warning logged once.
class CAddressClaim
{
public:
    explicit CAddressClaim(quint32 address);
    ~CAddressClaim();

    bool isHeld() const;
    quint32 address() const;

    /// The file that records a claim of address in this network namespace (tests).
    static QString recordPath(quint32 address);

private:
    Q_DISABLE_COPY(CAddressClaim)
    quint32 m_address = 0;
    QByteArray m_path;
    int m_fd = -1;
    bool m_held = false;
};

#endif // ADDRESSCLAIM_H
