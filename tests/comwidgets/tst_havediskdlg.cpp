/*
 * Drives a have-disk dialog through its public calls, its child widgets and its buttons, and
 * checks layout, defaults, stored texts and the result of both ways out. Child widgets are looked
 * up by object name, so those names are part of what is tested. Browsing blocks until the file
 * dialog it opens is closed, so a test first arms whenFileDialogOpens() and only then starts
 * browsing. The armed action runs inside that wait and has to close the file dialog, or the test
 * hangs. One temporary folder holding one file serves both browse tests.
 */
#include "havediskdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs act on the file dialog that the have-disk dialog opens, once it is up.
void whenFileDialogOpens(CHaveDiskDlg *dialog, std::function<void(QFileDialog *)> act)
{
    // The timer belongs to the dialog, so one that never finds a file dialog goes away with it.
    auto *timer = new QTimer(dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, act = std::move(act)] {
        auto *files = dialog->findChild<QFileDialog *>();
        // A file dialog can exist before it is on screen, so polling goes on every 10 ms until it
        // is visible as well.
        if (!files || !files->isVisible())
            return;
        // Stopped before act runs: act may spin an event loop of its own, and another tick there
        // would call it a second time.
        timer->stop();
        // Deferred, because this code is still being called from the timer's own signal.
        timer->deleteLater();
        act(files);
    });
    timer->start();
}

} // namespace

class tst_HaveDiskDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void layoutAndTexts_data();
    void layoutAndTexts();
    void defaultsAndNames();
    void properties();
    void setFileNameDoesNotEmit();
    void browseThenCancelChangesNothing();
    void browseTakesTheChosenFile();
    void okAndCancel();

private:
    QTemporaryDir dir;
};

// The file exists before any file dialog looks at the folder, which it then remembers.
void tst_HaveDiskDlg::initTestCase()
{
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("image.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The local file object closes the file when it goes out of scope, so the four bytes are on
    // disk before the first test.
    QCOMPARE(file.write("data"), qint64(4));
}

void tst_HaveDiskDlg::cleanup()
{
    // Qt Test calls this after each test function and each data row, so a leaked window is
    // reported close to what left it.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void tst_HaveDiskDlg::layoutAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Rectangles are x, y, width, height. The picture and the line edit have no text to compare,
    // so their text column stays empty.
    QTest::newRow("imgIconDisk") << "imgIconDisk" << QRect(20, 10, 48, 36) << QString();
    QTest::newRow("labelText") << "labelText" << QRect(70, 11, 255, 35)
                               << "Browse to the appropriate file(s) and click OK.";
    QTest::newRow("labelCopyFrom")
        << "labelCopyFrom" << QRect(74, 96, 255, 16) << "Copy Files from:";
    QTest::newRow("LineEdit1") << "LineEdit1" << QRect(69, 116, 260, 21) << QString();
    QTest::newRow("btnOK") << "btnOK" << QRect(340, 11, 75, 25) << "&OK";
    QTest::newRow("btnCancel") << "btnCancel" << QRect(340, 41, 75, 25) << "&Cancel";
    QTest::newRow("btnBrowse") << "btnBrowse" << QRect(340, 115, 75, 25) << "&Browse...";
}

void tst_HaveDiskDlg::layoutAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    CHaveDiskDlg dialog;
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name + QStringLiteral(" is missing")));
    QCOMPARE(widget->geometry(), geometry);
    // The widget's class picks the check: labels and buttons compare their text, the picture label
    // its pixmap, and what is neither has to be the line edit.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (name == QLatin1String("imgIconDisk")) {
            QVERIFY2(!label->pixmap().isNull(), "the built-in disk picture is missing");
            QVERIFY(!label->hasScaledContents());
        } else {
            QCOMPARE(label->text(), text);
        }
        if (name == QLatin1String("labelText"))
            QVERIFY(label->wordWrap());
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
    } else {
        QVERIFY(qobject_cast<QLineEdit *>(widget));
    }
}

void tst_HaveDiskDlg::defaultsAndNames()
{
    CHaveDiskDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CHaveDisk"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sample From Disk"));
    QCOMPARE(dialog.size(), QSize(428, 149));
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(dialog.filter().isEmpty());
    QVERIFY(dialog.fileName().isEmpty());

    // Parent, object name and modal flag replace the defaults checked above.
    CHaveDiskDlg named(nullptr, "fromDisk", true);
    QCOMPARE(named.objectName(), QStringLiteral("fromDisk"));
    QVERIFY(named.isModal());
}

void tst_HaveDiskDlg::properties()
{
    CHaveDiskDlg dialog;
    dialog.setText(QStringLiteral("Pick the image."));
    dialog.setTextCopyFrom(QStringLiteral("Copy image from:"));
    dialog.setFilter(QStringLiteral("Images (*.bin)"));
    dialog.setFileName(QStringLiteral("/tmp/a.bin"));
    QCOMPARE(dialog.text(), QStringLiteral("Pick the image."));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelText"))->text(),
        QStringLiteral("Pick the image."));
    QCOMPARE(dialog.textCopyFrom(), QStringLiteral("Copy image from:"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelCopyFrom"))->text(),
        QStringLiteral("Copy image from:"));
    QCOMPARE(dialog.filter(), QStringLiteral("Images (*.bin)"));
    QCOMPARE(dialog.fileName(), QStringLiteral("/tmp/a.bin"));
    QCOMPARE(dialog.property("fileName").toString(), QStringLiteral("/tmp/a.bin"));
    // Text typed by the user bypasses setFileName(), yet fileName() has to return it.
    dialog.findChild<QLineEdit *>(QStringLiteral("LineEdit1"))->setText(QStringLiteral("typed"));
    QCOMPARE(dialog.fileName(), QStringLiteral("typed"));
}

void tst_HaveDiskDlg::setFileNameDoesNotEmit()
{
    CHaveDiskDlg dialog;
    QSignalSpy changed(&dialog, &CHaveDiskDlg::fileNameChanged);
    dialog.setFileName(QStringLiteral("/tmp/x.bin"));
    QCOMPARE(changed.count(), 0);
}

void tst_HaveDiskDlg::browseThenCancelChangesNothing()
{
    QVERIFY(dir.isValid());
    CHaveDiskDlg dialog;
    dialog.setFilter(QStringLiteral("System software files (*.bin);;All files (*.*)"));
    dialog.setFileName(dir.path());
    dialog.show();
    // Created after setFileName(), so the spy counts only what browsing causes.
    QSignalSpy changed(&dialog, &CHaveDiskDlg::fileNameChanged);
    QString caption;
    QStringList filters;
    whenFileDialogOpens(&dialog, [&](QFileDialog *files) {
        caption = files->windowTitle();
        filters = files->nameFilters();
        files->reject();
    });
    // The click returns only after the action above has rejected the file dialog, so caption and
    // filters are filled in by then.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnBrowse")), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Locate File"));
    // The single filter string is split at ";;" into two entries, in the same order.
    QCOMPARE(filters,
        QStringList(
            {QStringLiteral("System software files (*.bin)"), QStringLiteral("All files (*.*)")}));
    QCOMPARE(dialog.fileName(), dir.path());
    QCOMPARE(changed.count(), 0);
}

void tst_HaveDiskDlg::browseTakesTheChosenFile()
{
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    CHaveDiskDlg dialog;
    dialog.setFileName(dir.path());
    dialog.show();
    QSignalSpy changed(&dialog, &CHaveDiskDlg::fileNameChanged);
    QString startDir;
    whenFileDialogOpens(&dialog, [&](QFileDialog *files) {
        startDir = files->directory().absolutePath();
        // selectFile() leaves a focused name field alone, so the name is typed in there.
        files->selectFile(image);
        if (auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(image);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own handling of the typed name still runs.
        static_cast<QDialog *>(files)->accept();
        if (files->isVisible())
            files->reject(); // fail below instead of waiting forever
    });
    dialog.btnBrowse_clicked();
    // A folder given as the file name becomes the place where browsing starts.
    QCOMPARE(startDir, QDir(dir.path()).absolutePath());
    QCOMPARE(dialog.fileName(), image);
    // One choice gives one signal, and its argument is the path that fileName() now returns.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), image);
}

void tst_HaveDiskDlg::okAndCancel()
{
    CHaveDiskDlg dialog;
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(tst_HaveDiskDlg)
#include "tst_havediskdlg.moc"
