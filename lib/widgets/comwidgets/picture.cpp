/*
 * Renders the SVG resources under :/comwidgets/res/ at a chosen pixel ratio and recolours pixmaps
 * for dark backgrounds. image() does all the drawing. prepare() runs it on another thread and
 * leaves a future in a mutex-guarded map; pixmap() takes the matching future out, or draws on its
 * own thread when there is none. readableOn() is independent of that path and works on pixmaps
 * from elsewhere too.
 */
#include "picture.h"

#include <QGuiApplication>
#include <QHash>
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

// Atomic because image() counts here from the threads that prepare() starts as well.
std::atomic<int> drawn {0};

using PreparedKey = std::tuple<QString, int, int, qreal>;

// The ratio is compared exactly: a drawing prepared at 1.5 is not found by a request at 1.25.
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
    // Rounded up so that no part of a pixel is lost: 92 x 26 at 1.25 is 115 x 32.5, drawn as 115 x
    // 33.
    const QSize pixels(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show wherever the SVG paints nothing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    ++drawn;
    // Set only after painting: a painter opened on an image with a ratio scales its coordinates,
    // but the rectangle above is already in real pixels.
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
    // Waiting under the lock cannot deadlock, as image() never takes this mutex.
    const QMutexLocker lock(&preparedMutex);
    prepared.clear(); // each future waits for its drawing as it goes
}

QPixmap pixmap(const QString &name, const QSize &size, qreal ratio)
{
    std::future<QImage> drawing;
    {
        // The lock covers only the lookup, so waiting in get() below does not block other callers.
        // The entry is erased, so a later call for the same key draws anew.
        const QMutexLocker lock(&preparedMutex);
        const auto it = prepared.find(preparedKey(name, size, ratio));
        if (it != prepared.end()) {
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

namespace {

// Turns an sRGB channel of 0 to 255 into linear light from 0 to 1: 128 gives about 0.216.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter; black and white give 1.05 / 0.05 = 21.
double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

constexpr double Needed = 4.5;

// The colour, lightened with its hue kept until it stands out from a dark background.
QColor lightenedFor(const QColor &colour, double behind)
{
    if (contrast(luminance(colour), behind) >= Needed)
        return colour;
    const QColor hsl = colour.toHsl();
    QColor lighter = colour;
    // If no step reaches the needed contrast, the last one tried is kept.
    for (int l = hsl.lightness(); l <= 255; l += 4) {
        lighter = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l);
        if (contrast(luminance(lighter), behind) >= Needed)
            break;
    }
    return lighter;
}

} // namespace

QPixmap readableOn(const QPixmap &picture, const QColor &background)
{
    // Pictures are drawn for a light background. On a dark one, each colour that would not
    // stand out by 4.5:1 (the level for text) is lightened, its hue kept: a dark logo text
    // becomes a light one, the alpha of anti-aliased edges stays.
    const double behind = luminance(background);
    if (picture.isNull() || behind > 0.2)
        return picture;
    // Not premultiplied, so a pixel's colour can be replaced without rescaling it by its alpha.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    bool changed = false;
    QHash<QRgb, QRgb> done;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) == 0)
                continue;
            // The cache ignores alpha, so an edge pixel 0x80000000 shares the entry of 0xff000000
            // and each distinct colour is worked out once.
            const QRgb opaque = pixel | 0xff000000;
            auto known = done.constFind(opaque);
            if (known == done.cend())
                known = done.insert(opaque, lightenedFor(QColor::fromRgb(opaque), behind).rgb());
            if (*known != opaque) {
                line[x] = (*known & 0x00ffffff) | (pixel & 0xff000000);
                changed = true;
            }
        }
    }
    if (!changed)
        return picture;
    QPixmap readable = QPixmap::fromImage(image);
    readable.setDevicePixelRatio(picture.devicePixelRatio());
    return readable;
}

} // namespace CPicture
