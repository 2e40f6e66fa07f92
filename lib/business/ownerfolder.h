#ifndef OWNERFOLDER_H
#define OWNERFOLDER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

/// A folder held open by its handle, for files that other local users must not be able to
/// redirect: whatever is made, read or removed inside it stays inside it, even when someone
/// renames or links things around it in a shared parent folder.
///
/// Inside the folder nothing is ever reached through a symbolic link, and nothing but a
/// regular file is opened: a FIFO, a device or a link where a file was expected is refused at
/// once, without waiting. Files are written whole or not at all (a temporary file that takes
/// the name at the end), for the owner alone. Errors carry the system's own text.
class COwnerFolder
{
public:
    COwnerFolder() = default;
    ~COwnerFolder();
    COwnerFolder(COwnerFolder &&other) noexcept;
    COwnerFolder &operator=(COwnerFolder &&other) noexcept;

    /// Opens the folder a user named; links on the way are followed, as the user meant them.
    bool open(const QString &path);
    /// Opens, or with create makes, the sub folder name of parent for the owner alone: never
    /// through a link, never one that belongs to another user; group and others lose every
    /// right on it.
    bool openPrivate(const COwnerFolder &parent, const QString &name, bool create);
    /// Makes the new sub folder name of parent (mode 0700) and opens it. False with
    /// alreadyExists() when the name is taken.
    bool makeNew(const COwnerFolder &parent, const QString &name);

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }
    bool alreadyExists() const { return m_exists; }

    /// Writes the file name with mode 0600, atomically; whatever had that name (a link or a
    /// FIFO included) is replaced, never followed or opened.
    bool writeFile(const QString &name, const QByteArray &bytes);
    /// Reads the regular file name, at most maxBytes; anything else, or a larger file, is an
    /// error.
    bool readFile(const QString &name, qint64 maxBytes, QByteArray *bytes);
    /// What name is now, without following a link.
    enum Kind { Missing, Regular, Folder, Other };
    Kind kindOf(const QString &name) const;
    /// The size of the regular file name; -1 when it is missing or anything else.
    qint64 fileSize(const QString &name) const;
    /// The names of the sub folders that are folders themselves (no links), sorted.
    QStringList subFolders() const;
    /// Removes the sub folder name with everything in it; links inside are removed, never
    /// followed.
    bool removeTree(const QString &name);

    /// A name that stays inside a folder: one path component, not "." or "..".
    static bool isSingleName(const QString &name);

private:
    bool fail(const QString &what, int error);

    int m_fd = -1;
    QString m_path;
    QString m_error;
    bool m_exists = false;

    COwnerFolder(const COwnerFolder &) = delete;
    COwnerFolder &operator=(const COwnerFolder &) = delete;
};

#endif // OWNERFOLDER_H
