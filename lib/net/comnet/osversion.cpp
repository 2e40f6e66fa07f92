/*
 * Sorts a stored platform and version number into Windows generations. The release predicates test
 * the platform first because the numbers overlap: 4.0 is Windows 95 on one platform and NT 4 on
 * the other.
 */
#include "osversion.h"

bool COsVersion::isWin9x() const
{
    return m_platform == Windows9x;
}

bool COsVersion::isWin95() const
{
    return isWin9x() && m_major == 4 && m_minor == 0;
}

bool COsVersion::isWin98() const
{
    return isWin9x() && m_major == 4 && m_minor == 10;
}

bool COsVersion::isWinMe() const
{
    return isWin9x() && m_major == 4 && m_minor == 90;
}

bool COsVersion::isNT() const
{
    return m_platform == WindowsNT;
}

bool COsVersion::isNT3() const
{
    return isNT() && m_major == 3;
}

bool COsVersion::isNT4() const
{
    return isNT() && m_major == 4;
}

bool COsVersion::isWin2000() const
{
    return isNT() && m_major == 5 && m_minor == 0;
}

bool COsVersion::isWinXP() const
{
    return isNT() && m_major == 5 && m_minor == 1;
}
