/*
 * Checks CWidget and CDialog as shown windows: which input a disabled window swallows, which size
 * a shown window holds, and what comes of loading an icon from a missing file. Tests build their
 * window on the stack, send it synthetic QTest events and read the result from signal spies or
 * from the small counting widgets. Input tests often repeat the action on an enabled window, which
 * proves that a zero count came from the lock and not from events that were lost. cleanup() runs
 * after each test and requires that no top-level window is left.
 */
#include "dialog.h"
#include "widget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the mouse moves that reach it.
class MoveCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int moves = 0;

protected:
    // The base handler is not called and the event stays accepted, so a counted move does not
    // travel on to the parent window.
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

// Counts the events that reach the window itself.
class InputCounter : public CWidget
{
public:
    using CWidget::CWidget;
    int presses = 0;
    int keys = 0;

protected:
    // Counts in place of the CWidget handlers, so a press or key that gets this far has passed
    // whatever blocks input earlier.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

} // namespace

class tst_Widget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void disabledWidgetSwallowsInputWithoutGreying();
    void disabledWidgetSwallowsItsOwnInput();
    void reenabledWidgetTakesInputAgain();
    void disabledWidgetLetsMouseMovesPass();
    void disabledDialogSwallowsMovesToo();
    void dialogDoesNotFilterItsOwnEvents();
    void shownWindowKeepsItsSize_data();
    void shownWindowKeepsItsSize();
    void dialogCannotGrowOnceShown();
    void iconFromMissingFileIsNull();
};

void tst_Widget::cleanup()
{
    // topLevelWidgets() lists hidden windows too, so hiding a window is not enough; it has to be
    // destroyed by the end of the test.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void tst_Widget::disabledWidgetSwallowsInputWithoutGreying()
{
    CWidget window;
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);

    window.setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("abc"));

    QCOMPARE(clicked.count(), 0);
    QCOMPARE(edit->text(), QString());
    QVERIFY(!window.isEnabled());
    // isEnabled() of a QWidget also turns false when an ancestor is disabled the usual Qt way.
    // True here, while the window reports false, shows that the lock did not spread to the
    // children.
    QVERIFY2(button->QWidget::isEnabled() && edit->QWidget::isEnabled(),
        "children must not be greyed out");
}

void tst_Widget::disabledWidgetSwallowsItsOwnInput()
{
    InputCounter window;
    window.resize(100, 100);
    window.show();
    window.setEnabled(false);
    QTest::mouseClick(&window, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_A);
    QCOMPARE(window.presses, 0);
    QCOMPARE(window.keys, 0);
    // The same click and key on the enabled window count one each, so the zeros above come from
    // the lock.
    window.setEnabled(true);
    QTest::mouseClick(&window, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_A);
    QCOMPARE(window.presses, 1);
    QCOMPARE(window.keys, 1);
}

void tst_Widget::reenabledWidgetTakesInputAgain()
{
    CWidget window;
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    window.setEnabled(false);
    window.setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(window.isEnabled());
}

void tst_Widget::disabledWidgetLetsMouseMovesPass()
{
    CWidget window;
    auto *target = new MoveCounter(&window);
    // Without tracking, a widget gets moves only while a button is held, and the counter would
    // stay at 0 for the wrong reason.
    target->setMouseTracking(true);
    target->resize(50, 50);
    window.show();
    window.setEnabled(false);
    QTest::mouseMove(target, QPoint(10, 10));
    QTest::mouseMove(target, QPoint(20, 20));
    QVERIFY2(target->moves > 0, "a disabled CWidget must let mouse moves pass");
}

void tst_Widget::disabledDialogSwallowsMovesToo()
{
    CDialog dialog;
    auto *target = new MoveCounter(&dialog);
    target->setMouseTracking(true);
    target->resize(50, 50);
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->move(0, 60);
    dialog.show();
    QSignalSpy clicked(button, &QPushButton::clicked);

    dialog.setEnabled(false);
    QTest::mouseMove(target, QPoint(10, 10));
    QTest::mouseMove(target, QPoint(20, 20));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(target->moves, 0);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(button->QWidget::isEnabled());

    dialog.setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_Widget::dialogDoesNotFilterItsOwnEvents()
{
    CDialog dialog;
    dialog.show();
    dialog.setEnabled(false);
    // QDialog answers Escape with reject(), so one rejected() signal shows that the key arrived.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // Keys aimed at the dialog itself still reach it: only its children are locked.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

void tst_Widget::shownWindowKeepsItsSize_data()
{
    // The flags travel as int and become Qt::WindowFlags again in the test.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("window without maximize button")
        << int(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) << true;
    QTest::newRow("plain window, maximizable by default") << int(Qt::Window) << false;
    QTest::newRow("maximizable window")
        << int(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint) << false;
    // The maximize hint alone does not decide: with Qt::Dialog the size is still expected to stay
    // fixed.
    QTest::newRow("maximizable dialog") << int(Qt::Dialog | Qt::WindowMaximizeButtonHint) << true;
}

void tst_Widget::shownWindowKeepsItsSize()
{
    QFETCH(int, flags);
    QFETCH(bool, fixed);
    CWidget window(nullptr, Qt::WindowFlags(flags));
    window.resize(300, 200);
    window.show();
    window.resize(500, 400);
    // Lets a pending correction of the size happen before it is read.
    QCoreApplication::processEvents();
    if (fixed)
        QCOMPARE(window.size(), QSize(300, 200));
    else
        QCOMPARE(window.size(), QSize(500, 400));

    // A new kept size replaces the one it kept; a window that keeps none is only resized.
    window.setKeptSize(QSize(320, 240));
    // Read without processing events, so setKeptSize() has to resize the window at once in both
    // cases.
    QCOMPARE(window.size(), QSize(320, 240));
    window.resize(600, 500);
    QCoreApplication::processEvents();
    QCOMPARE(window.size(), fixed ? QSize(320, 240) : QSize(600, 500));
}

void tst_Widget::dialogCannotGrowOnceShown()
{
    CDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    // Showing turns the current size into the maximum, but the smaller 200 by 100 below is still
    // accepted.
    QCOMPARE(dialog.maximumSize(), QSize(300, 200));
    dialog.resize(200, 100);
    QCOMPARE(dialog.size(), QSize(200, 100));
}

void tst_Widget::iconFromMissingFileIsNull()
{
    QVERIFY(CWidget::iconFromFile(QString()).isNull());
    QVERIFY(CWidget::iconFromFile(QStringLiteral("/nonexistent/icon.png")).isNull());
    // Guards against a loader that returns a null icon for everything.
    QVERIFY(!CWidget::iconFromFile(QStringLiteral("comwidgets/res/language.png")).isNull());
}

QTEST_MAIN(tst_Widget)
#include "tst_widget.moc"
