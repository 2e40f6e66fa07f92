/*
 * Fills the version from uname(), keeping the defaults if that fails.
 */
#include "osversion.h"

#include <QStringList>

#include <sys/utsname.h>

COsVersion::COsVersion()
{
    struct utsname u = {};
    if (::uname(&u) != 0)
        return;
    const QString release = QString::fromLocal8Bit(u.release);
    const QStringList parts = release.split(QLatin1Char('.'));
    // "6.1.0" gives 6 and 1; a missing or non-numeric part gives 0.
    m_major = parts.value(0).toInt();
    m_minor = parts.value(1).toInt();
    m_name = QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + release;
    m_platform = Other;
}
