/*
 * The row adds itself to the given view, which then owns it.
 */
#include "imageitem.h"

CImageItem::CImageItem(QTreeWidget *view)
    : QTreeWidgetItem(view)
{ }
