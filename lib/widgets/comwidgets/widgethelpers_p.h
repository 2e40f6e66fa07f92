#ifndef WIDGETHELPERS_P_H
#define WIDGETHELPERS_P_H

#include <QEvent>
#include <QIcon>
#include <QString>

class QObject;
class QWidget;

// What CWidget and CDialog share: the input lock and the window icon rules.
namespace CWidgetHelpers {

// The window icon that a file name stands for: "<base>.ico", the built-in "<base>.png", the
// file "<base>.png", then the built-in picture of that name. Null when none loads.
QIcon iconFromFile(const QString &name);

// True for a window that may not change the size it was first shown with: every window but
// one that can be maximized and has no dialog border.
bool keepsItsSize(const QWidget *window);

// Mouse clicks and keys; with includeMoves, mouse moves as well.
bool isBlockedInput(QEvent::Type type, bool includeMoves);

// Installs or removes filter on every descendant widget of owner.
void filterDescendants(QWidget *owner, QObject *filter, bool install);

} // namespace CWidgetHelpers

#endif // WIDGETHELPERS_P_H
