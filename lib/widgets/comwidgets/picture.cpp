#include "picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace CPicture {

namespace {

std::atomic<int> drawn {0};

} // namespace

qreal deviceRatio(const QWidget *widget)
{
    if (widget)
        return widget->devicePixelRatioF();
    qreal ratio = 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

QPixmap pixmap(const QString &name, const QSize &size, qreal ratio)
{
    QSvgRenderer renderer(QStringLiteral(":/comwidgets/res/") + name + QLatin1String(".svg"));
    if (!renderer.isValid() || size.isEmpty())
        return QPixmap();
    const QSize pixels(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    ++drawn;
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

QIcon icon(const QString &name, const QSize &size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0, deviceRatio()})
        result.addPixmap(pixmap(name, size, ratio));
    return result;
}

int drawnCount()
{
    return drawn;
}

} // namespace CPicture
