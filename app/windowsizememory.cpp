/*
 * Stores one window size in a small text file and gives it back only to a start with the same key.
 * The key is a hash over what can change the layout, so a change there makes the old entry miss
 * instead of needing to be cleared. Callers take the key once, look the size up, and later pass
 * the same key to store the measured size. The file has three lines: header, key in hex, and width
 * and height.
 */
#include "windowsizememory.h"

#include "application.h"
#include "configuration.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

namespace {

// Must match the whole first line; changing this text makes existing files count as empty.
constexpr char header[] = "nerovia-upgrade-wizard window size 1";
// Far more than a key and a size: anything longer is not this file.
constexpr qint64 MaxFileSize = 1024;
// Checked on writing and on reading, so a damaged file cannot ask for a huge window.
constexpr int MaxSide = 16384;

// A file's identity for the key: a changed file gives another key.
QByteArray fileStamp(const QString &path)
{
    // The content is not read: path, size and time stand for it, as in "/opt/a.qm 2048
    // 1700000000000". A missing file gives "-", so its appearing later changes the key too.
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray("-");
    return QFile::encodeName(info.absoluteFilePath()) + ' ' + QByteArray::number(info.size()) + ' '
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

CWindowSizeMemory::CWindowSizeMemory(const QString &fileName)
    : m_fileName(fileName)
{ }

QString CWindowSizeMemory::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QLatin1String("/" NEROVIA_APP_NAME "/window-size");
}

QSize CWindowSizeMemory::size(const QByteArray &key) const
{
    QFile file(m_fileName);
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return QSize();
    const QList<QByteArray> lines = file.read(MaxFileSize).split('\n');
    if (lines.size() < 3 || lines.at(0) != header || lines.at(1) != key.toHex())
        return QSize();
    const QList<QByteArray> sides = lines.at(2).split(' ');
    bool okWidth = false;
    bool okHeight = false;
    // value() gives an empty array for a missing side, which fails to convert, so a short line
    // needs no earlier check. "640 480" passes; a second space between the numbers makes three
    // parts and is refused.
    const int width = sides.value(0).toInt(&okWidth);
    const int height = sides.value(1).toInt(&okHeight);
    if (sides.size() != 2 || !okWidth || !okHeight || width <= 0 || height <= 0 || width > MaxSide
        || height > MaxSide)
        return QSize();
    return QSize(width, height);
}

bool CWindowSizeMemory::remember(const QByteArray &key, const QSize &size) const
{
    if (key.isEmpty() || !size.isValid() || size.width() > MaxSide || size.height() > MaxSide)
        return false;
    // An unchanged size leaves the file untouched.
    if (this->size(key) == size)
        return true;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // Writes to a temporary file that replaces the old one only in commit(), so a failed write
    // keeps the earlier entry and returns false.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(header) + '\n' + key.toHex() + '\n' + QByteArray::number(size.width())
        + ' ' + QByteArray::number(size.height()) + '\n');
    return file.commit();
}

QByteArray CWindowSizeMemory::currentKey()
{
    CApplication *app = CApplication::instance();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // size() and remember() both refuse an empty key, so nothing is read or stored in this case.
    if (!app || !screen)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fileStamp(QCoreApplication::applicationFilePath()));
    for (const QString &translator : app->translatorFiles())
        hash.addData(fileStamp(translator));
    hash.addData(app->language().toUtf8());
    hash.addData(QApplication::font().toString().toUtf8());
    hash.addData(QByteArray::number(screen->logicalDotsPerInch()));
    hash.addData(QByteArray::number(screen->devicePixelRatio()));
    hash.addData(QApplication::style()->name().toUtf8());
    hash.addData(QByteArray::number(int(QGuiApplication::layoutDirection())));
    hash.addData(fileStamp(app->configuration().fileName()));
    // The configured pictures are files beside the program.
    for (const char *key :
        {"NeroviaBitmap", "LogoBitmap", "WizardIconInternal", "WizardBitmap", "WizardIcon"}) {
        // Only the file name counts: "pics/logo.png" is looked up as "logo.png" in the program's
        // folder.
        const QString value
            = app->configuration().stringValue(QLatin1String(key), QStringLiteral("default"));
        hash.addData(fileStamp(QDir(app->exeDir()).filePath(QFileInfo(value).fileName())));
    }
    // Properties set after this call are not in the key, so the start-up options must be applied
    // first.
    for (const QString &name : app->propertyNames())
        hash.addData((name + QLatin1Char('=') + app->property(name) + QLatin1Char('\n')).toUtf8());
    return hash.result();
}
