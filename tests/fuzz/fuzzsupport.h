#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// What every fuzz target shares: one QCoreApplication for timers and deferred deletes, quiet
// logging, and a way to hand bytes to code that only reads files.

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace NeroviaFuzz {

inline void init()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    // Peer texts in debug lines would be most of the run time.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    app = new QCoreApplication(argc, argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// An anonymous in-memory file whose path (/proc/self/fd/N) QFile can open; rewritten for
// each input, so no disk is touched.
class MemoryFile
{
public:
    MemoryFile()
        : m_fd(::memfd_create("fuzz-input", 0))
    { }
    ~MemoryFile() { ::close(m_fd); }
    QString write(const QByteArray &content)
    {
        if (::ftruncate(m_fd, 0) != 0
            || ::pwrite(m_fd, content.constData(), size_t(content.size()), 0) != content.size())
            return QString();
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }

private:
    int m_fd;
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
};

// Cuts the input into parts at each separator byte.
inline QList<QByteArray> parts(const QByteArray &input, char separator)
{
    return input.split(separator);
}

} // namespace NeroviaFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#endif // FUZZSUPPORT_H
