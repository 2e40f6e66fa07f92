/*
 * A base window with an input lock of its own and a pinned size. Disabling it leaves Qt's enabled
 * state alone: the widget filters its own events and, while locked, those of its descendants.
 * Showing a window that keeps its size records size and position, and resizeEvent() restores both
 * when another size arrives.
 */
#include "widget.h"

#include "widgethelpers_p.h"

#include <QResizeEvent>

class CWidgetPrivate
{
public:
    bool enabled = true;
    bool geometryFixed = false;
    QSize fixedSize;
    QPoint fixedPos;
};

CWidget::CWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , d(new CWidgetPrivate)
{
    installEventFilter(this);
}

CWidget::~CWidget() = default;

bool CWidget::isEnabled() const
{
    return d->enabled;
}

void CWidget::setEnabled(bool enabled)
{
    // Covers the descendants present now; a child added while locked is not filtered.
    CWidgetHelpers::filterDescendants(this, this, !enabled);
    d->enabled = enabled;
}

void CWidget::setIconFromFile(const QString &name)
{
    const QIcon icon = CWidgetHelpers::iconFromFile(name);
    if (!icon.isNull())
        setWindowIcon(icon);
}

QIcon CWidget::iconFromFile(const QString &name)
{
    return CWidgetHelpers::iconFromFile(name);
}

void CWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible || !isWindow() || !CWidgetHelpers::keepsItsSize(this))
        return;
    setFixedSize(size());
    d->fixedSize = size();
    d->fixedPos = pos();
    d->geometryFixed = true;
}

void CWidget::setKeptSize(const QSize &size)
{
    if (!d->geometryFixed) {
        resize(size);
        return;
    }
    // Recorded before the resize, or resizeEvent() would take the new size for a foreign one and
    // undo it.
    d->fixedSize = size;
    setFixedSize(size);
}

bool CWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!d->enabled && CWidgetHelpers::isBlockedInput(event->type(), false))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (d->geometryFixed && event->size() != d->fixedSize) {
        resize(d->fixedSize);
        move(d->fixedPos);
    }
}
