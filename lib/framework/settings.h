#ifndef SETTINGS_H
#define SETTINGS_H

#include <QString>

/// The per-user settings store. A key is a path such as "/Nerovia/UpgradeWizard/LicenseOK":
/// its first part names the organisation, the second the application, the rest the key.
class CSettings
{
public:
    QString readEntry(const QString &key) const;
    bool writeEntry(const QString &key, const QString &text, bool machineWide = false);
    bool removeEntry(const QString &key);

    struct Location
    {
        QString organisation;
        QString application;
        QString key;
    };
    /// Where a key path lives; runs of "/" count as one separator.
    static Location locate(const QString &keyPath);
};

#endif // SETTINGS_H
