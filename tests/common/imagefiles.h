#ifndef IMAGEFILES_H
#define IMAGEFILES_H

// Image files for tests, written by the device emulator's image writer. A test that includes
// this header defines NEROVIA_DEVSIM_PATH (nerovia_add_devsim_test does).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace NeroviaTest {

/// Writes an image file at path with the writer's args ("--image-version", "6.0.1.4.0",
/// ...); the path, or empty with the writer's error on failure.
inline QString writeImage(const QString &path, const QStringList &args, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        QStringList {QStringLiteral("--interface"), QStringLiteral("lo"),
            QStringLiteral("--write-image"), path}
            + args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        return QString();
    }
    return path;
}

} // namespace NeroviaTest

#endif // IMAGEFILES_H
