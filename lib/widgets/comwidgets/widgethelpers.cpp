/*
 * Holds the rules for finding a window icon by name, for telling which windows keep their size,
 * and for locking input through an event filter.
 */
#include "widgethelpers_p.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace CWidgetHelpers {

QIcon iconFromFile(const QString &name)
{
    if (name.isEmpty())
        return QIcon();
    QString base = name;
    // "app" is tried as app.ico, :/app.png, app.png and :/app; "app.png" is cut to the same base,
    // so just its last try differs.
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    for (const QString &candidate :
        {base + QLatin1String(".ico"), QLatin1String(":/") + base + QLatin1String(".png")}) {
        if (QFileInfo::exists(candidate)) {
            const QIcon icon(candidate);
            if (!icon.isNull())
                return icon;
        }
    }
    // A pixmap is null when the file cannot be read, which an icon made from a file name does not
    // reveal.
    for (const QString &candidate : {base + QLatin1String(".png"), QLatin1String(":/") + name}) {
        const QPixmap pixmap(candidate);
        if (!pixmap.isNull())
            return QIcon(pixmap);
    }
    return QIcon();
}

bool keepsItsSize(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    const bool maximizable = flags.testFlag(Qt::WindowMaximizeButtonHint);
    const bool dialogBorder
        = window->windowType() == Qt::Dialog || flags.testFlag(Qt::MSWindowsFixedSizeDialogHint);
    // A maximize button alone leaves the window resizable; a dialog type or the fixed-size hint
    // pins it again.
    return !(maximizable && !dialogBorder);
}

bool isBlockedInput(QEvent::Type type, bool includeMoves)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    case QEvent::MouseMove:
        return includeMoves;
    default:
        return false;
    }
}

void filterDescendants(QWidget *owner, QObject *filter, bool install)
{
    // A snapshot: widgets created later need another call.
    const QList<QWidget *> children = owner->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (install)
            child->installEventFilter(filter);
        else
            child->removeEventFilter(filter);
    }
}

} // namespace CWidgetHelpers
