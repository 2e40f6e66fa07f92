#ifndef PRIVILEGEDHELPER_H
#define PRIVILEGEDHELPER_H

// NeroviaTest::PrivilegedHelper: the socket helper installed as a package installs it (owner
// root, group nerovia, mode 0750, its file capabilities), in a temporary prefix that every
// user can reach, and the command lines that run a program there as an unprivileged user.
//
//     NeroviaTest::PrivilegedHelper helper;
//     QVERIFY2(helper.install(builtHelper, setupScript), qPrintable(helper.lastError()));
//     const QString copy = helper.addProgram(QCoreApplication::applicationFilePath());
//     QProcess::execute(..., helper.asNobody(ns, true, {copy, "--child"}));
//
// Needs root. The prefix is removed with the object; the group stays, as an install leaves it.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace NeroviaTest {

class PrivilegedHelper
{
public:
    PrivilegedHelper();
    ~PrivilegedHelper();

    /// Copies the built helper to PREFIX/libexec/nerovia-upgrade-wizard and runs the set-up
    /// script on it.
    bool install(const QString &builtHelper, const QString &setupScript);
    QString helperPath() const { return m_helper; }
    QString prefix() const;
    /// The id of the group nerovia.
    uint groupId() const { return m_gid; }
    /// A copy of the program in the prefix that nobody may run; empty on failure.
    QString addProgram(const QString &program);
    /// "ip netns exec NS setpriv ..." that runs command as nobody, without capabilities, a
    /// member of the group nerovia or of no group.
    QStringList asNobody(const QString &ns, bool member, const QStringList &command) const;
    QString lastError() const { return m_lastError; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_helper;
    uint m_gid = 0;
    QString m_lastError;
};

} // namespace NeroviaTest

#endif // PRIVILEGEDHELPER_H
