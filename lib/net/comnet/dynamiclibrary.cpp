#include "dynamiclibrary.h"

#include <QLibrary>

CDynamicLibrary::CDynamicLibrary(const QString &fileName)
    : m_fileName(fileName)
{ }

// The library stays loaded for the life of the process once loaded, as other users in the
// process may hold entry points of it.
CDynamicLibrary::~CDynamicLibrary() = default;

bool CDynamicLibrary::load()
{
    ++m_useCount;
    if (!m_library) {
        m_library = std::make_unique<QLibrary>(m_fileName);
        m_library->load();
    }
    return m_library->isLoaded();
}

bool CDynamicLibrary::isLoaded() const
{
    return m_library && m_library->isLoaded();
}

void *CDynamicLibrary::resolve(const char *symbol)
{
    const QByteArray key(symbol);
    const auto it = m_entries.constFind(key);
    if (it != m_entries.constEnd())
        return *it;
    if (!isLoaded())
        return nullptr;
    void *entry = reinterpret_cast<void *>(m_library->resolve(symbol));
    m_entries.insert(key, entry);
    return entry;
}
