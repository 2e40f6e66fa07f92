#ifndef CONFIGBACKUP_H
#define CONFIGBACKUP_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

/// The configuration files of one device, saved on disk before an upgrade so that they
/// survive a failed restore, a dead device or a killed program.
///
/// A backup is a folder root/<device identifier>/<UTC time>/ holding the files as the device
/// sent them and a manifest ("manifest.json": identifier, board, builds before and after, the
/// files with their SHA-256, the language codes and the state). Folders are 0700 and files
/// 0600, each file is written atomically, and the manifest comes last, so a folder with a
/// manifest holds every file it names.
class CConfigBackup
{
public:
    /// Pending: saved before an upgrade and not yet back on the device; saved: taken on
    /// request, with no upgrade after it.
    enum State { StatePending, StateRestored, StateSaved };
    /// What a file is to the restore: the two fixed files or one of the listed ones.
    enum Role { RoleConfig, RoleUserIni, RoleIspDef };

    struct File
    {
        QString name;
        Role role = RoleConfig;
        QByteArray content;
    };

    static constexpr int KeptPerDevice = 5;

    /// $XDG_DATA_HOME/nerovia-upgrade-wizard/backups.
    static QString defaultRoot();

    QString antId;
    QString board;
    QString buildBefore;
    QString buildAfter;
    QDateTime created;
    State state = StatePending;
    QList<File> files;
    QStringList languages;

    bool isValid() const { return !folder().isEmpty(); }
    bool isEmpty() const { return files.isEmpty(); }
    /// Empty until the backup was saved or loaded.
    QString folder() const;
    /// File names joined with ", ".
    QString fileNames() const;
    QString errorText() const;

    /// Writes the backup as a new folder below root and keeps the newest KeptPerDevice
    /// backups of the device. False, with errorText(), when anything could not be written.
    bool save(const QString &root);
    /// Rewrites the manifest (state, build after) of a saved backup.
    bool update();

    /// Reads a backup folder and checks every file against its SHA-256.
    static CConfigBackup load(const QString &folder, QString *error = nullptr);
    /// Every readable backup below root, of one device or of all, newest first.
    static QList<CConfigBackup> list(const QString &root, const QString &antId = QString());
    /// The newest backup of the device that was not restored; invalid when there is none.
    static CConfigBackup newestPending(const QString &root, const QString &antId);
    /// The folder name that stands for a device identifier: anything but letters, digits,
    /// '.', '-' and '_' becomes '_'.
    static QString folderName(const QString &antId);

    static QString stateName(State state);

private:
    bool writeManifest();

    QString m_folder;
    QString m_error;
};

#endif // CONFIGBACKUP_H
