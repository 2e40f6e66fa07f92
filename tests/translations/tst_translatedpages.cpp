/*
 * Runs the wizard in an installed language, visits its pages one after another and checks what a
 * user would see there. One group of checks collects the visible texts and compares them with two
 * sets built from the .ts catalogues; the other measures labels, lists and the window under a
 * large font. Translators have to be installed before a wizard is built, and cleanup() takes them
 * out again, so one row's language does not reach the next. The helpers return their findings as
 * strings, which a test gathers over its pages and reports together at the end.
 */
#include "application.h"
#include "appproperties.h"
#include "enterpassworddlg.h"
#include "imageitem.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pageselectimageimpl.h"
#include "pageupgradeimpl.h"
#include "testsupport.h"
#include "tscatalogue.h"
#include "wizardpage.h"
#include "wizardtestsupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeWidget>

#include <memory>

// Every page of the wizard in German and in French: the texts on the page, its buttons and any
// message it shows are looked up in the catalogue, and none of them may be the English text of
// a message that has a translation. Texts the catalogue does not know are caught by their
// English words. With NEROVIA_RENDER_DIR set, each page is also written there as a picture.
class tst_TranslatedPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void pagesShowNoEnglish_data();
    void pagesShowNoEnglish();
    void agreementInTheLanguage_data();
    void agreementInTheLanguage();
    void nothingIsCut_data();
    void nothingIsCut();
    void severalDevicesInTheLanguage_data();
    void severalDevicesInTheLanguage();

private:
    void install(const QString &language);
    /// The catalogue's English texts that have a translation, and its translations.
    static void readCatalogues(
        const QString &language, QSet<QString> *english, QSet<QString> *translated);
    /// The shown texts that are English (known ones, or by their words).
    QStringList englishTexts(CMyWizard &wizard, const QStringList &extra,
        const QSet<QString> &english, const QSet<QString> &translated) const;
    static QStringList severalDevicesFaults(const CWizardPage *page, const QStringList &results);
    static QStringList upgradedCountFaults(
        const CWizardPage *page, const QString &language, const QString &name);
    QStringList shownTexts(CMyWizard &wizard) const;
    QStringList passwordDialogFaults(QWidget *parent) const;

    // Owns the installed translators. QCoreApplication keeps plain pointers to them, so they must
    // live until cleanup() has removed them.
    std::vector<std::unique_ptr<QTranslator>> translators;
    // Made once in initTestCase() and held as a member, so that it outlives the single test
    // functions.
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
};

namespace {

// Used both as row names and as the ending of catalogue file names. English is left out because a
// search for English text makes sense only in a translation; the tests that measure the layout add
// their own "en" rows.
const char *const languages[] = {"de", "fr"};

// Words that only English text has; names, numbers and placeholders contain none of them.
const QSet<QString> &englishWords()
{
    // Lower case, because englishTexts() lowers a word before it looks here. Whole words are
    // compared, so "is" does not match inside "Liste". A text that is itself a translation in the
    // catalogue is not held against this list, so German text with "Software" in it passes when
    // the catalogue has it.
    static const QSet<QString> words = {QStringLiteral("the"), QStringLiteral("and"),
        QStringLiteral("your"), QStringLiteral("you"), QStringLiteral("please"),
        QStringLiteral("click"), QStringLiteral("device"), QStringLiteral("wizard"),
        QStringLiteral("file"), QStringLiteral("is"), QStringLiteral("are"), QStringLiteral("to"),
        QStringLiteral("of"), QStringLiteral("with"), QStringLiteral("for"),
        QStringLiteral("software"), QStringLiteral("next"), QStringLiteral("back"),
        QStringLiteral("cancel"), QStringLiteral("finish"), QStringLiteral("help"),
        QStringLiteral("yes"), QStringLiteral("no")};
    return words;
}

// Labels and catalogue texts both pass through here, so that they can be compared as equal
// strings: "<b>Next</b>" becomes "Next" on either side.
QString plain(const QString &text)
{
    if (Qt::mightBeRichText(text))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

} // namespace

// The pages in GUI test mode search for nothing, but the wizard still opens its servers: in a
// namespace of its own nothing reaches the machine's networks.
void tst_TranslatedPages::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    // Has to come before the first wizard: a socket stays in the network namespace in which it was
    // created, so one opened earlier would still reach the machine's networks.
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("lang")), qPrintable(lab->lastError()));
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
}

void tst_TranslatedPages::cleanup()
{
    // QTest calls this after each row, also after a failed one. The translators are uninstalled
    // while they still exist and destroyed afterwards; left in place, the German texts would still
    // be found in rows for another language.
    for (const auto &translator : translators)
        QCoreApplication::removeTranslator(translator.get());
    translators.clear();
    // Rows for English do not call install(), so the language has to be set back here.
    CApplication::instance()->setLanguage(QStringLiteral("en"));
    // The list holds hidden windows too, so closing a window is not enough: it must have been
    // destroyed. The tests keep their wizard as a local variable, which is gone by the time this
    // runs.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// The catalogues the installed program loads, from the build's resource folder.
void tst_TranslatedPages::install(const QString &language)
{
    // For "de" the names are nerovia-upgrade-wizard_de and comwidgets_de; load() tries the .qm
    // suffix itself. Callers do this before they create a wizard, because a text is looked up at
    // the moment it is translated.
    for (const char *catalogue : {"nerovia-upgrade-wizard_", "comwidgets_"}) {
        auto translator = std::make_unique<QTranslator>();
        QVERIFY2(
            translator->load(QLatin1String(catalogue) + language, QStringLiteral(NEROVIA_QM_DIR)),
            catalogue);
        QCoreApplication::installTranslator(translator.get());
        // Moving the pointer does not move the translator, so the address given to the application
        // stays valid.
        translators.push_back(std::move(translator));
    }
    CApplication::instance()->setLanguage(language);
}

// Gathers the texts of the current page and of the widgets around it, such as the wizard's
// buttons. Entries in a tree's rows are not collected, just its column titles, since rows hold
// data such as file names.
QStringList tst_TranslatedPages::shownTexts(CMyWizard &wizard) const
{
    QStringList texts;
    CWizardPage *page = wizard.currentPage();
    texts << page->title() << page->subTitle();
    for (QWidget *widget : wizard.findChildren<QWidget *>()) {
        // Asks whether the widget would be visible if the wizard were, so widgets on a hidden page
        // are skipped because their page is hidden.
        if (!widget->isVisibleTo(&wizard))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << plain(label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << box->title();
        // Stands apart from the chain above because a tree gives one text for each column and not
        // a single one.
        if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                texts << tree->headerItem()->text(column);
        }
    }
    texts.removeAll(QString());
    return texts;
}

void tst_TranslatedPages::pagesShowNoEnglish_data()
{
    QTest::addColumn<QString>("language");
    for (const char *language : languages)
        QTest::newRow(language) << QString::fromLatin1(language);
}

void tst_TranslatedPages::pagesShowNoEnglish()
{
    QFETCH(QString, language);
    install(language);

    // English texts of the catalogue that have a translation of their own.
    QSet<QString> english;
    QSet<QString> translated;
    readCatalogues(language, &english, &translated);
    // TsCatalogue::read() returns an empty list for a file it cannot read. With both sets empty,
    // no known English text could be recognised, and the comparison with the catalogue would mean
    // nothing.
    QVERIFY(!translated.isEmpty());

    const QString renderDir = qEnvironmentVariable("NEROVIA_RENDER_DIR");
    // Declared before the wizard and therefore destroyed after it, so message boxes are answered
    // during the wizard's whole life, including its construction.
    WizardTest::BoxAnswerer boxes(QMessageBox::Ok, 600000);
    CMyWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QStringList faults;
    for (int index = 0; index < wizard.pageCount(); ++index) {
        wizard.showPage(wizard.page(index));
        // Makes sure that the texts read below belong to this page and that the wizard has not
        // gone to another one.
        QCOMPARE(wizard.currentPage(), wizard.page(index));
        QCoreApplication::processEvents();
        const QString pageName
            = QString::fromLatin1(wizard.currentPage()->metaObject()->className());
        if (!renderDir.isEmpty()) {
            QDir().mkpath(renderDir);
            // Page 3 in German is saved as de-03.png; the leading zero keeps the pictures in page
            // order when they are sorted by name.
            wizard.grab().save(QStringLiteral("%1/%2-%3.png")
                                   .arg(renderDir, language)
                                   .arg(index, 2, 10, QLatin1Char('0')));
        }
        for (const QString &text : englishTexts(wizard, boxes.texts, english, translated))
            faults << pageName + QLatin1String(": ") + text;
        // Emptied after each page, so that a message is reported under the page on which it
        // appeared. One shown while the wizard was being built counts for the first page.
        boxes.texts.clear();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Adds the messages of both catalogues to the two sets. The type of a message is not looked at, so
// an unfinished one with an empty translation puts its source into english, and that source on a
// page then counts as a fault.
void tst_TranslatedPages::readCatalogues(
    const QString &language, QSet<QString> *english, QSet<QString> *translated)
{
    for (const char *catalogue : {"nerovia-upgrade-wizard_", "comwidgets_"}) {
        const auto messages = TsCatalogue::read(QStringLiteral(NEROVIA_TRANSLATIONS_DIR "/")
            + QLatin1String(catalogue) + language + QLatin1String(".ts"));
        for (const TsCatalogue::Message &m : messages) {
            translated->insert(plain(m.translation));
            // A text that is the same in both languages, such as a product name, is correct on a
            // page and must not be listed as English.
            if (m.translation != m.source)
                english->insert(plain(m.source));
        }
    }
}

// Tests a text in three steps: a known English source is a fault, a known translation is fine, and
// whatever is left is judged by its words. The last step catches texts with filled placeholders.
// The catalogue has "Upgraded to %1.", so a shown "Upgraded to 6.0.1.4.0." matches neither set,
// but its word "to" gives it away.
QStringList tst_TranslatedPages::englishTexts(CMyWizard &wizard, const QStringList &extra,
    const QSet<QString> &english, const QSet<QString> &translated) const
{
    // A letter with an accent ends a match: "Geräten" yields "Ger" and "ten". A word added to
    // englishWords() should therefore not be such a fragment of German or French words.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QStringList faults;
    for (const QString &text : shownTexts(wizard) + extra) {
        // An English source can also be the right translation of some message. Such a text is in
        // both sets and is accepted.
        if (english.contains(text) && !translated.contains(text)) {
            faults << QLatin1String("English text \"") + text + QLatin1Char('"');
            continue;
        }
        if (translated.contains(text))
            continue;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            if (englishWords().contains(it.next().captured(0).toLower())) {
                faults << QLatin1String("text not in the catalogue \"") + text + QLatin1Char('"');
                // One English word is enough; going on would report the same text several times.
                break;
            }
        }
    }
    return faults;
}

void tst_TranslatedPages::agreementInTheLanguage_data()
{
    // QTest adds columns and rows to the table of the test that is about to run, so calling the
    // other data function gives this test the same rows.
    pagesShowNoEnglish_data();
}

void tst_TranslatedPages::agreementInTheLanguage()
{
    QFETCH(QString, language);
    install(language);
    CMyWizard wizard;
    // The wizard is not shown: the agreement is expected in the page as soon as the wizard has
    // been built.
    auto *edit = wizard.page(CMyWizard::PageLicense)->findChild<QTextEdit *>();
    QVERIFY(edit);
    QFile file(QStringLiteral(NEROVIA_AGREEMENT_DIR "/vantrelLicense_") + language
        + QLatin1String(".txt"));
    // Text mode turns line ends into a single newline, which is also what toPlainText() uses.
    // Blank space at both ends is trimmed below, so a final newline in the file makes no
    // difference.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString expected = QString::fromUtf8(file.readAll());
    QCOMPARE(edit->toPlainText().trimmed(), expected.trimmed());
}

void tst_TranslatedPages::nothingIsCut_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("pointSize");
    // A size of 0 leaves the application's font as it is.
    QTest::newRow("en, the desktop's font") << QStringLiteral("en") << 0;
    QTest::newRow("fr, 16 pt") << QStringLiteral("fr") << 16;
    QTest::newRow("de, 16 pt") << QStringLiteral("de") << 16;
}

// In every language and with a large font the window grows to what its pages need: no label
// is cut, the image list shows every column and whole file names, the titles follow the font,
// and the window is never smaller than the pages' own minimum.
namespace {

// A label whose text does not fit it: wrapped, it needs more lines than it has; else it is
// narrower or lower than its text.
bool isCut(const QLabel *label)
{
    // A label with a picture is measured by the picture and not by text, so it is left out.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return false;
    // The height a wrapped text needs depends on the width the label got. If at 200 pixels the
    // text needs three lines of 16 pixels, heightForWidth() gives 48, and a label 32 pixels high
    // is cut.
    if (label->wordWrap())
        return label->heightForWidth(label->width()) > label->height();
    return label->minimumSizeHint().width() > label->width()
        || label->sizeHint().height() > label->height();
}

// The visible labels of root that are cut or stand out of window.
QStringList cutLabels(const QWidget *root, const QWidget *window, const QString &name)
{
    QStringList faults;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window))
            continue;
        // mapTo() needs window to be root itself or an ancestor of it. A label can be large enough
        // for its text and still stand outside the window, so the two checks are separate and one
        // label can give two faults.
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        if (!window->rect().contains(inWindow))
            faults << QStringLiteral("%1: %2 is outside the window").arg(name, label->objectName());
        if (isCut(label))
            faults << QStringLiteral("%1: %2 \"%3\" is cut (%4x%5)")
                          .arg(name, label->objectName(), label->text().left(50))
                          .arg(label->width())
                          .arg(label->height());
    }
    return faults;
}

// The image list: remarks in the language ("Downgrade" first, then "Already installed"), every
// column whole and in view.
QStringList imageListFaults(const QTreeWidget *list, const QString &language)
{
    QStringList faults;
    const char *const english[] = {"Downgrade", "Already installed"};
    for (int row = 0; row < list->topLevelItemCount() && row < 2; ++row) {
        const QString remark = list->topLevelItem(row)->text(CImageItem::RemarkColumn);
        // Needed besides the comparison with translate(): for a text without a translation
        // translate() returns the English source, and an English remark would then count as equal.
        const bool untranslated
            = language != QLatin1String("en") && remark == QLatin1String(english[row]);
        if (untranslated || remark != QCoreApplication::translate("CImageItem", english[row]))
            faults << QStringLiteral("image list: remark \"%1\"").arg(remark);
    }
    const QRect viewport = list->viewport()->rect();
    for (int column = 0; column < list->columnCount(); ++column) {
        const QRect cell = list->visualRect(list->model()->index(0, column));
        // QTreeView makes sizeHintForColumn() protected, while it is public in QAbstractItemView;
        // the cast to the base class is what allows the call.
        const int needed = static_cast<const QAbstractItemView *>(list)->sizeHintForColumn(column);
        // A column can be wide enough for its contents and still be partly scrolled out of view,
        // so its cell in the first row must also lie inside the viewport.
        if (list->header()->sectionSize(column) < needed || !viewport.contains(cell))
            faults << QStringLiteral("image list: column %1 is cut").arg(column);
    }
    return faults;
}

// Whether the window is as large as its layout needs at its width.
bool hasGrown(const QWidget &window)
{
    const QLayout *top = window.layout();
    const QSize needed = top->totalMinimumSize();
    // The minimum size alone does not suffice: wrapped labels get taller as the window gets
    // narrower, so the height is checked again for the width the window has now.
    return window.width() >= needed.width() && window.height() >= needed.height()
        && window.height() >= top->totalMinimumHeightForWidth(window.width());
}

} // namespace

QStringList tst_TranslatedPages::passwordDialogFaults(QWidget *parent) const
{
    // The password dialog after a refusal: the reason above the request.
    CEnterPasswordDlg dialog(parent, QString(), false);
    dialog.setTarget(QStringLiteral("NV0001"));
    // Both sentences are looked up in the context of CDevAuthHandler, not of this test, so the
    // dialog is measured with the translated text and its real length.
    dialog.setInfo(QCoreApplication::translate("CDevAuthHandler", "The password was not accepted.")
        + QLatin1Char('\n')
        + QCoreApplication::translate("CDevAuthHandler", "Please enter user name and password."));
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return {QStringLiteral("CEnterPasswordDlg: not shown")};
    // Lets the layouts take in the new text before anything is measured; otherwise labels could be
    // reported as cut that are about to get more room.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QStringList faults = cutLabels(&dialog, &dialog, QStringLiteral("CEnterPasswordDlg"));
    dialog.close();
    return faults;
}

void tst_TranslatedPages::nothingIsCut()
{
    QFETCH(QString, language);
    QFETCH(int, pointSize);
    if (language != QLatin1String("en"))
        install(language);
    const QFont before = QApplication::font();
    // Restores the font also when a failed check returns early; otherwise later tests in this
    // process would run with the large one. The guard is declared before the wizard, so the font
    // changes back after the wizard is gone.
    const auto restoreFont = qScopeGuard([&before] { QApplication::setFont(before); });
    if (pointSize > 0) {
        QFont large = before;
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
    // Read after the font was set, so with 16 pt a page title at 12 pt is a fault.
    const qreal base = QApplication::font().pointSizeF();

    QTemporaryDir folder;
    // Two images give the list the two rows whose remarks imageListFaults() reads. The version is
    // both in the file name and in the image itself.
    for (const QString &version : {QStringLiteral("5.2.0.8.1"), QStringLiteral("5.1.0.0.0")}) {
        QString error;
        const QString path
            = folder.filePath(QStringLiteral("nerovia-nvr4410b-%1-release.bin").arg(version));
        QVERIFY2(!WizardTest::writeImage(path, {QStringLiteral("--image-version"), version}, &error)
                      .isEmpty(),
            qPrintable(error));
    }
    CMyWizard wizard;
    CNeroviaDev device = WizardTest::operationalDevice();
    device.setProperty(QStringLiteral("_PROD_FRIENDLY_NAME"), QStringLiteral("Nerovia 4410"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QStringList faults;
    const QString renderDir = qEnvironmentVariable("NEROVIA_RENDER_DIR");
    if (!renderDir.isEmpty())
        QDir().mkpath(renderDir);
    for (int index = 0; index < wizard.pageCount(); ++index) {
        CWizardPage *page = wizard.page(index);
        // The Discover page starts a new search: the device is chosen again after it.
        wizard.selectDevice(device);
        wizard.showPage(page);
        if (index == CMyWizard::PageSelectImage) {
            // The cast is not checked at run time: PageSelectImage has to remain the index of a
            // CPageSelectImageImpl.
            QVERIFY(static_cast<CPageSelectImageImpl *>(page)->useDiskSelection(folder.path()));
            QVERIFY(wizard.openImageFile(
                folder.filePath(QStringLiteral("nerovia-nvr4410b-5.2.0.8.1-release.bin"))));
        }
        // The window grows once the layouts have seen the page's new content, as the event
        // loop lets them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The window reaches its size over several events. Measured too early, cutLabels() would
        // report labels that fit a moment later.
        QVERIFY2(NeroviaTest::waitFor([&wizard] { return hasGrown(wizard); }, 5000),
            qPrintable(QStringLiteral("page %1: the window does not grow").arg(index)));
        const QString name = QString::fromLatin1(page->metaObject()->className());
        faults += cutLabels(page, &wizard, name);
        const auto *title = page->findChild<QLabel *>(QStringLiteral("labelTitle"));
        if (title && title->font().pointSizeF() < base)
            faults << QStringLiteral("%1: title at %2 pt with a %3 pt font")
                          .arg(name)
                          .arg(title->font().pointSizeF())
                          .arg(base);
        if (const auto *list = page->findChild<QTreeWidget *>(QStringLiteral("listBuilds")))
            faults += imageListFaults(list, language);
        // The prefix keeps these pictures apart from those of pagesShowNoEnglish(): page 3 in
        // French at 16 pt becomes cut-fr-16-03.png.
        if (!renderDir.isEmpty())
            wizard.grab().save(QStringLiteral("%1/cut-%2-%3-%4.png")
                                   .arg(renderDir, language)
                                   .arg(pointSize)
                                   .arg(index, 2, 10, QLatin1Char('0')));
    }
    // Runs while the large font is still set, so the dialog is measured under the same conditions
    // as the pages.
    faults += passwordDialogFaults(&wizard);
    QVERIFY2(wizard.width() >= 500 && wizard.height() >= 330,
        qPrintable(QStringLiteral("%1x%2").arg(wizard.width()).arg(wizard.height())));
    // Set just around close() and removed at once, so that the next wizard does not start with it.
    // The faults are checked after this, since a failing check would return before the property is
    // removed.
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    wizard.close();
    CApplication::instance()->removeProperty(AppProperty::Finished);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The list of the devices on a page of a run of several: two rows on the upgrade page; on the
// last pages the results, whole, under the page's own column titles.
QStringList tst_TranslatedPages::severalDevicesFaults(
    const CWizardPage *page, const QStringList &results)
{
    QStringList faults;
    const QString name = QString::fromLatin1(page->metaObject()->className());
    // A page without this list is not checked for it. A hidden list is reported as 0 rows, however
    // many it holds.
    if (const auto *rows = page->findChild<QTreeWidget *>(QStringLiteral("listProgress"));
        rows && (!rows->isVisibleTo(page) || rows->topLevelItemCount() != 2))
        faults << name
                + QStringLiteral(": %1 rows shown")
                      .arg(rows->isVisibleTo(page) ? rows->topLevelItemCount() : 0);
    // Callers pass no results for a page that has no table of them, which leaves the row count as
    // its only check.
    if (results.isEmpty())
        return faults;
    const auto *table = page->findChild<QTextEdit *>(QStringLiteral("editResults"));
    if (!table || !table->isVisibleTo(page))
        return faults << name + QStringLiteral(": no list of the devices");
    const QString text = table->toPlainText();
    // tr() uses the class name as its context, so the name from the meta object finds the page's
    // own translation of the title.
    const QString title = QCoreApplication::translate(page->metaObject()->className(), "Result");
    for (const QString &expected : QStringList {title} + results) {
        if (!text.contains(expected))
            faults << name + QStringLiteral(": \"%1\" not in the results").arg(expected);
    }
    // Where the title is "Result" itself, as in English, the word is expected and this check does
    // not apply.
    if (title != QLatin1String("Result") && text.contains(QLatin1String("Result")))
        faults << name + QStringLiteral(": English column title");
    return faults;
}

// One device of two upgraded: the failed page counts it in the language's singular.
QStringList tst_TranslatedPages::upgradedCountFaults(
    const CWizardPage *page, const QString &language, const QString &name)
{
    // The label just has to begin with these words, so the English entry can stop before the verb.
    // A language added to the test needs an entry here: value() returns an empty string for an
    // unknown one, and startsWith() accepts that with whatever the label says.
    const QHash<QString, QString> counted {{QStringLiteral("en"), QStringLiteral("1 of 2 devices")},
        {QStringLiteral("de"), QStringLiteral("1 von 2 Geräten wurde aktualisiert.")},
        {QStringLiteral("fr"), QStringLiteral("1 appareil sur 2 a été mis à jour.")}};
    const auto *label = page->findChild<QLabel *>(QStringLiteral("labelError"));
    if (label && label->text().startsWith(counted.value(language)))
        return {};
    return {name + QLatin1String(": count ") + (label ? label->text() : QString())};
}

void tst_TranslatedPages::severalDevicesInTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("en, 16 pt") << QStringLiteral("en") << 16;
    QTest::newRow("fr, 16 pt") << QStringLiteral("fr") << 16;
    QTest::newRow("de, 16 pt") << QStringLiteral("de") << 16;
}

// The pages of a run of several devices: the overview's list, the upgrade page's rows and the
// results on the last pages, in the language and with a large font, nothing cut.
void tst_TranslatedPages::severalDevicesInTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, pointSize);
    QSet<QString> english;
    QSet<QString> translated;
    // In English the two sets stay empty, and the search for English texts further down is left
    // out for the same reason.
    if (language != QLatin1String("en")) {
        install(language);
        readCatalogues(language, &english, &translated);
    }
    const QFont before = QApplication::font();
    const auto restoreFont = qScopeGuard([&before] { QApplication::setFont(before); });
    QFont large = before;
    large.setPointSize(pointSize);
    QApplication::setFont(large);

    QTemporaryDir folder;
    QString error;
    const QString image = WizardTest::writeImage(folder.filePath(QStringLiteral("image.bin")),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}, &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    CMyWizard wizard;
    CNeroviaDev first = WizardTest::operationalDevice();
    CNeroviaDev second(QStringLiteral("Nerovia"), QStringLiteral("NV0002"), true);
    // The second device takes over these properties from the first, so that the two differ in name
    // and build but not in the kind of device the image has to fit.
    for (const QString &key : {QStringLiteral("_BUILDVARIANT"), QStringLiteral("_BOARD_NAME"),
             QStringLiteral("_TPVERSION")})
        second.setProperty(key, first.property(key));
    // The same version as the image above, which matches the refusal for an equal version that
    // this device gets as its result below.
    second.setProperty(QStringLiteral("_BUILD"), QStringLiteral("6.0.1.4.0"));
    wizard.chooseDevices({first, second});
    wizard.selectDevice(first);
    QVERIFY(wizard.openImageFile(image));
    // The context must be that of the upgrade page; the tr() of this class would look under
    // tst_TranslatedPages and find no translation.
    const auto tr
        = [](const char *text) { return QCoreApplication::translate("CPageUpgradeImpl", text); };
    // The results are filled in by hand, so the last pages can be shown without upgrading a
    // device.
    CMyWizard::DeviceResult done;
    done.name = QStringLiteral("Nerovia 4410");
    done.antId = first.antId();
    done.buildBefore = first.build(false);
    done.buildAfter = QStringLiteral("6.0.1.4.0");
    done.succeeded = true;
    done.result = tr("Upgraded to %1.").arg(done.buildAfter);
    // A copy, so name and builds are those of the first result; the id, the outcome and the text
    // are replaced.
    CMyWizard::DeviceResult left = done;
    left.antId = second.antId();
    left.succeeded = false;
    left.result = CPageUpgradeImpl::refusalText(CUpgradePreflight::RefusalSameVersion, second);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    QStringList faults;
    for (int index : {int(CMyWizard::PageOverview), int(CMyWizard::PageUpgrade),
             int(CMyWizard::PageFailed), int(CMyWizard::PageCompletion)}) {
        CWizardPage *page = wizard.page(index);
        // Set before the page is shown, so the results are there when it builds its content. The
        // completion page gets two successes; the others get one of two, which is the count that
        // upgradedCountFaults() expects on the failed page.
        wizard.setDeviceResults(index == CMyWizard::PageCompletion
                ? QList<CMyWizard::DeviceResult> {done, done}
                : QList<CMyWizard::DeviceResult> {done, left});
        wizard.showPage(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY2(NeroviaTest::waitFor([&wizard] { return hasGrown(wizard); }, 5000),
            qPrintable(QStringLiteral("page %1: the window does not grow").arg(index)));
        const QString name = QString::fromLatin1(page->metaObject()->className());
        const QString renderDir = qEnvironmentVariable("NEROVIA_RENDER_DIR");
        if (!renderDir.isEmpty() && QDir().mkpath(renderDir))
            wizard.grab().save(QStringLiteral("%1/several-%2-%3.png")
                                   .arg(renderDir, language)
                                   .arg(index, 2, 10, QLatin1Char('0')));
        faults += cutLabels(page, &wizard, name);
        if (index == CMyWizard::PageFailed)
            faults += upgradedCountFaults(page, language, name);
        // The failed page must list both outcomes and the completion page the success. The
        // overview and the upgrade page pass an empty list, so there just the rows are counted.
        faults += severalDevicesFaults(page,
            index == CMyWizard::PageFailed           ? QStringList {done.result, left.result}
                : index == CMyWizard::PageCompletion ? QStringList {done.result}
                                                     : QStringList());
        if (language != QLatin1String("en")) {
            for (const QString &text : englishTexts(wizard, {}, english, translated))
                faults << name + QLatin1String(": ") + text;
        }
    }
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    wizard.close();
    CApplication::instance()->removeProperty(AppProperty::Finished);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

NEROVIA_WIZARD_TEST_MAIN(tst_TranslatedPages)

#include "tst_translatedpages.moc"
