#include "picture.h"
#include "wizard.h"
#include "wizardpagewelcome.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

// Built-in pictures on a screen scaled by 2: drawn from the SVG sources with twice the pixels,
// not the 1x pictures blown up.
class tst_Picture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenIsScaled();
    void drawnAtTheRatio_data();
    void drawnAtTheRatio();
    void wizardPicturesAreSharp();
    void preparedPictureIsTakenOnce();
    void wizardTakesThePreparedLogo();
};

void tst_Picture::screenIsScaled()
{
    QCOMPARE(CPicture::deviceRatio(), 2.0);
}

void tst_Picture::drawnAtTheRatio_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("device") << QStringLiteral("device") << QSize(16, 16);
    QTest::newRow("disk") << QStringLiteral("disk") << QSize(32, 32);
    QTest::newRow("logo") << QStringLiteral("vantrelLogo") << QSize(92, 26);
    QTest::newRow("side picture") << QStringLiteral("wizardwelcome") << QSize(164, 314);
}

void tst_Picture::drawnAtTheRatio()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QPixmap picture = CPicture::pixmap(name, size);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.size(), size * 2);
    QCOMPARE(picture.deviceIndependentSize().toSize(), size);

    // The same as the SVG renderer's own drawing at that size.
    QSvgRenderer renderer(QStringLiteral(":/comwidgets/res/") + name + QLatin1String(".svg"));
    QImage expected(size * 2, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * 2)));
    painter.end();
    QImage actual = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    actual.setDevicePixelRatio(1.0);
    QCOMPARE(actual, expected);

    // A 1x picture scaled up has at most a quarter of the distinct pixels.
    const QImage upscaled = picture.toImage()
                                .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QVERIFY(upscaled.convertToFormat(QImage::Format_ARGB32_Premultiplied) != expected);
}

void tst_Picture::wizardPicturesAreSharp()
{
    CWizard wizard;
    auto *page = new CWizardPageWelcome;
    wizard.addPage(page);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    const QPixmap side = page->pixmap();
    QCOMPARE(side.devicePixelRatio(), 2.0);
    QCOMPARE(side.size(), QSize(328, 628));
}

// A picture drawn ahead on another thread is the one pixmap() would draw, drawn once, and taken
// by the first pixmap() only; one that nobody takes is dropped.
void tst_Picture::preparedPictureIsTakenOnce()
{
    const QString name = QStringLiteral("device");
    const QSize size(16, 16);
    const QImage expected = CPicture::pixmap(name, size).toImage();
    const int before = CPicture::drawnCount();
    CPicture::prepare(name, size, 2.0);
    CPicture::prepare(name, size, 2.0); // a second start of the same drawing is none
    const QPixmap taken = CPicture::pixmap(name, size);
    QCOMPARE(CPicture::drawnCount(), before + 1);
    QCOMPARE(taken.devicePixelRatio(), 2.0);
    QCOMPARE(taken.toImage(), expected);
    // Nothing prepared is left: the next one draws again.
    CPicture::pixmap(name, size);
    QCOMPARE(CPicture::drawnCount(), before + 2);

    // Another size or ratio is another picture; dropping waits for the drawing.
    CPicture::prepare(name, size, 1.0);
    const QPixmap other = CPicture::pixmap(name, size);
    QCOMPARE(other.devicePixelRatio(), 2.0);
    CPicture::dropPrepared();
    QCOMPARE(CPicture::drawnCount(), before + 4);
    CPicture::pixmap(name, size, 1.0);
    QCOMPARE(CPicture::drawnCount(), before + 5);
}

void tst_Picture::wizardTakesThePreparedLogo()
{
    QImage expected;
    {
        CWizard wizard;
        expected = wizard.findChild<QLabel *>(QStringLiteral("logo"))->pixmap().toImage();
    }
    QVERIFY(!expected.isNull());
    CWizard::prepareDefaultLogo();
    const int before = CPicture::drawnCount();
    CWizard wizard;
    QCOMPARE(CPicture::drawnCount(), before + 1);
    QCOMPARE(wizard.findChild<QLabel *>(QStringLiteral("logo"))->pixmap().toImage(), expected);
    CWizard second;
    QCOMPARE(CPicture::drawnCount(), before + 2);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_Picture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture.moc"
