/*
 * Chooses by the kind of the path how a download is written: a device or FIFO takes the bytes
 * directly, a regular or new file is replaced, and other kinds end in an error text.
 */
#include "outputfile.h"

#include <QCoreApplication>

bool COutputFile::write(
    const QString &path, const QByteArray &bytes, QString *error, bool followLinks)
{
    switch (kindOf(path, followLinks)) {
    case Stream:
        return writeStream(path, bytes, error, followLinks);
    case Missing:
    case Regular:
        // The switch judged the link's target; asking again without following shows the link
        // itself, so that replace() renames over the target and the link survives.
        if (followLinks && kindOf(path) == SymbolicLink) {
            const QString target = linkTarget(path);
            if (!target.isEmpty())
                return replace(target, bytes, error);
            break;
        }
        return replace(path, bytes, error);
    case Directory:
        *error = QCoreApplication::translate("COutputFile", "%1 is a directory").arg(path);
        return false;
    case SymbolicLink:
        *error = QCoreApplication::translate("COutputFile",
            "%1 is a symbolic link; --follow-symlinks writes to the file it points to")
                     .arg(path);
        return false;
    case Other:
        break;
    }
    *error = QCoreApplication::translate(
        "COutputFile", "%1 is neither a regular file, a character device nor a FIFO")
                 .arg(path);
    return false;
}
