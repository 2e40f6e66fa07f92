#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <QByteArray>
#include <QString>

/// Where `get -o` puts a download. A regular file (or a new path) is replaced atomically, so
/// that a failed download never leaves half a file; character devices and FIFOs are written
/// straight into and stay what they are; directories, block devices and sockets are refused.
/// A symbolic link is refused unless followLinks: in a shared folder another user may have
/// planted it to make the download land on a file of theirs choosing. A replaced file keeps
/// its permission bits but never a set-user-ID, set-group-ID or sticky bit. Errors carry the
/// system's own text ("No space left on device").
class COutputFile
{
public:
    enum Kind { Missing, Regular, Stream, Directory, SymbolicLink, Other };

    /// What path names now; a link is followed only with followLinks.
    static Kind kindOf(const QString &path, bool followLinks = false);
    /// Writes bytes to path; false with *error set when it could not.
    static bool write(
        const QString &path, const QByteArray &bytes, QString *error, bool followLinks = false);

private:
    static bool writeStream(
        const QString &path, const QByteArray &bytes, QString *error, bool followLinks);
    static bool replace(const QString &path, const QByteArray &bytes, QString *error);
    /// The file a link leads to, through every link on the way; empty when it leads nowhere.
    static QString linkTarget(const QString &path);
};

#endif // OUTPUTFILE_H
