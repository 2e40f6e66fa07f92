/*
 * These helpers let tests that need root decide whether they can run, shed network capabilities
 * for a while, and learn when a server is ready. The capability guard saves the calling thread's
 * effective set when built and puts it back when destroyed. The port wait polls the kernel's UDP
 * table, its own or that of a named namespace, until the port turns up or time runs out.
 */
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace NeroviaTest {

bool privilegedTestsRequired()
{
    return qEnvironmentVariable("NEROVIA_REQUIRE_NETNS") == QLatin1String("1");
}

bool isRoot()
{
    return geteuid() == 0;
}

WithoutNetworkCapabilities::WithoutNetworkCapabilities()
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    m_ok = ::syscall(SYS_capget, &header, data) == 0;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Both capabilities have numbers below 32 (10 and 13), so they lie in the first of the two
    // words; the mask clears 0x2400.
    data[0].effective &= ~(1u << CAP_NET_BIND_SERVICE | 1u << CAP_NET_RAW);
    m_ok = m_ok && ::syscall(SYS_capset, &header, data) == 0;
}

WithoutNetworkCapabilities::~WithoutNetworkCapabilities()
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    // The sets are read again so that the permitted and inheritable ones are written back as they
    // are now.
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    ::syscall(SYS_capset, &header, data);
}

QString dnsmasqProgram()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

bool waitForUdpPort(const QString &ns, quint16 port, int timeoutMs)
{
    // /proc/net/udp prints the port as four upper-case hex digits after the address.
    const QByteArray needle = QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    // The colon and the space bound the number: port 69 is hex 45, padded to "0045", and gives
    // ":0045 ".
    const QByteArray pattern = ':' + needle + ' ';
    return waitFor(
        [&] {
            QByteArray table;
            if (ns.isEmpty()) {
                QFile f(QStringLiteral("/proc/net/udp"));
                if (f.open(QIODevice::ReadOnly))
                    table = f.readAll();
            } else {
                QProcess cat;
                cat.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("cat"),
                        QStringLiteral("/proc/net/udp")});
                cat.waitForFinished(5000);
                table = cat.readAllStandardOutput();
            }
            // Only the local address column counts: the second field of each line.
            for (const QByteArray &line : table.split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                // Splitting took away the space that the pattern ends in, so it is added again.
                if (fields.size() > 1 && (fields.at(1) + ' ').endsWith(pattern))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

} // namespace NeroviaTest
