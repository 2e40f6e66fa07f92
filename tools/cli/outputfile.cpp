/*
 * Chooses how bytes reach a path from what the path names at that moment: written in place for a
 * stream, by replacement for a missing or regular file, refused for the rest.
 */
#include "outputfile.h"

#include <QCoreApplication>

bool COutputFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    switch (kindOf(path)) {
    case Stream:
        return writeStream(path, bytes, error);
    case Missing:
    case Regular:
        return replace(path, bytes, error);
    case Directory:
        *error = QCoreApplication::translate("COutputFile", "%1 is a directory").arg(path);
        return false;
    case Other:
        break;
    }
    *error = QCoreApplication::translate(
        "COutputFile", "%1 is neither a regular file, a character device nor a FIFO")
                 .arg(path);
    return false;
}
