#ifndef PASSWORDSTORE_H
#define PASSWORDSTORE_H

#include <QString>

/// The remembered device passwords, kept in the desktop's secret store (Secret Service: GNOME
/// Keyring or KWallet), never in plain text.
///
/// Entries are keyed by the settings root, "/passwords/" and the device identifier. Entries
/// that older versions wrote into the settings as "user:password" are still read, and move
/// into the secret store the next time the pair is stored. Without a secret store nothing is
/// remembered; the log says so once.
class CPasswordStore
{
public:
    struct Entry
    {
        QString user;
        QString password;
    };

    static QString keyFor(const QString &settingsPath, const QString &target);

    /// True when an entry exists for key; fills *entry.
    static bool lookup(const QString &key, Entry *entry);
    /// True when the pair went into the secret store.
    static bool store(const QString &key, const Entry &entry);
};

#endif // PASSWORDSTORE_H
