#include "tftpfilecache.h"

#include "businesslog_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

struct Entry
{
    qint64 size = 0;
    QDateTime changed;
    std::weak_ptr<const QByteArray> bytes;
};

QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> hash;
    return hash;
}

} // namespace

std::shared_ptr<const QByteArray> CTftpFileCache::open(const QString &path, Result *result)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *result = Missing;
        return nullptr;
    }
    // Only a regular file: reading a device or a pipe could block the event loop forever.
    if (!info.isFile()) {
        *result = Unreadable;
        return nullptr;
    }
    const QString key = info.canonicalFilePath();
    QMutexLocker lock(&cacheMutex());
    auto it = entries().find(key);
    if (it != entries().end()) {
        if (auto held = it->bytes.lock();
            held && it->size == info.size() && it->changed == info.lastModified()) {
            *result = Read;
            return held;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *result = Unreadable;
        return nullptr;
    }
    auto bytes = std::make_shared<const QByteArray>(file.readAll());
    if (file.error() != QFileDevice::NoError || bytes->size() != info.size()) {
        qCWarning(lcTftpTxn) << "cannot read" << path << file.errorString();
        *result = Unreadable;
        return nullptr;
    }
    // Entries of files nobody holds any more go at the next read.
    for (auto i = entries().begin(); i != entries().end();) {
        if (i->bytes.expired())
            i = entries().erase(i);
        else
            ++i;
    }
    entries().insert(key, Entry {info.size(), info.lastModified(), bytes});
    *result = Read;
    return bytes;
}

int CTftpFileCache::heldCount()
{
    QMutexLocker lock(&cacheMutex());
    int held = 0;
    for (const Entry &e : std::as_const(entries()))
        held += e.bytes.expired() ? 0 : 1;
    return held;
}
