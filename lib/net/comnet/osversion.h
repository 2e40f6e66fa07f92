#ifndef OSVERSION_H
#define OSVERSION_H

#include <QString>

/// The operating system's version, read once per object. The predicates name the Windows
/// generations whose differences the configuration readers and start-up checks know of; on
/// any other system each of them is false.
class COsVersion
{
public:
    COsVersion();

    bool isWin9x() const;
    bool isWin95() const;
    bool isWin98() const;
    bool isWinMe() const;
    bool isNT() const;
    bool isNT3() const;
    bool isNT4() const;
    bool isWin2000() const;
    bool isWinXP() const;

    /// The kernel's name and release, e.g. "Linux 6.1.0".
    QString name() const { return m_name; }
    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }

private:
    enum Platform { Other, Windows9x, WindowsNT };
    Platform m_platform = Other;
    int m_major = 0;
    int m_minor = 0;
    QString m_name;
};

#endif // OSVERSION_H
