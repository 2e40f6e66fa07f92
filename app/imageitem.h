#ifndef IMAGEITEM_H
#define IMAGEITEM_H

#include <QString>
#include <QTreeWidgetItem>

/// One row of the image list: an image file and how it suits the device.
class CImageItem : public QTreeWidgetItem
{
public:
    enum Column {
        FileColumn = 0,
        BoardColumn,
        VersionColumn,
        ConfigColumn,
        DateColumn,
        RemarkColumn
    };

    explicit CImageItem(QTreeWidget *view);

    QString path;
    bool compatible = false;
    QString version;
};

#endif // IMAGEITEM_H
