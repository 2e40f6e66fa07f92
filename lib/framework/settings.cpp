/*
 * Maps slash-separated key paths to QSettings stores. Each operation runs locate() first, gives up
 * when no key results, and opens a store just for that call. Writes and removals sync at once, so
 * that status() reflects the attempt to store them.
 */
#include "settings.h"

#include <QSettings>
#include <QStringList>

CSettings::Location CSettings::locate(const QString &keyPath)
{
    QStringList parts = keyPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Location location;
    // The key is taken first, so a lone name is a key without organisation. Org/App/group/name
    // gives Org, App and group/name; Org/name leaves the application empty.
    if (!parts.isEmpty())
        location.key = parts.takeLast();
    if (!parts.isEmpty())
        location.organisation = parts.takeFirst();
    if (!parts.isEmpty())
        location.application = parts.takeFirst();
    // Puts the last part back behind the remaining groups; an empty path gives an empty key.
    parts.append(location.key);
    location.key = parts.join(QLatin1Char('/'));
    return location;
}

QString CSettings::readEntry(const QString &key) const
{
    const Location location = locate(key);
    if (location.key.isEmpty())
        return QString();
    const QSettings settings(location.organisation, location.application);
    return settings.value(location.key).toString();
}

bool CSettings::writeEntry(const QString &key, const QString &text, bool machineWide)
{
    const Location location = locate(key);
    if (location.key.isEmpty())
        return false;
    QSettings settings(machineWide ? QSettings::SystemScope : QSettings::UserScope,
        location.organisation, location.application);
    if (!settings.isWritable())
        return false;
    settings.setValue(location.key, text);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CSettings::removeEntry(const QString &key)
{
    const Location location = locate(key);
    if (location.key.isEmpty())
        return false;
    QSettings settings(location.organisation, location.application);
    settings.remove(location.key);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
