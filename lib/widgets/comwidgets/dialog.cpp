/*
 * Keeps its own enabled flag in place of the widget's, so a disabled dialog looks unchanged while
 * its event filter swallows input meant for its descendants. Events watched on the dialog itself
 * always pass on to QDialog.
 */
#include "dialog.h"

#include "widgethelpers_p.h"

#include <QEvent>

class CDialogPrivate
{
public:
    bool enabled = true;
};

CDialog::CDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , d(new CDialogPrivate)
{ }

CDialog::~CDialog() = default;

bool CDialog::isEnabled() const
{
    return d->enabled;
}

void CDialog::setEnabled(bool enabled)
{
    CWidgetHelpers::filterDescendants(this, this, !enabled);
    d->enabled = enabled;
}

void CDialog::setIconFromFile(const QString &name)
{
    const QIcon icon = CWidgetHelpers::iconFromFile(name);
    if (!icon.isNull())
        setWindowIcon(icon);
}

void CDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (!visible)
        return;
    // Done after the base class has shown the dialog, so that size() is the size it was shown
    // with.
    if (CWidgetHelpers::keepsItsSize(this))
        setMaximumSize(size());
}

bool CDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!d->enabled && watched != this && CWidgetHelpers::isBlockedInput(event->type(), true))
        return true;
    return QDialog::eventFilter(watched, event);
}
