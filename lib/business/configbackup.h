#ifndef CONFIGBACKUP_H
#define CONFIGBACKUP_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class COwnerFolder;

/// The configuration files of one device, saved on disk before an upgrade so that they
/// survive a failed restore, a dead device or a killed program.
///
/// A backup is a folder root/<device identifier>/<UTC time>/ holding the files as the device
/// sent them and a manifest ("manifest.json": identifier, board, builds before and after, the
/// files with their SHA-256, the language codes and the state). Folders are 0700 and files
/// 0600, each file is written atomically, and the manifest comes last, so a folder with a
/// manifest holds every file it names.
///
/// The names are the device's: a name that is no plain file name ("../x.ini", "/tmp/x.ini")
/// is stored under storedName(), and the manifest keeps the device's name for the restore.
/// Nothing below root is reached through a link another user planted, nothing but a regular
/// file is read, and what a device may make the host store is bounded (MaxFiles,
/// MaxFileBytes, MaxTotalBytes).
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
        File() = default;
        File(const QString &name, Role role, const QByteArray &content)
            : name(name)
            , role(role)
            , content(content)
        { }

        /// The device's name for the file.
        QString name;
        Role role = RoleConfig;
        QByteArray content;
        /// What the manifest gives; list() reads no content.
        qint64 size = -1;
        QString sha256;
    };

    static constexpr int KeptPerDevice = 5;

    /// What one backup may hold. A device's configuration files are of some hundred
    /// kilobytes, a handful of them: these bounds are ten times what a configuration holds,
    /// and keep a hostile device from filling the host's memory and disk. A file larger than
    /// a reply may carry (CMdapReassembly::MaxLength) never arrives at all.
    static constexpr int MaxFiles = 64;
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxTotalBytes = 16 * 1024 * 1024;
    /// Empty when a backup of files files, the largest of largest and all of total bytes fits
    /// the bounds; otherwise why not, for the user.
    static QString limitText(int files, qint64 largest, qint64 total);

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
    /// Every backup below root with a readable manifest whose files are there with the sizes
    /// it gives, of one device or of all, newest first. Only the manifests are read: the
    /// files have their names and sizes, no content.
    static QList<CConfigBackup> list(const QString &root, const QString &antId = QString());
    /// The newest backup of the device that was not restored, with its files read and
    /// checked; invalid when there is none.
    static CConfigBackup newestPending(const QString &root, const QString &antId);
    /// The folder name that stands for a device identifier: anything but letters, digits,
    /// '.', '-' and '_' becomes '_'.
    static QString folderName(const QString &antId);
    /// The name a device's file is stored under: the name itself when it is a plain file
    /// name (letters, digits, '_', '-' and '.', no "..", at most 128 characters), else every
    /// byte of its UTF-8 but letters, digits and '_' as %XX. Plain names have no '%', so no
    /// two names meet, and nameFromStored() gives the device's name back; a name too long
    /// for that keeps its start and a digest, and only the manifest knows it. Empty for an
    /// empty name.
    static QString storedName(const QString &name);
    static QString nameFromStored(const QString &stored);

    static QString stateName(State state);

private:
    bool writeManifest(COwnerFolder &folder);
    static CConfigBackup readManifest(const QString &folder, QString *error, bool withContent);

    QString m_folder;
    QString m_error;
};

#endif // CONFIGBACKUP_H
