#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <QByteArray>
#include <QString>

/// Where `get -o` puts a download. A regular file (or a new path) is replaced atomically, so
/// that a failed download never leaves half a file; character devices and FIFOs are written
/// straight into and stay what they are; directories, block devices and sockets are refused.
/// Errors carry the system's own text ("No space left on device").
class COutputFile
{
public:
    enum Kind { Missing, Regular, Stream, Directory, Other };

    /// What path names now (symbolic links followed).
    static Kind kindOf(const QString &path);
    /// Writes bytes to path; false with *error set when it could not.
    static bool write(const QString &path, const QByteArray &bytes, QString *error);

private:
    static bool writeStream(const QString &path, const QByteArray &bytes, QString *error);
    static bool replace(const QString &path, const QByteArray &bytes, QString *error);
};

#endif // OUTPUTFILE_H
