/*
 * Checks a wizard window and its page styles: the widgets they build, how Next, Back and Finish
 * pick a page, which buttons are shown and enabled, and when the window may close. Most tests
 * build a wizard, fill it with addPages() or with pages of their own, make one page current, act,
 * and then compare the current page, the buttons or a log of page signals. TestWizard replaces the
 * wizard's virtual hooks so that a test can steer and count them. Logs and spies are cleared or
 * created just before the step under test, because showing a page already emits signals. Checks of
 * visible positions need a window that has really been exposed first.
 */
#include "picture.h"
#include "wizard.h"
#include "wizardpage.h"
#include "wizardpagecompletion.h"
#include "wizardpageinterior.h"
#include "wizardpagewelcome.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// A wizard whose hooks the test decides and records.
class TestWizard : public CWizard
{
public:
    using CWizard::CWizard;

    // Left empty, the base class decides which page comes next. When set, it gets the current page
    // and the proposed one, and its return value goes to the wizard unchanged.
    std::function<CWizardPage *(CWizardPage *, CWizardPage *)> hook;
    bool allowClose = true;
    // Counts the calls of canClose(), refused ones included, so a test can tell "asked and
    // refused" from "never asked".
    int closeQuestions = 0;
    // Pages in the order the wizard announced them; a page announced twice is listed twice.
    QList<CWizardPage *> aboutToShow;

    CWizardPage *nextPage(CWizardPage *current, CWizardPage *next) override
    {
        return hook ? hook(current, next) : CWizard::nextPage(current, next);
    }
    void aboutToShowPage(CWizardPage *page) override { aboutToShow.append(page); }
    bool canClose() override
    {
        ++closeQuestions;
        return allowClose;
    }
};

// Writes every page signal into one shared log, as "<object name>:<signal>".
void recordPageSignals(CWizardPage *page, QStringList *log)
{
    // Copied at connection time, so a page needs its object name before it gets here; a later
    // rename does not reach the log.
    const QString name = page->objectName();
    // The signals share one signature without arguments, so a single lambda can connect each of
    // them through a member pointer. The page is also the context object, which ends the
    // connections together with the page.
    auto record = [page, log, name](void (CWizardPage::*signal)(), const char *text) {
        QObject::connect(page, signal, page,
            [log, name, text] { log->append(name + QLatin1Char(':') + QLatin1String(text)); });
    };
    record(&CWizardPage::setActive, "setActive");
    record(&CWizardPage::killActive, "killActive");
    record(&CWizardPage::wizardNext, "wizardNext");
    record(&CWizardPage::wizardBack, "wizardBack");
    record(&CWizardPage::wizardFinish, "wizardFinish");
    record(&CWizardPage::wizardCanceled, "wizardCanceled");
    record(&CWizardPage::helpClicked, "helpClicked");
}

// Interior pages named p0, p1, ...; mask tells which are appropriate ('1') or not ('0').
QList<CWizardPage *> addPages(CWizard *wizard, const QString &mask, QStringList *log = nullptr)
{
    // The index in the mask, the number in the object name and the number in the title agree:
    // "101" gives p0, p1 and p2 titled "Page 0" to "Page 2", with p1 not appropriate. Numbering
    // starts again at p0 on each call, so two calls for one wizard give two pages of the same
    // name.
    QList<CWizardPage *> pages;
    for (int i = 0; i < mask.size(); ++i) {
        const QByteArray name = "p" + QByteArray::number(i);
        auto *page = new CWizardPageInterior(wizard, name.constData());
        page->setTitle(QStringLiteral("Page %1").arg(i));
        page->setAppropriate(mask.at(i) == QLatin1Char('1'));
        // Connected before addPage(), so a signal sent while the page is being added would show up
        // in the log too.
        if (log)
            recordPageSignals(page, log);
        // Having the wizard as parent does not put a page in its list; this call does.
        wizard->addPage(page);
        pages.append(page);
    }
    return pages;
}

// The form/behaviour pattern of the application's pages: slots named like the page signals.
class SlotNamedPage : public CWizardPageInterior
{
public:
    explicit SlotNamedPage(QWidget *parent)
        : CWizardPageInterior(parent)
    {
        // Inside this class the name setActive means the slot, which hides the signal of the same
        // name. The signal is therefore taken from CWizardPage by its qualified name; naming this
        // class on both sides would not connect to the signal.
        connect(this, &CWizardPage::setActive, this, &SlotNamedPage::setActive);
        connect(this, &CWizardPage::killActive, this, &SlotNamedPage::killActive);
    }
    int activations = 0;
    int deactivations = 0;
    void setActive() { ++activations; }
    void killActive() { ++deactivations; }
};

// The window system's close request, as the title bar's Close sends it.
void closeFromTitleBar(QWidget *window)
{
    QCloseEvent event;
    // The event goes to the native window object and not to the widget, to take the same road as a
    // real close request. That object exists only once the window has been shown, so callers show
    // it first.
    QApplication::sendEvent(window->windowHandle(), &event);
}

// Horizontal position within the whole window, so that widgets with different parents can be
// compared.
int xOf(const QWidget *widget)
{
    return widget->mapTo(widget->window(), QPoint(0, 0)).x();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row with a wizard or page of
// its own.
class tst_Wizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void builtInPictures_data();
    void builtInPictures();
    void windowParts();
    void pageStyleDefaults_data();
    void pageStyleDefaults();
    void welcomeStyleWidgets();
    void interiorStyleWidgets();
    void bareAndForeignPages();
    void sidePictureFillsThePage_data();
    void sidePictureFillsThePage();
    void nullPicturesHideTheirLabels();
    void ownPicturesSkipTheBuiltInOnes_data();
    void ownPicturesSkipTheBuiltInOnes();

    void enterPressesTheDefaultButton_data();
    void enterPressesTheDefaultButton();
    void navigation_data();
    void navigation();
    void nextPageReturningCurrentReactivatesIt();
    void aboutToShowPageOnlyOnTheWayForward();
    void showRunsShowPageOnFirstPage();
    void showingTheCurrentPageAgain();
    void backEnabledNeedsAnAppropriatePageBefore();
    void canGoNextAndCanGoBackStopNavigation();
    void navigationWithoutCurrentPageWarns();
    void addingTwiceWarnsAndKeepsTheList();
    void pageNavigationWithoutWizardWarns();
    void pageNextAndPageBackMoveTheWizard();
    void keyboardShortcuts();
    void helpReachesPageAndWizard();
    void slotNamedLikeSignalsOnPages();

    void buttonRow_data();
    void buttonRow();
    void flagChangesRefreshButtonsAtOnce();
    void pageButtonTexts();
    void setterSlotsChangePageFlags();

    void closing_data();
    void closing();
    void escapeWhileDisabledDoesNotClose();
    void titleBarCloseWhileDisabledIsRefused();
    void finishWithRefusingCanCloseKeepsWindowOpen();
    void finishClosesAndCancelsEveryPageOnce();

    void removingTheCurrentPageShowsTheOneBefore();
    void removingTheFirstCurrentPageShowsTheNewFirst();
    void removingAnotherPageKeepsTheCurrentOne();
};

void tst_Wizard::cleanup()
{
    // Runs after each function and each row. Wizards and pages without a parent are top-level
    // windows, so one that outlives its test is caught here and not in a later, unrelated test.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void tst_Wizard::builtInPictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // Sizes are the raw pixels of the built-in image, with no screen scaling involved. A resource
    // that is missing from the program loads as a null pixmap and fails before its size is
    // compared.
    QTest::newRow("side picture") << ":/comwidgets/res/wizardwelcome.png" << QSize(164, 314);
    QTest::newRow("header icon") << ":/comwidgets/res/wizardicon.png" << QSize(50, 50);
    QTest::newRow("logo") << ":/comwidgets/res/vantrelLogo.png" << QSize(92, 26);
    QTest::newRow("device") << ":/comwidgets/device" << QSize(16, 16);
    QTest::newRow("devicepassw") << ":/comwidgets/devicepassw" << QSize(16, 16);
    QTest::newRow("devicebootloader") << ":/comwidgets/devicebootloader" << QSize(16, 16);
    QTest::newRow("disk") << ":/comwidgets/disk" << QSize(32, 32);
}

void tst_Wizard::builtInPictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QPixmap pixmap(path);
    QVERIFY2(!pixmap.isNull(), qPrintable(path + QStringLiteral(" is not built in")));
    QCOMPARE(pixmap.size(), size);
}

void tst_Wizard::windowParts()
{
    CWizard wizard(nullptr, "theWizard");
    QCOMPARE(wizard.objectName(), QStringLiteral("theWizard"));
    QVERIFY(wizard.isWindow());
    const Qt::WindowFlags flags = wizard.windowFlags();
    // Each hint is tested separately, because flags not listed here may be set as well.
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    // It may be resized: what its pages need in the language and font is its minimum.
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));

    QVERIFY(wizard.findChild<QStackedWidget *>(QStringLiteral("qt_widgetstack")));
    QCOMPARE(wizard.backButton()->text(), QStringLiteral("< &Back"));
    QCOMPARE(wizard.nextButton()->text(), QStringLiteral("&Next >"));
    QCOMPARE(wizard.finishButton()->text(), QStringLiteral("&Finish"));
    QCOMPARE(wizard.cancelButton()->text(), QStringLiteral("&Cancel"));
    QCOMPARE(wizard.helpButton()->text(), QStringLiteral("&Help"));

    // The separator's object name really is "<hr>"; it is looked up by that text, not by markup.
    const auto *separator = wizard.findChild<QFrame *>(QStringLiteral("<hr>"));
    QVERIFY(separator);
    QCOMPARE(separator->frameShape(), QFrame::HLine);
    QCOMPARE(separator->frameShadow(), QFrame::Sunken);
    QCOMPARE(separator->height(), 3);

    QCOMPARE(wizard.layout()->objectName(), QStringLiteral("top-level layout"));
    QVERIFY(qobject_cast<QVBoxLayout *>(wizard.layout()));

    const auto *logo = wizard.findChild<QLabel *>(QStringLiteral("logo"));
    QVERIFY(logo);
    QCOMPARE(logo->pixmap().size(), QSize(92, 26));
    QVERIFY(!logo->hasScaledContents());
    // isHidden() is used and not isVisible(), because the wizard is never shown in this test:
    // isVisible() would be false for each of its children, whatever setLogoPixmap() did.
    QVERIFY(!logo->isHidden());
    // A path that cannot be loaded gives a null pixmap, which is what hides the label. Setting a
    // picture that loads has to bring the label back, as checked below.
    wizard.setLogoPixmap(QPixmap(QStringLiteral("/nonexistent/logo.png")));
    QVERIFY2(logo->isHidden(), "a logo that does not load hides the label");
    wizard.setLogoPixmap(QPixmap(QStringLiteral(":/comwidgets/res/vantrelLogo.png")));
    QVERIFY(!logo->isHidden());
}

void tst_Wizard::pageStyleDefaults_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("flags"); // back, next, finish, help, cancel, appropriate
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subTitle");
    // A bare page has all six flags off, appropriate included, so it has to be switched on before
    // navigation treats it as a page to stop at.
    QTest::newRow("bare") << "bare"
                          << "000000" << QString() << QString();
    QTest::newRow("welcome") << "welcome"
                             << "010011"
                             << "Welcome to the Sample Setup Wizard"
                             << "This wizard will guide you through the "
                                "installation/configuration of the Sample product.";
    QTest::newRow("interior") << "interior"
                              << "110011"
                              << "Sample Header Title"
                              << "Sample header subtitle will help a user complete a certain "
                                 "task in the Sample Wizard by clarifying the task in some way.";
    // "111011" reads as Back, Next and Finish on, Help off, Cancel on, appropriate on. Of the four
    // styles this is the only one that enables Finish by itself, which the button row tests rely
    // on.
    QTest::newRow("completion") << "completion"
                                << "111011"
                                << "Completing the Sample Setup Wizard"
                                << "You have successfully completed the Sample Wizard.";
}

void tst_Wizard::pageStyleDefaults()
{
    QFETCH(QString, style);
    QFETCH(QString, flags);
    QFETCH(QString, title);
    QFETCH(QString, subTitle);

    CWizard wizard;
    CWizardPage *page = nullptr;
    if (style == QLatin1String("welcome"))
        page = new CWizardPageWelcome(&wizard);
    else if (style == QLatin1String("interior"))
        page = new CWizardPageInterior(&wizard);
    else if (style == QLatin1String("completion"))
        page = new CWizardPageCompletion(&wizard);
    else
        page = new CWizardPage(&wizard);

    // Each flag is printed as 0 or 1 and joined in the order of the flags column, so one
    // comparison covers all six and a failure shows the whole pattern. A welcome page gives
    // "010011".
    const QString actual = QString::number(page->enabledBack())
        + QString::number(page->enabledNext()) + QString::number(page->enabledFinish())
        + QString::number(page->enabledHelp()) + QString::number(page->enabledCancel())
        + QString::number(page->appropriate());
    QCOMPARE(actual, flags);
    QCOMPARE(page->title(), title);
    QCOMPARE(page->subTitle(), subTitle);
    // 500 by 330 at least, more where the content needs it.
    QVERIFY(page->minimumSizeHint().width() >= 500 && page->minimumSizeHint().height() >= 330);
    // The wizard given as parent is known to the page straight away, although addPage() was never
    // called here.
    QCOMPARE(page->wizard(), &wizard);
    // An empty text means that the page has no wish of its own and the wizard's standard button
    // text is used.
    QVERIFY(page->textButtonBack().isEmpty());
    QVERIFY(page->textButtonNext().isEmpty());
    QVERIFY(page->textButtonCancel().isEmpty());
}

void tst_Wizard::welcomeStyleWidgets()
{
    // Both styles have to build the same frame, so the loop runs the same checks on a completion
    // page and on a welcome page. They are shown as windows of their own, without a wizard.
    for (int completion = 0; completion < 2; ++completion) {
        std::unique_ptr<CWizardPage> page;
        if (completion)
            page.reset(new CWizardPageCompletion);
        else
            page.reset(new CWizardPageWelcome);
        page->resize(600, 400);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(page->windowTitle().isEmpty());
        QCOMPARE(page->palette().color(QPalette::Window), QColor(255, 255, 255));

        // The object names of these widgets literally begin with "d->", so they have to be
        // searched for in that form. The interior style uses the plain names.
        const auto *image = page->findChild<QLabel *>(QStringLiteral("d->labelImage"));
        QVERIFY(image);
        QCOMPARE(image->pixmap().size(), QSize(164, 314));
        QVERIFY(image->alignment().testFlag(Qt::AlignTop));
        QCOMPARE(page->pixmap().size(), QSize(164, 314));

        const auto *icon = page->findChild<QLabel *>(QStringLiteral("d->labelIcon"));
        QVERIFY(icon);
        // The label is larger than its picture: 50 by 50 pixels are stretched to 78 by 78 by the
        // scaled contents checked next.
        QCOMPARE(icon->geometry(), QRect(10, 5, 78, 78));
        QVERIFY(icon->hasScaledContents());
        QCOMPARE(icon->pixmap().size(), QSize(50, 50));

        const auto *header = page->findChild<QFrame *>(QStringLiteral("d->headerFrame"));
        QVERIFY(header);
        QCOMPARE(header->palette().color(QPalette::Window), QColor(255, 255, 255));
        QVERIFY(header->height() <= 100);
        QCOMPARE(header->x(), 164);
        // The header gets what the 164 pixel side picture and a 10 pixel gap at the right leave
        // over: 426 of 600.
        QCOMPARE(header->width(), 600 - 164 - 10);
        QCOMPARE(header->layout()->objectName(), QStringLiteral("headerFrameLayout"));
        QCOMPARE(header->layout()->spacing(), 6);
        QCOMPARE(header->layout()->contentsMargins(), QMargins(11, 11, 11, 11));

        const auto *title = header->findChild<QLabel *>(QStringLiteral("d->labelTitle"));
        QVERIFY(title);
        QCOMPARE(title->font().pointSize(), 13);
        QVERIFY(title->wordWrap());
        QCOMPARE(title->minimumWidth(), 100);
        // Two lines of the title: 44 pixels with the usual font, more with a larger one.
        QVERIFY(title->maximumHeight() >= 44);
        const auto *subTitle = header->findChild<QLabel *>(QStringLiteral("d->labelSubTitle"));
        QVERIFY(subTitle);
        QVERIFY(subTitle->wordWrap());
        QCOMPARE(subTitle->minimumWidth(), 100);

        page->resize(700, 400);
        // The layout may handle the new size only when events are processed, so the check is
        // repeated until it holds. The whole extra width goes to the header: 700 - 164 - 10 = 526.
        QTRY_COMPARE(header->width(), 700 - 164 - 10);
    }
}

void tst_Wizard::interiorStyleWidgets()
{
    CWizardPageInterior page;
    page.resize(520, 360);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // The search goes down level by level, header, title frame, sub-title frame, so the test also
    // proves how the frames are nested and not just that they exist.
    const auto *header = page.findChild<QFrame *>(QStringLiteral("headerFrame"));
    QVERIFY(header);
    // 60 pixels high at least: more where the font needs it for the title and sub-title.
    QVERIFY(header->height() >= 60);
    QCOMPARE(header->minimumHeight(), 60);
    QCOMPARE(header->minimumWidth(), 200);
    // Unlike on the welcome style, the header spans the full width of the page.
    QCOMPARE(header->width(), 520);
    QCOMPARE(header->palette().color(QPalette::Window), QColor(255, 255, 255));
    QVERIFY(qobject_cast<QHBoxLayout *>(header->layout()));
    QCOMPARE(header->layout()->objectName(), QStringLiteral("headerFrameLayout"));

    const auto *titleFrame = header->findChild<QFrame *>(QStringLiteral("titleFrame"));
    QVERIFY(titleFrame);
    QCOMPARE(titleFrame->layout()->objectName(), QStringLiteral("titleFrameLayout"));
    const auto *title = titleFrame->findChild<QLabel *>(QStringLiteral("labelTitle"));
    QVERIFY(title);
    QCOMPARE(title->font().weight(), QFont::Bold);
    QCOMPARE(title->indent(), 5);
    QVERIFY(title->height() >= 20);
    QVERIFY(title->height() >= title->sizeHint().height());

    const auto *subTitleFrame = titleFrame->findChild<QFrame *>(QStringLiteral("subTitleFrame"));
    QVERIFY(subTitleFrame);
    QCOMPARE(subTitleFrame->layout()->objectName(), QStringLiteral("subTitleFrameLayout"));
    // spacerItem() is null when the first layout item is a widget or a layout, so this also proves
    // that the spacer comes before the label.
    QSpacerItem *spacer = subTitleFrame->layout()->itemAt(0)->spacerItem();
    QVERIFY2(spacer, "the sub-title is indented by a spacer");
    QCOMPARE(spacer->sizeHint(), QSize(12, 20));
    const auto *subTitle = subTitleFrame->findChild<QLabel *>(QStringLiteral("labelSubTitle"));
    QVERIFY(subTitle);
    QVERIFY(subTitle->wordWrap());
    QVERIFY(subTitle->height() >= 35);
    // A wrapped label can be given less height than its text needs. heightForWidth() tells what
    // the text takes at the present width, so this catches lines that are cut off, whatever the
    // font.
    QVERIFY(subTitle->height() >= subTitle->heightForWidth(subTitle->width()));
    // The label sits two frames deep, so its rectangle is moved into header coordinates before the
    // two are compared.
    const QRect inHeader(subTitle->mapTo(header, QPoint(0, 0)), subTitle->size());
    QVERIFY2(header->rect().contains(inHeader), "the sub-title stays inside the header");

    const auto *image = header->findChild<QLabel *>(QStringLiteral("labelImage"));
    QVERIFY(image);
    QVERIFY(image->width() >= 50);
    QCOMPARE(image->height(), 50);
    QVERIFY(image->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(image->alignment().testFlag(Qt::AlignVCenter));
    QCOMPARE(image->pixmap().size(), QSize(50, 50));
    QVERIFY2(image->x() > title->x(), "the picture sits at the right of the header");

    QVERIFY(page.contentLayout());
    auto *content = new QLabel(QStringLiteral("content"));
    page.contentLayout()->addWidget(content);
    // The label is added to a page already on screen and is placed by a later layout pass, hence
    // the repeated check. Content has to begin at or below the lower edge of the header.
    QTRY_VERIFY(content->mapTo(&page, QPoint(0, 0)).y() >= header->height());
}

void tst_Wizard::bareAndForeignPages()
{
    QWidget plain;
    // The parent is an ordinary widget, so wizard() has nothing to return. The page still has to
    // answer its other calls.
    CWizardPage page(&plain);
    QVERIFY2(!page.wizard(), "a parent that is not a wizard leaves the page without one");
    page.setTitle(QStringLiteral("ignored"));
    QVERIFY2(page.title().isEmpty(), "a bare page has no title label");
    QVERIFY(page.pixmap().isNull());
    // By default a page objects to no move; pages that want to hold the user back override these
    // three.
    QVERIFY(page.canGoNext());
    QVERIFY(page.canGoBack());
    QVERIFY(page.canFinish());
}

// A page taller than its side picture: the picture still fills the side panel to the bottom
// instead of leaving a white band under it.
void tst_Wizard::sidePictureFillsThePage_data()
{
    QTest::addColumn<bool>("completion");
    QTest::newRow("welcome") << false;
    QTest::newRow("completion") << true;
}

void tst_Wizard::sidePictureFillsThePage()
{
    QFETCH(bool, completion);
    std::unique_ptr<CWizardPage> page;
    if (completion)
        page.reset(new CWizardPageCompletion);
    else
        page.reset(new CWizardPageWelcome);
    // The height of 424 exceeds the 314 of the side picture by 110 pixels, which is the strip that
    // has to be filled.
    page->resize(500, 424);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    const auto *side = page->findChild<QLabel *>(QStringLiteral("d->labelImage"));
    QCOMPARE(side->height(), page->height());
    const QImage shot = page->grab().toImage();
    const QColor white(255, 255, 255);
    // One sample lies just below the picture and one near the bottom edge: y = 324 and y = 422 for
    // a picture 314 high on a page 424 high. Both are taken in the middle of the side panel. Only
    // "not white" is asked, so the fill colour itself stays free.
    for (int y : {side->pixmap().height() + 10, page->height() - 2})
        QVERIFY2(shot.pixelColor(side->width() / 2, y) != white,
            qPrintable(QStringLiteral("white at y=%1").arg(y)));
}

void tst_Wizard::nullPicturesHideTheirLabels()
{
    CWizardPageWelcome welcome;
    auto *icon = welcome.findChild<QLabel *>(QStringLiteral("d->labelIcon"));
    auto *side = welcome.findChild<QLabel *>(QStringLiteral("d->labelImage"));
    // Icon and side picture are cleared separately, one with an empty pixmap and one with a path
    // that does not load. Both come out as null pixmaps and have to hide just the label they
    // belong to.
    welcome.setIcon(QPixmap());
    QVERIFY(icon->isHidden());
    welcome.setPixmap(QPixmap(QStringLiteral("/nonexistent.png")));
    QVERIFY(side->isHidden());
    welcome.setIcon(QPixmap(QStringLiteral(":/comwidgets/res/wizardicon.png")));
    QVERIFY(!icon->isHidden());

    CWizardPageInterior interior;
    auto *image = interior.findChild<QLabel *>(QStringLiteral("labelImage"));
    interior.setPixmap(QPixmap());
    QVERIFY(image->isHidden());
    QVERIFY(interior.pixmap().isNull());
}

void tst_Wizard::ownPicturesSkipTheBuiltInOnes_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("drawn");
    // A style page draws its side picture (or header picture) and its icon.
    QTest::newRow("welcome, built-in") << "welcome" << false << 2;
    // Zero means that the built-in pictures are not even drawn and then replaced, which is the
    // work this test wants spared.
    QTest::newRow("welcome, own") << "welcome" << true << 0;
    QTest::newRow("completion, built-in") << "completion" << false << 2;
    QTest::newRow("completion, own") << "completion" << true << 0;
    // The interior style has no separate icon, so its header picture is the only one drawn.
    QTest::newRow("interior, built-in") << "interior" << false << 1;
    QTest::newRow("interior, own") << "interior" << true << 0;
}

// A page that gets its own pictures before it is shown never draws the built-in ones, and
// shows its own.
void tst_Wizard::ownPicturesSkipTheBuiltInOnes()
{
    QFETCH(QString, style);
    QFETCH(bool, own);
    QFETCH(int, drawn);
    // The counter runs on through the whole program, so only the difference is meaningful. It is
    // read before the page is constructed, so that a picture drawn in the constructor would count
    // too.
    const int before = CPicture::drawnCount();
    std::unique_ptr<CWizardPage> page;
    if (style == QLatin1String("welcome"))
        page.reset(new CWizardPageWelcome);
    else if (style == QLatin1String("completion"))
        page.reset(new CWizardPageCompletion);
    else
        page.reset(new CWizardPageInterior);
    // Loading a resource directly does not go through CPicture, so these two pixmaps leave the
    // counter alone.
    const QPixmap side(QStringLiteral(":/comwidgets/res/wizardwelcome.png"));
    const QPixmap icon(QStringLiteral(":/comwidgets/res/wizardicon.png"));
    QVERIFY(!side.isNull() && !icon.isNull());
    if (own) {
        // The interior header takes the small picture, the two other styles the tall one.
        page->setPixmap(style == QLatin1String("interior") ? icon : side);
        if (auto *welcome = qobject_cast<CWizardPageWelcome *>(page.get()))
            welcome->setIcon(icon);
        if (auto *completion = qobject_cast<CWizardPageCompletion *>(page.get()))
            completion->setIcon(icon);
    }
    page->resize(600, 400);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // Read only after the page is on screen, because built-in pictures may be drawn as late as
    // that.
    QCOMPARE(CPicture::drawnCount() - before, drawn);

    const QString pictureLabel = style == QLatin1String("interior")
        ? QStringLiteral("labelImage")
        : QStringLiteral("d->labelImage");
    const auto *label = page->findChild<QLabel *>(pictureLabel);
    QVERIFY(label && label->isVisible());
    // Copies of a QPixmap share their data and their cache key. Equal keys therefore show that the
    // label holds the very picture the page reports, not one that merely looks the same.
    QCOMPARE(label->pixmap().cacheKey(), page->pixmap().cacheKey());
    if (own)
        QCOMPARE(page->pixmap().cacheKey(),
            (style == QLatin1String("interior") ? icon : side).cacheKey());
    if (style != QLatin1String("interior")) {
        const auto *iconLabel = page->findChild<QLabel *>(QStringLiteral("d->labelIcon"));
        QVERIFY(iconLabel && iconLabel->isVisible());
        // The drawn icon has as many pixels as the screen needs for 50 by 50: 50 at a ratio of 1,
        // 100 at a ratio of 2.
        if (own)
            QCOMPARE(iconLabel->pixmap().cacheKey(), icon.cacheKey());
        else
            QCOMPARE(iconLabel->pixmap().size(), QSize(50, 50) * iconLabel->devicePixelRatioF());
    }
}

void tst_Wizard::enterPressesTheDefaultButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("moves");
    // The licence text, the device and image lists, a page's own buttons: Enter is Next.
    QTest::newRow("read-only text") << "text" << true;
    QTest::newRow("list") << "list" << true;
    QTest::newRow("a page's button") << "button" << true;
    QTest::newRow("check box") << "check" << true;
    // Where Enter writes a line, it stays there.
    QTest::newRow("text being edited") << "editable" << false;
}

void tst_Wizard::enterPressesTheDefaultButton()
{
    QFETCH(QString, focus);
    QFETCH(bool, moves);
    CWizard wizard;
    // Both pages enable Next by default, so the first page has somewhere to go when Enter is
    // passed on to the default button.
    auto *first = new CWizardPageInterior(&wizard);
    auto *second = new CWizardPageInterior(&wizard);
    wizard.addPage(first);
    wizard.addPage(second);
    QWidget *target = nullptr;
    if (focus == QLatin1String("text") || focus == QLatin1String("editable")) {
        auto *text = new QTextEdit(QStringLiteral("agreement"));
        // The same widget serves two rows: read-only text lets Enter through to Next, while
        // editable text keeps it for a new line.
        text->setReadOnly(focus == QLatin1String("text"));
        target = text;
    } else if (focus == QLatin1String("list")) {
        auto *list = new QTreeWidget;
        new QTreeWidgetItem(list, {QStringLiteral("row")});
        // A current row gives the list something to act on, so the test covers Enter with an item
        // selected and not just an empty list.
        list->setCurrentItem(list->topLevelItem(0));
        target = list;
    } else if (focus == QLatin1String("button")) {
        target = new QPushButton(QStringLiteral("Details"));
    } else {
        target = new QCheckBox(QStringLiteral("sure"));
    }
    first->contentLayout()->addWidget(target);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.activateWindow();
    target->setFocus();
    // Focus arrives only once the window is active, which may take some rounds of the event loop.
    // Without this wait the key press would not test the focused widget.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Return);
    if (moves) {
        QTRY_COMPARE(wizard.currentPage(), second);
    } else {
        // There is no change to wait for here, so pending events are run first; a move still in
        // the queue would otherwise go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(wizard.currentPage(), first);
    }
}

// One navigation step from a start page. hook: "next" = the default hook, "null" = no page,
// "foreign" = a page outside the list, a number = that page of the list.
void tst_Wizard::navigation_data()
{
    QTest::addColumn<QString>("appropriate");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<int>("expected");

    QTest::newRow("next goes to the following page") << "1111" << 0 << "next"
                                                     << "next" << 1;
    // Pages 1 and 2 are not appropriate, so the search from page 0 ends at page 3.
    QTest::newRow("next skips inappropriate pages") << "1001" << 0 << "next"
                                                    << "next" << 3;
    // The search wraps to the start of the list but still looks for an appropriate page: page 0 is
    // passed over and page 1 is shown.
    QTest::newRow("next on the last page starts over") << "0111" << 3 << "next"
                                                       << "next" << 1;
    QTest::newRow("hook page is shown") << "1111" << 0 << "next"
                                        << "2" << 2;
    // The page from the hook is a starting point and not an order. Page 2 is not appropriate, so
    // the search goes on to page 3.
    QTest::newRow("hook page inappropriate, search goes on") << "11011" << 0 << "next"
                                                             << "2" << 3;
    // Neither page 3 from the hook nor page 4 after it is appropriate. The search does not wrap
    // here; it settles on the last page although that one is not appropriate.
    QTest::newRow("all after the hook page inappropriate: last page") << "11100" << 0 << "next"
                                                                      << "3" << 4;
    // With no page from the hook, the wizard searches from the start of the list, so page 1 is
    // shown although the user was on page 2.
    QTest::newRow("hook null: first appropriate page") << "0111" << 2 << "next"
                                                       << "null" << 1;
    QTest::newRow("hook foreign page: last page") << "1111" << 1 << "next"
                                                  << "foreign" << 3;
    QTest::newRow("hook current page stays") << "1111" << 1 << "next"
                                             << "1" << 1;
    QTest::newRow("back goes to the previous page") << "1111" << 2 << "back"
                                                    << "next" << 1;
    QTest::newRow("back skips inappropriate pages") << "1001" << 3 << "back"
                                                    << "next" << 0;
    // Going back never wraps and never falls back to an unsuitable page: with pages 0 and 1 ruled
    // out, page 2 remains current.
    QTest::newRow("back with nothing appropriate before stays") << "0011" << 2 << "back"
                                                                << "next" << 2;
    QTest::newRow("back on the first page stays") << "1111" << 0 << "back"
                                                  << "next" << 0;
}

void tst_Wizard::navigation()
{
    QFETCH(QString, appropriate);
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(QString, hook);
    QFETCH(int, expected);

    TestWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, appropriate);
    // Has no parent and is never added, so the wizard cannot find it in its list.
    CWizardPageInterior foreign;
    if (hook == QLatin1String("null"))
        wizard.hook = [](CWizardPage *, CWizardPage *) -> CWizardPage * { return nullptr; };
    else if (hook == QLatin1String("foreign"))
        wizard.hook
            = [&foreign](CWizardPage *, CWizardPage *) -> CWizardPage * { return &foreign; };
    else if (hook != QLatin1String("next"))
        wizard.hook
            = [&pages, hook](CWizardPage *, CWizardPage *) { return pages.at(hook.toInt()); };

    wizard.showPage(pages.at(start));
    // Created after the start page is shown, so that page's own signal is not counted.
    QSignalSpy selected(&wizard, &CWizard::selected);
    if (action == QLatin1String("next"))
        wizard.slotNext();
    else
        wizard.slotBack();

    QCOMPARE(wizard.indexOf(wizard.currentPage()), expected);
    // Adding a page makes the stack its parent. The stack's visible widget is compared as well, so
    // currentPage() and what the user sees cannot drift apart.
    QCOMPARE(static_cast<QStackedWidget *>(pages.at(0)->parentWidget())->currentWidget(),
        pages.at(expected));
    // Next shows a page again even when it stays where it is, so it always gives one signal: "hook
    // current page stays" goes from 1 to 1 and still counts. Back shows nothing when it finds no
    // page, so there the count is 0.
    const bool moved = action == QLatin1String("next") || expected != start;
    QCOMPARE(selected.count(), moved ? 1 : 0);
    if (moved)
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("Page %1").arg(expected));
}

void tst_Wizard::nextPageReturningCurrentReactivatesIt()
{
    TestWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"), &log);
    // Returning the current page is how a wizard can ask for the same page to be set up afresh.
    wizard.hook = [](CWizardPage *current, CWizardPage *) { return current; };
    wizard.showPage(pages.at(1));
    log.clear();

    wizard.slotNext();

    QCOMPARE(wizard.currentPage(), pages.at(1));
    // The order matters to pages: the page first hears that Next was pressed, then it is left,
    // then it is entered again. A page that saves its input when left and reloads it when entered
    // works here too.
    QCOMPARE(log,
        QStringList({QStringLiteral("p1:wizardNext"), QStringLiteral("p1:killActive"),
            QStringLiteral("p1:setActive")}));
    QCOMPARE(wizard.aboutToShow, QList<CWizardPage *>({pages.at(1)}));
}

void tst_Wizard::aboutToShowPageOnlyOnTheWayForward()
{
    TestWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"));
    wizard.show();
    // The first page appears because the window is shown, not because of a Next, so it is not
    // announced.
    QVERIFY(wizard.aboutToShow.isEmpty());
    wizard.slotNext();
    wizard.slotNext();
    QCOMPARE(wizard.aboutToShow, QList<CWizardPage *>({pages.at(1), pages.at(2)}));
    wizard.slotBack();
    QCOMPARE(wizard.aboutToShow.size(), 2);
    // A page that moves the wizard by itself counts as going forward as well. Going back above
    // added nothing; this makes the third entry.
    pages.at(1)->pageNext();
    QCOMPARE(wizard.aboutToShow.size(), 3);
}

void tst_Wizard::showRunsShowPageOnFirstPage()
{
    CWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("011"), &log);
    QVERIFY2(!wizard.currentPage(), "adding pages shows nothing");
    QVERIFY(log.isEmpty());
    QSignalSpy selected(&wizard, &CWizard::selected);

    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Page 0 is marked as not appropriate and still comes first. The first showing takes the start
    // of the list and does not search it.
    QCOMPARE(wizard.currentPage(), pages.at(0));
    QCOMPARE(log, QStringList({QStringLiteral("p0:setActive")}));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("Page 0"));

    wizard.hide();
    // The page is changed while the window is hidden, so the next show has a current page to keep
    // and does not return to the first.
    wizard.showPage(pages.at(2));
    log.clear();
    wizard.show();
    QCOMPARE(wizard.currentPage(), pages.at(2));
    // Showing the window again goes through the full page change for the current page, so pages
    // have to cope with being left and entered more than once.
    QCOMPARE(log, QStringList({QStringLiteral("p2:killActive"), QStringLiteral("p2:setActive")}));
}

void tst_Wizard::showingTheCurrentPageAgain()
{
    CWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"), &log);
    wizard.showPage(pages.at(0));
    log.clear();
    QSignalSpy selected(&wizard, &CWizard::selected);
    wizard.showPage(pages.at(0));
    // Showing the current page again is not skipped: it is left and entered, and the title is sent
    // out once more.
    QCOMPARE(log, QStringList({QStringLiteral("p0:killActive"), QStringLiteral("p0:setActive")}));
    QCOMPARE(selected.count(), 1);

    // Null changes neither the page nor the list, but the signal is sent all the same. Receivers
    // can tell this case by the null string, which is distinct from the empty title a page might
    // have.
    wizard.showPage(nullptr);
    QCOMPARE(wizard.currentPage(), pages.at(0));
    QCOMPARE(selected.count(), 2);
    QVERIFY2(selected.at(1).at(0).toString().isNull(), "no page: a null title");
}

void tst_Wizard::backEnabledNeedsAnAppropriatePageBefore()
{
    CWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("0111"));
    wizard.show();
    wizard.showPage(pages.at(1));
    // The page's own flag is still on. Whether the button is enabled depends on the flag and on an
    // appropriate page earlier in the list.
    QVERIFY(pages.at(1)->enabledBack());
    QVERIFY2(!wizard.backButton()->isEnabled(), "no appropriate page before: Back is disabled");
    wizard.showPage(pages.at(2));
    QVERIFY(wizard.backButton()->isEnabled());
    pages.at(1)->setAppropriate(false);
    // The button keeps the state worked out when page 2 was shown, although page 1 has just
    // dropped out. Code that changes this flag has to show the page again before the buttons
    // follow.
    QVERIFY2(wizard.backButton()->isEnabled(), "appropriate alone does not refresh the buttons");
    wizard.showPage(pages.at(2));
    QVERIFY(!wizard.backButton()->isEnabled());
}

void tst_Wizard::canGoNextAndCanGoBackStopNavigation()
{
    // Refuses all three ways of leaving a page, to show that the wizard asks before it does
    // anything else.
    class Stubborn : public CWizardPageInterior
    {
    public:
        using CWizardPageInterior::CWizardPageInterior;
        bool canGoNext() override { return false; }
        bool canGoBack() override { return false; }
        bool canFinish() override { return false; }
    };
    TestWizard wizard;
    QStringList log;
    // One ordinary page on each side gives Next and Back a target, so only the refusals can stop
    // the move.
    addPages(&wizard, QStringLiteral("1"), &log);
    auto *stubborn = new Stubborn(&wizard, "s");
    recordPageSignals(stubborn, &log);
    wizard.addPage(stubborn);
    addPages(&wizard, QStringLiteral("1"), &log);
    wizard.show();
    wizard.showPage(stubborn);
    log.clear();

    wizard.slotNext();
    wizard.slotBack();
    wizard.slotFinish();
    QCOMPARE(wizard.currentPage(), stubborn);
    // A refused move is silent: the question comes before wizardNext, wizardBack and wizardFinish
    // are sent, and before the page is left.
    QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char(' '))));
    QVERIFY(wizard.isVisible());
    // The refusal of the page ends Finish before the wizard is asked whether it may close.
    QCOMPARE(wizard.closeQuestions, 0);
}

void tst_Wizard::navigationWithoutCurrentPageWarns()
{
    TestWizard wizard;
    addPages(&wizard, QStringLiteral("11"));
    // Matched as a pattern, because the folder in front of the source path depends on where the
    // program is built. The text up to the path has to stay as it is.
    const QRegularExpression warning(
        QStringLiteral("^ASSERT: \"d->current\" in .*lib/widgets/comwidgets/wizard\\.cpp"));
    // One expected message covers one warning, so it is announced again before each call. A call
    // that does not warn makes the test fail.
    QTest::ignoreMessage(QtWarningMsg, warning);
    wizard.slotNext();
    QTest::ignoreMessage(QtWarningMsg, warning);
    wizard.slotBack();
    QTest::ignoreMessage(QtWarningMsg, warning);
    wizard.slotFinish();
    QVERIFY(!wizard.currentPage());
    QCOMPARE(wizard.closeQuestions, 0);
    QVERIFY(wizard.aboutToShow.isEmpty());
}

void tst_Wizard::addingTwiceWarnsAndKeepsTheList()
{
    CWizard wizard(nullptr, "w");
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"));
    // The warning names the page by class and title, "Page 0", and not by its object name p0. The
    // wizard is named by class and object name.
    QTest::ignoreMessage(QtWarningMsg,
        "CWizard::addPage(): already added CWizardPageInterior/'Page 0' to CWizard/w");
    wizard.addPage(pages.at(0));
    // A null page adds no entry, so the count below is still 2.
    wizard.addPage(nullptr);
    QCOMPARE(wizard.pageCount(), 2);
    QCOMPARE(wizard.page(0), pages.at(0));
    QCOMPARE(wizard.page(1), pages.at(1));
    // An index at or past the end, or a negative one, gives null, so callers can probe the list
    // without checking pageCount() first.
    QVERIFY(!wizard.page(2));
    QVERIFY(!wizard.page(-1));
}

void tst_Wizard::pageNavigationWithoutWizardWarns()
{
    CWizardPageInterior page;
    // The two calls report different conditions. The closing quotation mark in each pattern keeps
    // the one for pageBack() from matching the message of pageNext().
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"d->wizard != 0\" in ")));
    page.pageNext();
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"d->wizard\" in ")));
    page.pageBack();
}

void tst_Wizard::pageNextAndPageBackMoveTheWizard()
{
    CWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"), &log);
    wizard.showPage(pages.at(0));
    pages.at(0)->pageNext();
    QCOMPARE(wizard.currentPage(), pages.at(1));
    pages.at(1)->pageBack();
    QCOMPARE(wizard.currentPage(), pages.at(0));
    // The page's own calls end in the same signals as the wizard's buttons, so a page hears about
    // a move it started itself.
    QVERIFY(log.contains(QStringLiteral("p0:wizardNext")));
    QVERIFY(log.contains(QStringLiteral("p1:wizardBack")));
}

void tst_Wizard::keyboardShortcuts()
{
    CWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"));
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    // Shortcuts are delivered only to the active window, so the key presses have to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&wizard));

    QTest::keyClick(&wizard, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(wizard.currentPage(), pages.at(1));
    QTest::keyClick(&wizard, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(wizard.currentPage(), pages.at(0));

    // A wizard disabled during some long work must not change pages through the keyboard either.
    wizard.setEnabled(false);
    QTest::keyClick(&wizard, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(wizard.currentPage(), pages.at(0));
    wizard.setEnabled(true);

    // The shortcut belongs to the button's state, and the flag reaches the button at once, without
    // the page being shown again.
    pages.at(0)->setEnabledNext(false);
    QTest::keyClick(&wizard, Qt::Key_Right, Qt::AltModifier);
    QVERIFY2(wizard.currentPage() == pages.at(0), "Alt+Right follows the disabled Next");
}

void tst_Wizard::helpReachesPageAndWizard()
{
    CWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"), &log);
    wizard.showPage(pages.at(1));
    log.clear();
    QSignalSpy help(&wizard, &CWizard::helpClicked);
    wizard.slotHelp();
    // Only the current page hears about Help, even though page 0 is connected to the same log. The
    // wizard passes the request on to its own listeners as well.
    QCOMPARE(log, QStringList({QStringLiteral("p1:helpClicked")}));
    QCOMPARE(help.count(), 1);
}

void tst_Wizard::slotNamedLikeSignalsOnPages()
{
    CWizard wizard;
    auto *first = new SlotNamedPage(&wizard);
    auto *second = new SlotNamedPage(&wizard);
    wizard.addPage(first);
    wizard.addPage(second);
    wizard.show();
    wizard.slotNext();
    // Counts of one prove both that the connections exist and that nothing is connected twice. The
    // first page was entered by show() and left by slotNext(), which in turn entered the second.
    QCOMPARE(first->activations, 1);
    QCOMPARE(first->deactivations, 1);
    QCOMPARE(second->activations, 1);
    QCOMPARE(second->deactivations, 0);
}

// Which buttons the row shows and in which order, read left to right.
void tst_Wizard::buttonRow_data()
{
    QTest::addColumn<QString>("pages"); // i interior, w welcome, c completion, - inappropriate
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("finishOn"); // indices of pages that enable Finish, besides style
    QTest::addColumn<QString>("helpOn"); // indices of pages that enable Help
    QTest::addColumn<QString>("row");

    // The completion page at the end enables Finish, but as the last page it adds no Finish button
    // to the pages before it.
    QTest::newRow("interior page: Next, no Finish") << "wiic" << 1 << ""
                                                    << ""
                                                    << "Back Next Cancel";
    QTest::newRow("last page finishes: Finish, no Next") << "wiic" << 3 << ""
                                                         << ""
                                                         << "Back Finish Cancel";
    // Page 2 enables Finish and is not the last page, so the button is in the row even while page
    // 1 is current. It need not be enabled there.
    QTest::newRow("finish before the last page: both") << "wiic" << 1 << "2"
                                                       << ""
                                                       << "Back Next Finish Cancel";
    // With the last page ruled out, page 2 is the end of the way: Next disappears, and Finish
    // takes a place to the right of Cancel although no page before the last enables it.
    QTest::newRow("last page inappropriate: Finish right of Cancel") << "wii-" << 2 << ""
                                                                     << ""
                                                                     << "Back Cancel Finish";
    QTest::newRow("finishing page before an inappropriate last page") << "wic-" << 2 << ""
                                                                      << ""
                                                                      << "Back Cancel Finish";
    // The current page is 1 and Help is enabled on page 3. The button's place is kept for the
    // whole wizard, so the row does not shift when that page is reached.
    QTest::newRow("help when any page enables it") << "wiic" << 1 << ""
                                                   << "3"
                                                   << "Help Back Next Cancel";
    // Without any way to finish, removing Next would leave the user no forward button at all, so
    // it stays.
    QTest::newRow("last interior page without Finish keeps Next") << "wii" << 2 << ""
                                                                  << ""
                                                                  << "Back Next Cancel";
}

void tst_Wizard::buttonRow()
{
    QFETCH(QString, pages);
    QFETCH(int, current);
    QFETCH(QString, finishOn);
    QFETCH(QString, helpOn);
    QFETCH(QString, row);

    CWizard wizard;
    QList<CWizardPage *> list;
    for (const QChar kind : pages) {
        CWizardPage *page = nullptr;
        if (kind == QLatin1Char('w'))
            page = new CWizardPageWelcome(&wizard);
        else if (kind == QLatin1Char('c'))
            page = new CWizardPageCompletion(&wizard);
        else
            page = new CWizardPageInterior(&wizard);
        // A '-' builds an interior page too; only this flag makes it different.
        page->setAppropriate(kind != QLatin1Char('-'));
        wizard.addPage(page);
        list.append(page);
    }
    // The column is read digit by digit, "13" being pages 1 and 3, so only indices up to 9 can be
    // written.
    for (const QChar index : finishOn)
        list.at(index.digitValue())->setEnabledFinish(true);
    for (const QChar index : helpOn)
        list.at(index.digitValue())->setEnabledHelp(true);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Comes after the flags are set, so that the buttons are worked out from the final state of
    // all pages.
    wizard.showPage(list.at(current));

    QList<QPushButton *> shown;
    const QList<QPushButton *> buttons = {wizard.helpButton(), wizard.backButton(),
        wizard.nextButton(), wizard.finishButton(), wizard.cancelButton()};
    for (QPushButton *button : buttons) {
        // Buttons left out of the row are hidden, not just disabled, so a disabled button still
        // counts as shown.
        if (button->isVisible())
            shown.append(button);
    }
    // The list above has a fixed order of its own. Sorting by position is what turns it into the
    // order the user reads.
    std::sort(shown.begin(), shown.end(),
        [](const QPushButton *a, const QPushButton *b) { return xOf(a) < xOf(b); });
    QStringList names;
    for (const QPushButton *button : std::as_const(shown)) {
        QString text = button->text();
        // Strips the shortcut mark and the arrows: "< &Back" becomes "Back".
        names.append(text.remove(QLatin1Char('&'))
                         .remove(QLatin1Char('<'))
                         .remove(QLatin1Char('>'))
                         .trimmed());
    }
    QCOMPARE(names.join(QLatin1Char(' ')), row);
    // Each button has to start at or after the right edge of the one before it. Order alone would
    // not notice two buttons that cover each other.
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY2(
            xOf(shown.at(i)) >= xOf(shown.at(i - 1)) + shown.at(i - 1)->width(), "buttons overlap");
}

void tst_Wizard::flagChangesRefreshButtonsAtOnce()
{
    CWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"));
    wizard.show();
    wizard.showPage(pages.at(1));
    CWizardPage *page = pages.at(1);
    QVERIFY(wizard.nextButton()->isEnabled());
    QVERIFY(wizard.nextButton()->isDefault());

    page->setEnabledNext(false);
    QVERIFY(!wizard.nextButton()->isEnabled());
    // The default moves on to the next best button so that Enter still has a target.
    QVERIFY2(wizard.backButton()->isDefault(), "with Next disabled, Back is the default button");
    QVERIFY(!wizard.nextButton()->isDefault());

    page->setEnabledBack(false);
    QVERIFY(!wizard.backButton()->isEnabled());
    page->setEnabledCancel(false);
    QVERIFY(!wizard.cancelButton()->isEnabled());
    page->setEnabledCancel(true);
    QVERIFY(wizard.cancelButton()->isEnabled());

    QVERIFY(wizard.finishButton()->isHidden());
    page->setEnabledFinish(true);
    QVERIFY2(!wizard.finishButton()->isHidden(), "an enabled Finish joins the row at once");
    QVERIFY(wizard.finishButton()->isEnabled());
    // Finish outranks the other buttons as the default as soon as it is enabled, and the keyboard
    // focus moves along with it.
    QVERIFY(wizard.finishButton()->isDefault());
    // focusWidget() tells which child would have the focus, so this holds even when the window is
    // not the active one.
    QCOMPARE(wizard.focusWidget(), wizard.finishButton());

    QVERIFY(wizard.helpButton()->isHidden());
    page->setEnabledHelp(true);
    QVERIFY(!wizard.helpButton()->isHidden());
    QVERIFY(wizard.helpButton()->isEnabled());

    // Flags of a page that is not current leave the buttons as the current page wants them.
    pages.at(2)->setEnabledNext(false);
    pages.at(2)->setAppropriate(false);
    QVERIFY(!wizard.nextButton()->isEnabled());
}

void tst_Wizard::pageButtonTexts()
{
    CWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"));
    pages.at(1)->setTextButtonNext(QStringLiteral("&Yes"));
    pages.at(1)->setTextButtonCancel(QStringLiteral("&No"));
    pages.at(1)->setTextButtonBack(QStringLiteral("&Previous"));
    wizard.showPage(pages.at(1));
    QCOMPARE(wizard.nextButton()->text(), QStringLiteral("&Yes"));
    QCOMPARE(wizard.cancelButton()->text(), QStringLiteral("&No"));
    QCOMPARE(wizard.backButton()->text(), QStringLiteral("&Previous"));
    wizard.showPage(pages.at(2));
    // Page 2 sets no texts, so the standard ones have to return and those of page 1 must not
    // linger on the shared buttons.
    QCOMPARE(wizard.nextButton()->text(), QStringLiteral("&Next >"));
    QCOMPARE(wizard.cancelButton()->text(), QStringLiteral("&Cancel"));
    QCOMPARE(wizard.backButton()->text(), QStringLiteral("< &Back"));

    pages.at(2)->setTextButtonNext(QStringLiteral("&Go"));
    QVERIFY2(wizard.nextButton()->text() == QStringLiteral("&Next >"),
        "a button text alone does not refresh the buttons");
    // Next was already enabled, so the value does not change. The call refreshes the buttons all
    // the same, and that is what brings the new text out.
    pages.at(2)->setEnabledNext(true);
    QCOMPARE(wizard.nextButton()->text(), QStringLiteral("&Go"));
}

void tst_Wizard::setterSlotsChangePageFlags()
{
    CWizard wizard;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"));
    wizard.showPage(pages.at(1));
    CWizardPage *page = pages.at(1);
    // The page is passed in, but the setters do no more than change its flags. Because it is the
    // current page, the buttons checked below follow at once.
    wizard.setBackEnabled(page, false);
    wizard.setNextEnabled(page, false);
    wizard.setFinishEnabled(page, true);
    wizard.setHelpEnabled(page, true);
    wizard.setCancelEnabled(page, false);
    QVERIFY(!page->enabledBack());
    QVERIFY(!page->enabledNext());
    QVERIFY(page->enabledFinish());
    QVERIFY(page->enabledHelp());
    QVERIFY(!page->enabledCancel());
    QVERIFY(!wizard.backButton()->isEnabled());
    QVERIFY(wizard.finishButton()->isEnabled());
    // A null page has to be accepted without a crash; there is nothing to compare afterwards.
    wizard.setBackEnabled(nullptr, true);
    wizard.setFinishEnabled(nullptr, false);
}

// How the window is asked to close, and whether it closes.
void tst_Wizard::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("allowClose");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Cancel") << "cancel" << true << true << true;
    QTest::newRow("Cancel, canClose refuses") << "cancel" << false << true << false;
    QTest::newRow("Escape") << "escape" << true << true << true;
    QTest::newRow("Escape, canClose refuses") << "escape" << false << true << false;
    // With Cancel disabled, Escape and the title bar are blocked as well, although canClose()
    // would have agreed. A page that switches off Cancel can rely on that.
    QTest::newRow("Escape, Cancel disabled") << "escape" << true << false << false;
    QTest::newRow("title bar") << "titlebar" << true << true << true;
    QTest::newRow("title bar, canClose refuses") << "titlebar" << false << true << false;
    QTest::newRow("title bar, Cancel disabled") << "titlebar" << true << false << false;
    // Guards against a key handler that would close the window on anything but Escape.
    QTest::newRow("other key") << "key" << true << true << false;
}

void tst_Wizard::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, allowClose);
    QFETCH(bool, cancelEnabled);
    QFETCH(bool, closes);

    TestWizard wizard;
    wizard.allowClose = allowClose;
    QStringList log;
    // The middle page is not appropriate, yet it is expected in the log below: cancelling is told
    // to the whole list, not just to pages the user could visit.
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("101"), &log);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    pages.at(0)->setEnabledCancel(cancelEnabled);
    log.clear();

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(wizard.cancelButton(), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(wizard.nextButton(), Qt::Key_Escape);
    else if (how == QLatin1String("key"))
        QTest::keyClick(wizard.nextButton(), Qt::Key_A);
    else
        closeFromTitleBar(&wizard);

    // Closing only hides the window here; the wizard object lives on the stack, so it can still be
    // examined.
    QCOMPARE(wizard.isVisible(), !closes);
    if (closes) {
        QCOMPARE(log,
            QStringList({QStringLiteral("p0:wizardCanceled"), QStringLiteral("p1:wizardCanceled"),
                QStringLiteral("p2:wizardCanceled")}));
    } else {
        // A refused close must not tell any page that it was cancelled, because the user carries
        // on with them.
        QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char(' '))));
    }
}

void tst_Wizard::escapeWhileDisabledDoesNotClose()
{
    TestWizard wizard;
    QStringList log;
    addPages(&wizard, QStringLiteral("11"), &log);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.setEnabled(false);
    log.clear();
    // Tried on a child and on the window itself, since the key can arrive at either one.
    QTest::keyClick(wizard.nextButton(), Qt::Key_Escape);
    QTest::keyClick(&wizard, Qt::Key_Escape);
    QVERIFY(wizard.isVisible());
    // The disabled state is checked first, so canClose() is not even asked. It could have put up a
    // question to the user.
    QCOMPARE(wizard.closeQuestions, 0);
    QVERIFY(log.isEmpty());
    wizard.setEnabled(true);
    // The same key closes the window once it is enabled again, which proves that only the disabled
    // state held it back above.
    QTest::keyClick(wizard.nextButton(), Qt::Key_Escape);
    QVERIFY(!wizard.isVisible());
}

void tst_Wizard::titleBarCloseWhileDisabledIsRefused()
{
    TestWizard wizard;
    QStringList log;
    addPages(&wizard, QStringLiteral("11"), &log);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.setEnabled(false);
    log.clear();
    closeFromTitleBar(&wizard);
    // close() from the program's side has to be refused in the same way as the title bar, and its
    // return value has to say so.
    QVERIFY(!wizard.close());
    QVERIFY(wizard.isVisible());
    QCOMPARE(wizard.closeQuestions, 0);
    QVERIFY(log.isEmpty());
}

void tst_Wizard::finishWithRefusingCanCloseKeepsWindowOpen()
{
    TestWizard wizard;
    wizard.allowClose = false;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"), &log);
    // An interior page does not offer Finish by itself, and a hidden button could not be clicked.
    pages.at(1)->setEnabledFinish(true);
    wizard.show();
    wizard.showPage(pages.at(1));
    log.clear();
    QTest::mouseClick(wizard.finishButton(), Qt::LeftButton);
    QVERIFY(wizard.isVisible());
    QCOMPARE(wizard.closeQuestions, 1);
    // The page hears about Finish before the wizard is asked whether it may close, so it gets this
    // signal even if the window then stays open. Cancel signals belong to closing and are missing
    // here.
    QCOMPARE(log, QStringList({QStringLiteral("p1:wizardFinish")}));
}

void tst_Wizard::finishClosesAndCancelsEveryPageOnce()
{
    TestWizard wizard;
    QStringList log;
    const QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("11"), &log);
    pages.at(1)->setEnabledFinish(true);
    // Finish closes even where Cancel is not offered.
    pages.at(1)->setEnabledCancel(false);
    wizard.show();
    wizard.showPage(pages.at(1));
    log.clear();
    QTest::mouseClick(wizard.finishButton(), Qt::LeftButton);
    QVERIFY(!wizard.isVisible());
    // After Finish the pages get wizardCanceled too, once each and in list order, because the
    // signal goes with closing the window. A page that must tell the two apart has to remember
    // that wizardFinish came first.
    QCOMPARE(log,
        QStringList({QStringLiteral("p1:wizardFinish"), QStringLiteral("p0:wizardCanceled"),
            QStringLiteral("p1:wizardCanceled")}));
}

void tst_Wizard::removingTheCurrentPageShowsTheOneBefore()
{
    CWizard wizard;
    QStringList log;
    QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("1111"), &log);
    wizard.show();
    wizard.showPage(pages.at(2));
    log.clear();
    QSignalSpy selected(&wizard, &CWizard::selected);

    // takeAt() removes the pointer from the test's list as the page is deleted, so both lists
    // shift alike: the former p3 is now at index 2 in each.
    delete pages.takeAt(2);

    QCOMPARE(wizard.pageCount(), 3);
    QCOMPARE(wizard.page(2), pages.at(2));
    QCOMPARE(wizard.currentPage(), pages.at(1));
    // The page before is entered, but no killActive is logged for the page that is going away.
    QCOMPARE(log, QStringList({QStringLiteral("p1:setActive")}));
    QCOMPARE(selected.count(), 1);
    // Next still finds the former p3, which shows that the list closed up without leaving a gap.
    wizard.slotNext();
    QCOMPARE(wizard.currentPage(), pages.at(2));
}

void tst_Wizard::removingTheFirstCurrentPageShowsTheNewFirst()
{
    CWizard wizard;
    QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("111"));
    wizard.show();
    QCOMPARE(wizard.currentPage(), pages.at(0));
    delete pages.takeAt(0);
    QCOMPARE(wizard.pageCount(), 2);
    // Nothing comes before the first page, so the one that moves up into its place becomes
    // current.
    QCOMPARE(wizard.currentPage(), pages.at(0));
    delete pages.takeAt(0);
    delete pages.takeAt(0);
    QCOMPARE(wizard.pageCount(), 0);
    // Once the last page is gone there is no current page, and no pointer to a deleted one may
    // remain.
    QVERIFY(!wizard.currentPage());
}

void tst_Wizard::removingAnotherPageKeepsTheCurrentOne()
{
    CWizard wizard;
    QStringList log;
    QList<CWizardPage *> pages = addPages(&wizard, QStringLiteral("1111"), &log);
    wizard.show();
    wizard.showPage(pages.at(2));
    log.clear();
    delete pages.takeAt(0);
    QCOMPARE(wizard.pageCount(), 3);
    // It is the same page as before; only its index has changed, from 2 to 1, because a page in
    // front of it was deleted. The empty log shows that it was neither left nor entered.
    QCOMPARE(wizard.currentPage(), pages.at(1));
    QVERIFY(log.isEmpty());
    QVERIFY(wizard.backButton()->isEnabled());

    // A page taken out of the stack by hand leaves the list as well.
    auto *stack = wizard.findChild<QStackedWidget *>(QStringLiteral("qt_widgetstack"));
    // removeWidget() takes the page out of the stack without deleting it, so the pointer is still
    // good for asking about its index, which is -1 for a page not in the list.
    stack->removeWidget(pages.at(2));
    QCOMPARE(wizard.pageCount(), 2);
    QCOMPARE(wizard.indexOf(pages.at(2)), -1);
    delete pages.at(2);
}

QTEST_MAIN(tst_Wizard)
#include "tst_wizard.moc"
