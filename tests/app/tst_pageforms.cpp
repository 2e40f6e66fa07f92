/*
 * Checks the wizard through its built widgets: page and child names, German texts, what lupdate
 * extracts, the fit of the image list, and the Have Disk page and dialog. Data slots fill a table
 * of rows, and Qt Test calls the slot of the same name without the suffix once per row. Wizard
 * tests build their own CMyWizard and reach widgets by object name, so a renamed widget fails
 * here. The only state kept from one row to the next is the table of extracted messages. Tests of
 * the image list first select a device, then show the page, then hand it a path.
 */
#include "havediskdlg.h"
#include "imageitem.h"
#include "mywizard.h"
#include "pageselectimageimpl.h"
#include "wizardpage.h"
#include "wizardtestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>

// The pages' Designer forms: the names the program and its translations rely on. Needs no
// network and no root.
class tst_PageForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesKept_data();
    void namesKept();
    void formTextsTranslateInTheFormContext();
    void lupdateFindsTheFormTexts_data();
    void lupdateFindsTheFormTexts();
    void imageListFitsThePage_data();
    void imageListFitsThePage();
    void haveDiskSaysWhereNothingWasFound();
    void haveDiskTypingReplacesTheProposal();
};

void tst_PageForms::namesKept_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QStringList>("children");
    // The page name serves as both the row's tag and the expected object name. The children come
    // as one string split at single spaces, so "PixmapLabel1 TextLabel2" gives two names. A string
    // continued on the next line needs its trailing space, or two names would run together.
    const auto row = [](int index, const char *name, const QString &children) {
        QTest::newRow(name) << index << QString::fromLatin1(name)
                            << children.split(QLatin1Char(' '));
    };
    row(CMyWizard::PageWelcome, "CPageWelcome",
        QStringLiteral("PixmapLabel1 labelPrerelease labelContinue"));
    row(CMyWizard::PageLicense, "CPageLicense",
        QStringLiteral("TextLabel1 editLicense TextLabel3"));
    row(CMyWizard::PageDiscover, "CPageDiscover",
        QStringLiteral("TextLabel1 TextLabel2 progressDiscover labelRemark"));
    row(CMyWizard::PageNotFound, "CPageNotFound",
        QStringLiteral("PixmapLabel1 TextLabel1 TextLabel2 labelNumber1 labelItem1 labelNumber4 "
                       "labelItem4 TextLabel7"));
    row(CMyWizard::PageSelectDevice, "CPageSelectDevice",
        QStringLiteral("TextLabel3 deviceView GroupBox1 TextLabel4 labelConfig "
                       "labelLastConfigTitle labelLastConfig btnDetails"));
    row(CMyWizard::PageDevice, "CPageDevice",
        QStringLiteral("TextLabel1 labelName labelSerialNo labelIpAddress labelBoard labelVersion "
                       "labelConfigName labelConfig imgExclamation labelInfo btnDetails "
                       "labelContinue"));
    row(CMyWizard::PageSelectImage, "CPageSelectImage",
        QStringLiteral("TextLabel1_2 labelDevice TextLabel1 listBuilds btnHaveDisk labelWarning"));
    row(CMyWizard::PageOverview, "CPageOverview",
        QStringLiteral("TextLabel7 editSettings labelHelp btnIAgree"));
    row(CMyWizard::PageUpgrade, "CPageUpgrade",
        QStringLiteral("TextLabel9 imgDiscover labelDiscover imgGetConfig labelGetConfig "
                       "imgWaitForBootLoader labelWaitForBootLoader imgTransferImage "
                       "labelTransferImage imgFlashImage labelFlashImage imgPutConfig "
                       "labelPutConfig TextLabel2 progressBarDetail TextLabel1 progressBar"));
    row(CMyWizard::PageFailed, "CPageFailed",
        QStringLiteral("PixmapLabel1 TextLabel2 labelError TextLabel1"));
    row(CMyWizard::PageCompletion, "CPageCompletion",
        QStringLiteral("TextLabel1 labelName labelSerialNo labelVersion labelConfig "
                       "labelContinue pixmapWarning labelWarning"));
}

// Builds a new wizard for each row, so no page is affected by an earlier row. The names are
// compared exactly, including case.
void tst_PageForms::namesKept()
{
    QFETCH(int, index);
    QFETCH(QString, pageName);
    QFETCH(QStringList, children);
    CMyWizard wizard;
    CWizardPage *page = wizard.page(index);
    QVERIFY(page);
    QCOMPARE(page->objectName(), pageName);
    // findChild searches the whole tree below the page, so a widget may move into another group
    // box or layout without failing here. The check stops at the first missing name and prints it.
    for (const QString &child : children)
        QVERIFY2(page->findChild<QWidget *>(child), qPrintable(child));
}

void tst_PageForms::formTextsTranslateInTheFormContext()
{
    // The translator must be installed before the wizard is built, because the page texts are read
    // right after construction with no retranslation in between. The directory macro has to expand
    // to a quoted string for QStringLiteral to accept it.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral("pageforms_de"), QStringLiteral(PAGEFORMS_QM_DIR)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        // The inner block destroys the wizard before the translator is removed, so no live widget
        // has to handle the language change that removal sends out.
        CMyWizard wizard;
        QCOMPARE(wizard.page(CMyWizard::PageDiscover)->title(), QStringLiteral("Nerovia-Suche"));
        CWizardPage *image = wizard.page(CMyWizard::PageSelectImage);
        auto *list = image->findChild<QTreeWidget *>(QStringLiteral("listBuilds"));
        QVERIFY(list);
        QCOMPARE(list->headerItem()->text(CImageItem::RemarkColumn), QStringLiteral("Bemerkung"));
        QCOMPARE(image->findChild<QPushButton *>(QStringLiteral("btnHaveDisk"))->text(),
            QStringLiteral("&Datenträger..."));
        // Several pages have a labelContinue, so the search starts at the welcome page and not at
        // the wizard.
        QCOMPARE(wizard.page(CMyWizard::PageWelcome)
                     ->findChild<QLabel *>(QStringLiteral("labelContinue"))
                     ->text(),
            QStringLiteral("Klicken Sie auf Weiter."));
        QCOMPARE(wizard.page(CMyWizard::PageLicense)->textButtonNext(), QStringLiteral("&Ja"));
    }
    QCoreApplication::removeTranslator(&translator);
}

// Pairs of translation context and source text. Form texts are expected under the form class, such
// as CPageDiscover, while the last row expects its text under CPageCompletionImpl. The source must
// match the extracted text character for character, including the ampersand of a shortcut.
void tst_PageForms::lupdateFindsTheFormTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::newRow("title") << QStringLiteral("CPageDiscover")
                           << QStringLiteral("Nerovia Detection");
    QTest::newRow("column") << QStringLiteral("CPageSelectImage") << QStringLiteral("Remark");
    QTest::newRow("button text") << QStringLiteral("CPageLicense") << QStringLiteral("&Yes");
    QTest::newRow("row") << QStringLiteral("CPageUpgrade")
                         << QStringLiteral("The new system software is being transferred.");
    QTest::newRow("behaviour text")
        << QStringLiteral("CPageCompletionImpl")
        << QStringLiteral("Because your Nerovia was password protected, the Wizard was unable "
                          "to restore/initialize your configuration.");
}

// Qt's own extractor reads the forms as a translator's tools will: the texts of each form in
// the context of its form class, the behaviour classes' texts in theirs.
void tst_PageForms::lupdateFindsTheFormTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    // Static, so that lupdate runs for the first row and later rows look up the messages already
    // read.
    static QMultiMap<QString, QString> messages;
    if (messages.isEmpty()) {
        // The folder and the ts file in it are deleted at the end of this block, so the file has
        // to be read completely before then.
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("app.ts"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(LUPDATE_PATH),
            {QStringLiteral("-silent"), QStringLiteral(APP_SOURCE_DIR), QStringLiteral("-ts"), ts});
        // False if lupdate could not be started or is still running after 60 seconds, so the exit
        // code is looked at only for a process that has ended.
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString name;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // In a ts file the name of a context comes before its messages, so the last name read
            // applies to each source that follows. Child elements are included because a source
            // may hold some, and the default would treat them as an error.
            if (xml.name() == QLatin1String("name"))
                name = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                messages.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        // atEnd() is also true after a parse error, so the loop alone cannot tell a complete file
        // from a broken one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
    QVERIFY2(messages.values(context).contains(source), qPrintable(source));
}

void tst_PageForms::imageListFitsThePage_data()
{
    QTest::addColumn<QStringList>("images"); // file name|board|version
    QTest::addColumn<bool>("single"); // Have Disk with the first file rather than the folder
    QTest::newRow("two images") << QStringList {QStringLiteral(
                                                    "nerovia-5.1.0.0.0.bin|NVR4410B|5.1.0.0.0"),
        QStringLiteral("nerovia-6.0.1.4.0.bin|NVR4410B|6.0.1.4.0")}
                                << false;
    QTest::newRow("a long file name")
        << QStringList {QStringLiteral("nerovia-nvr4410b-6.0.1.4.0-release-candidate-2026-12-18-"
                                       "build.bin|NVR4410B|6.0.1.4.0"),
               QStringLiteral("nerovia-5.2.0.8.1.bin|NVR4410B|5.2.0.8.1")}
        << false;
    QTest::newRow("incompatible from Have Disk")
        << QStringList {QStringLiteral("nerovia-otherboard-6.0.1.4.0.bin|OTHERBRD|6.0.1.4.0")}
        << true;
}

// At the wizard's own size every column of the image list is in view, the remark included,
// no column but the file name is cut, and the device line stays inside the page.
void tst_PageForms::imageListFitsThePage()
{
    QFETCH(QStringList, images);
    QFETCH(bool, single);
    QTemporaryDir folder;
    for (const QString &entry : images) {
        // For example "nerovia-5.1.0.0.0.bin|NVR4410B|5.1.0.0.0" gives the file name, the board
        // and the version, in that order. An empty result from writeImage counts as failure, and
        // the message is then taken from error.
        const QStringList parts = entry.split(QLatin1Char('|'));
        QString error;
        QVERIFY2(!WizardTest::writeImage(folder.filePath(parts.at(0)),
                     {QStringLiteral("--image-board"), parts.at(1),
                         QStringLiteral("--image-version"), parts.at(2)},
                     &error)
                      .isEmpty(),
            qPrintable(error));
    }
    CMyWizard wizard;
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    // The board matches the images of the first two rows and differs from OTHERBRD in the last,
    // which makes that image the incompatible one.
    device.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.2.0.8.1"));
    device.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    wizard.selectDevice(device);
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    wizard.show();
    // Sizes and positions are measured below, so the window has to be really on screen with its
    // layout done.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    const QString first = folder.filePath(images.first().section(QLatin1Char('|'), 0, 0));
    QVERIFY(page->useDiskSelection(single ? first : folder.path()));
    // Handles the events still pending after the list was filled, so that the geometry is settled
    // before it is measured.
    QApplication::processEvents();

    auto *list = page->findChild<QTreeWidget *>(QStringLiteral("listBuilds"));
    // An incompatible image must be listed too: the last row expects one entry.
    QCOMPARE(list->topLevelItemCount(), images.size());
    // A maximum of 0 means that there is nothing to scroll to sideways.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // visualRect gives viewport coordinates, so the two rectangles compare directly. A cell must
    // lie inside completely, which also rules out rows below the visible area.
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column) {
            const QRect cell = list->visualRect(list->model()->index(row, column));
            QVERIFY2(viewport.contains(cell),
                qPrintable(QStringLiteral("row %1 column %2 out of view").arg(row).arg(column)));
        }
    }
    // Starts after the file name column, which may be shortened. The cast is needed because
    // QTreeView makes sizeHintForColumn protected, while it is public in QAbstractItemView.
    for (int column = CImageItem::FileColumn + 1; column < list->columnCount(); ++column)
        QVERIFY2(list->header()->sectionSize(column)
                >= static_cast<QAbstractItemView *>(list)->sizeHintForColumn(column),
            qPrintable(QStringLiteral("column %1 is cut").arg(column)));
    auto *labelDevice = page->findChild<QLabel *>(QStringLiteral("labelDevice"));
    // Mapped to page coordinates, since the label's own position is relative to its direct parent.
    const QRect deviceRect(labelDevice->mapTo(page, QPoint(0, 0)), labelDevice->size());
    QVERIFY(page->rect().contains(deviceRect));
}

// A mistyped Have Disk path: the empty list says where nothing was found.
void tst_PageForms::haveDiskSaysWhereNothingWasFound()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("no-such-folder"));
    CMyWizard wizard;
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    device.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    wizard.selectDevice(device);
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    // A path that does not exist is still accepted as a selection; the page reports the problem in
    // its warning.
    QVERIFY(page->useDiskSelection(missing));
    auto *warning = page->findChild<QLabel *>(QStringLiteral("labelWarning"));
    // The wizard is never shown here, so isVisible() would be false. isVisibleTo asks whether the
    // label would appear if the page did.
    QVERIFY(warning->isVisibleTo(page));
    QVERIFY2(warning->text().contains(QLatin1Char('"') + missing + QLatin1Char('"')),
        qPrintable(warning->text()));
    QVERIFY(!page->enabledNext());
    // Back to the program folder's list: the warning speaks of the device again.
    emit page->CWizardPage::wizardBack();
    wizard.showPage(page);
    QVERIFY(!warning->text().contains(missing));
}

// Typing must overwrite the proposed path without the user clearing it first. If the proposal were
// not selected, the keys would be inserted into it, giving for example
// "/opt/nerovia/media/usb/image.bin".
void tst_PageForms::haveDiskTypingReplacesTheProposal()
{
    CHaveDiskDlg dialog(nullptr, nullptr, true);
    dialog.setFileName(QStringLiteral("/opt/nerovia"));
    dialog.show();
    // A widget has keyboard focus only in the active window, so the focus check has to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("LineEdit1"));
    QVERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("/media/usb/image.bin"));
    QCOMPARE(dialog.fileName(), QStringLiteral("/media/usb/image.bin"));
}

int main(int argc, char **argv)
{
    // Switches the standard paths to test locations before any wizard exists, which keeps the
    // tests away from the user's own files there.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tst_PageForms test;
    // The result is the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pageforms.moc"
