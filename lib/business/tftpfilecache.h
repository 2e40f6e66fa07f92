#ifndef TFTPFILECACHE_H
#define TFTPFILECACHE_H

#include <QByteArray>
#include <QString>

#include <memory>

/// The files that TFTP transfers serve, each read into memory once and shared by every
/// transfer that serves it at the same time: a bench of devices that load one image keeps one
/// copy of it. A file is read again when no transfer holds it any more, or when it changed
/// (size or time of change) since it was read.
class CTftpFileCache
{
public:
    enum Result { Read, Missing, Unreadable };

    /// The file's bytes, or null with *result telling why: Missing, or Unreadable (not a
    /// regular file, or the read failed).
    static std::shared_ptr<const QByteArray> open(const QString &path, Result *result);
    /// How many files are held now.
    static int heldCount();
};

#endif // TFTPFILECACHE_H
