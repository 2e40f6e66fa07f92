/*
 * Measures how the wizard looks and what it tells a screen reader. The contrast tests set a light
 * or dark palette, build a wizard, show a page, grab it as an image and count the colours in the
 * part a label covers. The accessibility test walks through the pages and asks the controls for
 * their names. An image is grabbed only after the window is exposed and pending events are
 * handled, and faults are gathered in a list so that one run reports them together.
 */
#include "application.h"
#include "appproperties.h"
#include "mywizard.h"
#include "netnslab.h"
#include "testsupport.h"
#include "wizardpage.h"
#include "wizardtestsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>

// Themes and screen readers. The wizard in a light and in a dark theme: on the render of Welcome,
// an interior page and Completion, every label's text stands out from the background behind it by a
// contrast ratio of at least 4.5:1 (the WCAG level for normal text), measured on the pixels.
class tst_Themes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void textIsReadable_data();
    void textIsReadable();
    void controlsHaveAccessibleNames();
    void logosStandOutOnTheTheme_data();
    void logosStandOutOnTheTheme();

private:
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
};

namespace {

// Each channel is taken from its gamma-coded value to linear light before it is weighted. The
// weights add up to 1, so black gives 0 and white 1; the grey e8e8e8 gives about 0.81.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
        + 0.0722 * channel(qBlue(rgb));
}

// The order of the arguments does not matter. Equal colours give 1 and black on white gives 1.05 /
// 0.05 = 21, the two ends of the range; the 0.05 also keeps the divisor above zero.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb dominantColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        // The alpha byte is forced to opaque, so pixels of the same colour are counted together
        // and the result can be compared with an opaque QColor.
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    QRgb dominant = 0;
    // Starting below zero lets the first colour win whatever its count. On a tie the colour the
    // hash yields first stays, and an image without pixels returns 0.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    }
    return dominant;
}

// The weakest of the colours that cover a part of a picture worth seeing (2.5 % of its area or
// more; anti-aliased edges cover less), against the picture's background.
double weakestInk(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    const QRgb background = dominantColour(image);
    // A fortieth of the area is the 2.5 %: in a picture of 100 by 40 pixels a colour needs 100
    // pixels before it counts.
    const int worth = image.width() * image.height() / 40;
    // 21 is the highest ratio there is, so any colour that counts can only lower it; it is also
    // the result when no colour besides the background is large enough.
    double weakest = 21.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != background && it.value() >= worth)
            weakest = std::min(weakest, contrast(background, it.key()));
    }
    return weakest;
}

// The background is the most frequent colour of the area; the text is the pixel that differs
// from it most (the core of a glyph, not its anti-aliased edge).
double textContrast(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // An area of one colour stays at 1.0 and so misses the limit of 4.5. A single pixel of strong
    // contrast decides the result, so whatever else lies in the area counts as text too.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

QPalette darkPalette()
{
    // Fixed colours keep the dark runs independent of the desktop's theme. Text e8e8e8 on the
    // window colour 2b2b2b comes to about 11.6:1, well over the limit.
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    // The calls above set a role for all colour groups, so the disabled shades have to come after
    // them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    return p;
}

} // namespace

void tst_Themes::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("themes")), qPrintable(lab->lastError()));
    // Fusion draws from the application palette on any platform, whereas a native style may use
    // colours of its own; without it the dark palette might not reach the pixels.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
}

void tst_Themes::cleanup()
{
    // The palette belongs to the application, not to a wizard, so a dark one would carry over into
    // the next test.
    QApplication::setPalette(QApplication::style()->standardPalette());
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

void tst_Themes::textIsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("page");
    const struct
    {
        const char *name;
        int page;
    } pages[] = {{"Welcome", CMyWizard::PageWelcome}, {"License", CMyWizard::PageLicense},
        {"NotFound", CMyWizard::PageNotFound}, {"Completion", CMyWizard::PageCompletion}};
    for (bool dark : {false, true}) {
        for (const auto &page : pages)
            QTest::addRow("%s %s", dark ? "dark" : "light", page.name) << dark << page.page;
    }
}

void tst_Themes::textIsReadable()
{
    QFETCH(bool, dark);
    QFETCH(int, page);
    // Set before the wizard is built, so that whatever its constructor takes from the palette is
    // already of this theme.
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    CMyWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.showPage(wizard.page(page));
    QCoreApplication::processEvents();
    const QImage render = wizard.grab().toImage();
    const QString renderDir = qEnvironmentVariable("NEROVIA_RENDER_DIR");
    if (!renderDir.isEmpty())
        render.save(QStringLiteral("%1/theme-%2-%3.png")
                        .arg(renderDir, QLatin1String(dark ? "dark" : "light"))
                        .arg(page));

    QStringList faults;
    int measured = 0;
    const qreal ratio = render.devicePixelRatio();
    for (QLabel *label : wizard.currentPage()->findChildren<QLabel *>()) {
        // Labels with no text, such as those that carry a picture, have nothing to measure here,
        // and hidden ones are not in the rendering.
        if (!label->isVisibleTo(&wizard) || label->text().trimmed().isEmpty())
            continue;
        const QRect area(label->mapTo(&wizard, QPoint(0, 0)), label->size());
        // Widget geometry is in logical pixels, the image in device pixels. At a ratio of 2, a
        // label at (10, 20) of 100 by 30 is cut out at (20, 40) with 200 by 60.
        const QImage part = render.copy(QRect(area.topLeft() * ratio, area.size() * ratio));
        const double value = textContrast(part);
        ++measured;
        if (value < 4.5)
            faults << QStringLiteral("%1 \"%2\": %3:1")
                          .arg(label->objectName(), label->text().left(40))
                          .arg(value, 0, 'f', 2);
    }
    // Without this, a page whose labels were all skipped would have no faults and pass.
    QVERIFY2(measured >= 2, "no text measured on the page");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A screen reader can name every control of every page, and the upgrade rows tell their state
// in text, not only by their picture.
// One walk over every page that collects every fault before it reports.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_Themes::controlsHaveAccessibleNames()
{
    CMyWizard wizard;
    wizard.setWindowTitle(QStringLiteral("Nerovia Upgrade Wizard"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // The window is a dialogue named by its title, not a nameless container.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&wizard);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Nerovia Upgrade Wizard"));
    QStringList faults;
    for (int index = 0; index < wizard.pageCount(); ++index) {
        wizard.showPage(wizard.page(index));
        QCoreApplication::processEvents();
        const QString page = QString::fromLatin1(wizard.currentPage()->metaObject()->className());
        // Searches the whole wizard, not only the page, so visible controls outside the page are
        // checked again in the state they have on each page.
        for (QWidget *widget : wizard.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&wizard))
                continue;
            const bool control = qobject_cast<QAbstractButton *>(widget)
                || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTextEdit *>(widget)
                || qobject_cast<QProgressBar *>(widget);
            // A list's header is read with the list's columns.
            if (!control || qobject_cast<QHeaderView *>(widget))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            if (name.trimmed().isEmpty())
                faults << page + QLatin1String(": ") + widget->objectName() + QLatin1String(" (")
                        + QLatin1String(widget->metaObject()->className())
                        + QLatin1String(") has no accessible name");
        }
        if (index == CMyWizard::PageUpgrade) {
            for (const char *row : {"labelDiscover", "labelGetConfig", "labelWaitForBootLoader",
                     "labelTransferImage", "labelFlashImage", "labelPutConfig"}) {
                // A row label that cannot be found is reported in the same way as one without a
                // description, so a renamed label cannot drop out of the test unnoticed.
                auto *label = wizard.currentPage()->findChild<QLabel *>(QLatin1String(row));
                if (!label || label->accessibleDescription().isEmpty())
                    faults << page + QLatin1String(": row ") + QLatin1String(row)
                            + QLatin1String(" tells no state");
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_Themes::logosStandOutOnTheTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The product logo of the Welcome page and the logo beside the buttons sit on the theme's own
// background (no box of another colour), and every colour of them stands out from it by 3:1
// (the level for graphics; their dark text had 1.79:1 in a dark theme).
void tst_Themes::logosStandOutOnTheTheme()
{
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    CMyWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.showPage(wizard.page(CMyWizard::PageWelcome));
    QCoreApplication::processEvents();
    const QImage render = wizard.grab().toImage();
    const qreal ratio = render.devicePixelRatio();
    const auto area = [&](const QWidget *widget) {
        const QRect r(widget->mapTo(&wizard, QPoint(0, 0)), widget->size());
        return render.copy(QRect(r.topLeft() * ratio, r.size() * ratio));
    };
    QStringList faults;
    auto *product = wizard.page(CMyWizard::PageWelcome)->findChild<QLabel *>("PixmapLabel1");
    auto *logo = wizard.findChild<QLabel *>(QStringLiteral("logo"));
    QVERIFY(product && logo);
    for (QLabel *label : {product, logo}) {
        const QImage part = area(label);
        // The theme's background is read from the parent, since the label could have a palette of
        // its own. The most frequent colour must equal it exactly; a near shade is a fault.
        const QColor behind = label->parentWidget()->palette().color(QPalette::Window);
        if (QColor(dominantColour(part)) != behind)
            faults << QStringLiteral("%1 sits on %2, not on the background %3")
                          .arg(label->objectName(), QColor(dominantColour(part)).name(),
                              behind.name());
        // weakestInk takes the picture's own most frequent colour as background, so this ratio
        // speaks for the theme only together with the check above.
        const double value = weakestInk(part);
        if (value < 3.0)
            faults << QStringLiteral("%1: %2:1").arg(label->objectName()).arg(value, 0, 'f', 2);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

NEROVIA_WIZARD_TEST_MAIN(tst_Themes)

#include "tst_themes.moc"
