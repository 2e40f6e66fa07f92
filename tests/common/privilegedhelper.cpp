/*
 * Prepares a temporary install prefix holding the socket helper, and builds command lines that run
 * programs as an unprivileged user inside a namespace. install() has to succeed before asNobody()
 * is used with member set, because it looks up the group id used there.
 */
#include "privilegedhelper.h"

#include "netnslab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>

namespace NeroviaTest {

namespace {

// Mode 0755. QTemporaryDir makes its folder 0700, which uid 65534 could not pass through.
const QFile::Permissions OpenToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

PrivilegedHelper::PrivilegedHelper()
    : m_dir(std::make_unique<QTemporaryDir>())
{ }

PrivilegedHelper::~PrivilegedHelper() = default;

QString PrivilegedHelper::prefix() const
{
    return m_dir->path();
}

bool PrivilegedHelper::install(const QString &builtHelper, const QString &setupScript)
{
    if (!m_dir->isValid() || !QFile::setPermissions(m_dir->path(), OpenToAll)) {
        m_lastError = QStringLiteral("no temporary prefix");
        return false;
    }
    const QString libexec = m_dir->filePath(QStringLiteral("libexec"));
    const QString folder = libexec + QStringLiteral("/nerovia-upgrade-wizard");
    m_helper = folder + QStringLiteral("/nerovia-socket-helper");
    // Both levels are opened explicitly, since a strict umask would close what mkpath() creates.
    // QFile::copy() never overwrites, so a second install() fails here.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(libexec, OpenToAll)
        || !QFile::setPermissions(folder, OpenToAll) || !QFile::copy(builtHelper, m_helper)) {
        m_lastError = QStringLiteral("cannot copy %1 to %2").arg(builtHelper, m_helper);
        return false;
    }
    QProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(QStringLiteral("sh"), {setupScript, m_dir->path(), QStringLiteral("libexec")});
    if (!setup.waitForFinished(20000) || setup.exitCode() != 0) {
        m_lastError = QString::fromLocal8Bit(setup.readAll());
        return false;
    }
    const group *g = ::getgrnam("nerovia");
    if (!g) {
        m_lastError = QStringLiteral("the set-up made no group nerovia");
        return false;
    }
    m_gid = g->gr_gid;
    return true;
}

QString PrivilegedHelper::addProgram(const QString &program)
{
    // Only the file name is kept, so a second program of the same name fails to copy and gives an
    // empty string.
    const QString copy = m_dir->filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, copy) || !QFile::setPermissions(copy, OpenToAll))
        return QString();
    return copy;
}

QStringList PrivilegedHelper::asNobody(
    const QString &ns, bool member, const QStringList &command) const
{
    // Entering a namespace needs root, so ip runs first and setpriv gives up that identity
    // afterwards.
    QStringList line {NetnsLab::ipProgram(), QStringLiteral("netns"), QStringLiteral("exec"), ns,
        QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
        QStringLiteral("--regid=65534")};
    // With m_gid 990 a member gets --groups=990; a non-member loses the supplementary groups it
    // would inherit from the test.
    line << (member ? QStringLiteral("--groups=%1").arg(m_gid) : QStringLiteral("--clear-groups"));
    line << QStringLiteral("--inh-caps=-all") << QStringLiteral("--");
    return line + command;
}

} // namespace NeroviaTest
