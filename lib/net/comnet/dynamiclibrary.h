#ifndef DYNAMICLIBRARY_H
#define DYNAMICLIBRARY_H

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QLibrary;

/// A library bound at run time. The first load() loads it; every load() tells whether it is
/// loaded; entry points are looked up once and remembered, and calling a missing one gives 0.
///
///     CDynamicLibrary lib("libexample.so.1");
///     if (lib.load())
///         int r = lib.call<int>("example_version");
class CDynamicLibrary
{
public:
    explicit CDynamicLibrary(const QString &fileName);
    ~CDynamicLibrary();

    QString fileName() const { return m_fileName; }
    bool load();
    bool isLoaded() const;
    int useCount() const { return m_useCount; }
    /// The entry point, or null when the library or the symbol is missing.
    void *resolve(const char *symbol);

    template<typename Result, typename... Args>
    Result call(const char *symbol, Args... args)
    {
        using Function = Result (*)(Args...);
        auto f = reinterpret_cast<Function>(resolve(symbol));
        if (!f)
            return Result(0);
        return f(args...);
    }

private:
    QString m_fileName;
    std::unique_ptr<QLibrary> m_library;
    int m_useCount = 0;
    QHash<QByteArray, void *> m_entries;

    CDynamicLibrary(const CDynamicLibrary &) = delete;
    CDynamicLibrary &operator=(const CDynamicLibrary &) = delete;
};

#endif // DYNAMICLIBRARY_H
