/*
 * Turns the state of the two UDP ports into text for the user. judge() weighs the ports found on a
 * list of interfaces and gives a refusal, warnings or neither; blocker() runs a check for one
 * device and gives the reason it can't be upgraded, or an empty string. Both take their problem
 * lines from CDownloadPortCheck, and nothing is kept between calls.
 */
#include "downloadports.h"

#include "applog_p.h"
#include "downloadportcheck.h"

#include <QCoreApplication>

namespace CDownloadPorts {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CDownloadPorts", text);
}

// Lets a problem line or a remedy start a sentence: "port 67 on eth1" becomes "Port 67 on eth1".
// An empty text stays empty.
QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

QString privilegeText(const QString &remedy)
{
    QString text = tr("The Wizard may not open the UDP ports that the upgrade needs (BOOTP port "
                      "67, TFTP port 69), so it does not start the upgrade; the device is left as "
                      "it is.");
    if (!remedy.isEmpty())
        text += QLatin1Char('\n') + capitalised(remedy) + QLatin1Char('.');
    return text;
}

} // namespace

QStringList problems(const CBootLoaderClient::InterfacePorts &ports, bool heldOnly)
{
    return CDownloadPortCheck::problems(ports, heldOnly);
}

Verdict judge(const QList<CBootLoaderClient::InterfacePorts> &ports)
{
    Verdict verdict;
    QStringList held;
    bool anyFree = false;
    for (const CBootLoaderClient::InterfacePorts &p : ports) {
        if (p.interface.type() == CIpInterface::TypeLoopback
            || (p.interface.address(0).ip4Addr() >> 24) == 127)
            continue;
        const QStringList lines = problems(p, true);
        anyFree = anyFree || lines.isEmpty();
        held += lines;
    }
    // Must come before the test of anyFree: with no interface, or loopback alone, anyFree is still
    // false and the start would be refused with no holder to name.
    if (held.isEmpty())
        return verdict;
    if (!anyFree) {
        verdict.refused = true;
        QStringList lines;
        for (const QString &line : std::as_const(held))
            lines.append(capitalised(line) + QLatin1Char('.'));
        verdict.refusal = tr("The Wizard can't run because it can't open the required UDP ports "
                             "(BOOTP port 67, TFTP port 69).\nPlease make sure that no BOOTP or "
                             "DHCP server is running on this system.\n\n%1")
                              .arg(lines.join(QLatin1Char('\n')));
        return verdict;
    }
    // The lines keep their small first letter here, as they follow "Remark: ".
    for (const QString &line : std::as_const(held))
        verdict.warnings.append(
            tr("Remark: %1; a device connected there cannot be upgraded.").arg(line));
    return verdict;
}

QString blocker(const CNeroviaDev &device)
{
    const CDownloadPortCheck check = CDownloadPortCheck::forDevice(device);
    QString text;
    switch (check.verdict()) {
    case CDownloadPortCheck::Usable:
        return QString();
    case CDownloadPortCheck::NoPrivilege:
        text = privilegeText(check.remedy());
        break;
    case CDownloadPortCheck::Held: {
        QStringList lines;
        for (const QString &line : check.problems())
            lines.append(capitalised(line) + QLatin1Char('.'));
        text = tr("The Wizard can't answer the device's bootloader, so it does not start the "
                  "upgrade; the device is left as it is.\n%1\nStop that program while "
                  "upgrading, or connect the device to another network interface.")
                   .arg(lines.join(QLatin1Char('\n')));
        break;
    }
    }
    qCWarning(lcWizard).noquote() << "the upgrade cannot start:"
                                  << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace CDownloadPorts
