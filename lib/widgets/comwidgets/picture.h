#ifndef PICTURE_H
#define PICTURE_H

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QWidget;

/// The framework's built-in pictures, drawn from their SVG sources at the device pixel ratio
/// of the screen, so that they stay sharp on scaled screens. name is the picture's base name
/// ("device", "wizardicon"); size is its size in logical pixels.
namespace CPicture {

/// The device pixel ratio to draw for: the widget's screen, else the highest of all screens.
qreal deviceRatio(const QWidget *widget = nullptr);
/// Null when there is no such picture.
QPixmap pixmap(const QString &name, const QSize &size, qreal ratio);
inline QPixmap pixmap(const QString &name, const QSize &size, const QWidget *widget = nullptr)
{
    return pixmap(name, size, deviceRatio(widget));
}
/// The picture drawn into an image; safe on any thread.
QImage image(const QString &name, const QSize &size, qreal ratio);
/// Starts drawing the picture on another thread, for the first pixmap() with the same name,
/// size and ratio, which then waits for it instead of drawing. A start-up draws what its
/// first frame shows while it makes the rest.
void prepare(const QString &name, const QSize &size, qreal ratio);
/// Waits for the drawings that prepare() started and forgets those no pixmap() took: before
/// the application object goes, as drawing text needs its font database.
void dropPrepared();
/// An icon with the picture drawn at 1x and 2x (and at the screen's ratio).
QIcon icon(const QString &name, const QSize &size);
/// The picture as it stands out on background: unchanged on a light background; on a dark
/// one, its colours that would show with less contrast than text needs (4.5:1) lightened.
QPixmap readableOn(const QPixmap &picture, const QColor &background);
/// How many pictures this process has drawn from their SVG sources: drawing one is not cheap,
/// and start-up measurements and tests count them.
int drawnCount();

} // namespace CPicture

#endif // PICTURE_H
