/*
 * Renders built-in SVG resources into images sized in device pixels and wraps them as pixmaps and
 * icons. prepare() starts a drawing on another thread and files its future under name, size and
 * ratio; pixmap() takes that future when the key matches and otherwise draws on the calling
 * thread. A mutex guards the map of futures, and the counter is atomic because drawings may finish
 * on several threads at once.
 */
#include "picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

#include <QMutex>

#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <tuple>

namespace CPicture {

namespace {

std::atomic<int> drawn {0};

using PreparedKey = std::tuple<QString, int, int, qreal>;

// The ratio is compared exactly, so pixmap() must be given the very value that prepare() got.
PreparedKey preparedKey(const QString &name, const QSize &size, qreal ratio)
{
    return {name, size.width(), size.height(), ratio};
}

QMutex preparedMutex;
std::map<PreparedKey, std::future<QImage>> prepared;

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

QImage image(const QString &name, const QSize &size, qreal ratio)
{
    QSvgRenderer renderer(QStringLiteral(":/comwidgets/res/") + name + QLatin1String(".svg"));
    if (!renderer.isValid() || size.isEmpty())
        return QImage();
    // Rounded up so that a fraction of a pixel is not cut off: 92x26 at 1.25 gives 115x33, from
    // 32.5.
    const QSize pixels(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    ++drawn;
    // Set after painting: a painter on an image with a ratio scales its coordinates, and the
    // pixel-sized target would overshoot.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void prepare(const QString &name, const QSize &size, qreal ratio)
{
    const QMutexLocker lock(&preparedMutex);
    const PreparedKey key = preparedKey(name, size, ratio);
    if (prepared.count(key) != 0)
        return;
    prepared.emplace(key,
        std::async(std::launch::async, [name, size, ratio] { return image(name, size, ratio); }));
}

void dropPrepared()
{
    const QMutexLocker lock(&preparedMutex);
    prepared.clear(); // each future waits for its drawing as it goes
}

QPixmap pixmap(const QString &name, const QSize &size, qreal ratio)
{
    std::future<QImage> drawing;
    {
        const QMutexLocker lock(&preparedMutex);
        const auto it = prepared.find(preparedKey(name, size, ratio));
        if (it != prepared.end()) {
            // Taken under the lock but waited for outside it, so a slow drawing does not hold up
            // other callers.
            drawing = std::move(it->second);
            prepared.erase(it);
        }
    }
    const QImage result = drawing.valid() ? drawing.get() : image(name, size, ratio);
    return result.isNull() ? QPixmap() : QPixmap::fromImage(result);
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
