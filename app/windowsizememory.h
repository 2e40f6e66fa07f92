#ifndef WINDOWSIZEMEMORY_H
#define WINDOWSIZEMEMORY_H

#include <QByteArray>
#include <QSize>
#include <QString>

/// The wizard window's size from an earlier start, kept under a key of everything that the
/// size depends on, so that a later start can show the window at its size before it has made
/// and measured all its pages. One small file in the user's cache folder; a file that is
/// missing, unreadable or not of this kind remembers nothing.
class CWindowSizeMemory
{
public:
    explicit CWindowSizeMemory(const QString &fileName = defaultFileName());

    /// The size remembered under key; invalid when there is none for it.
    QSize size(const QByteArray &key) const;
    /// Remembers size under key, in place of what the file held; false when it cannot write.
    bool remember(const QByteArray &key, const QSize &size) const;

    /// In the user's cache folder ($XDG_CACHE_HOME).
    static QString defaultFileName();
    /// The key of this start: the program and its translations as files, the font, the
    /// screen's resolution and pixel ratio, the widget style, the configuration file and the
    /// application's properties (the start-up options). Needs the application object.
    static QByteArray currentKey();

private:
    QString m_fileName;
};

#endif // WINDOWSIZEMEMORY_H
