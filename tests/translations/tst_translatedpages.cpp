/*
 * Walks the wizard through its pages in each language and compares the visible texts with the
 * translation sources. install() loads the compiled catalogues before a wizard is built, since its
 * texts are translated while it is constructed; shownTexts() then collects what a page shows.
 * cleanup() takes the translators out again after every row, so each row starts from English. A
 * second test compares the licence page with the agreement file of the language.
 */
#include "application.h"
#include "appproperties.h"
#include "mywizard.h"
#include "netnslab.h"
#include "testsupport.h"
#include "tscatalogue.h"
#include "wizardpage.h"
#include "wizardtestsupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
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

private:
    void install(const QString &language);
    QStringList shownTexts(CMyWizard &wizard) const;

    // The application uses installed translators by pointer and does not own them, so they have to
    // live here until cleanup() removes them.
    std::vector<std::unique_ptr<QTranslator>> translators;
    // Made once in initTestCase() and kept for all rows.
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
};

namespace {

// Each language needs both catalogues, as .ts and as compiled file, and an agreement text.
const char *const languages[] = {"de", "fr"};

// Words that only English text has; names, numbers and placeholders contain none of them.
const QSet<QString> &englishWords()
{
    // Entries are in lower case, as the lookup lowers each word first. Whole words are compared,
    // so "to" is not found in "Auto".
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

QString plain(const QString &text)
{
    // Used on the catalogue's texts and on label texts alike, so that markup makes no difference:
    // "<b>Name</b>" and "Name" compare equal.
    if (Qt::mightBeRichText(text))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

} // namespace

// The pages in GUI test mode search for nothing, but the wizard still opens its servers: in a
// namespace of its own nothing reaches the machine's networks.
void tst_TranslatedPages::initTestCase()
{
    // Entering a new network namespace takes root rights, so this comes before the lab is made.
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("lang")), qPrintable(lab->lastError()));
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
}

// Runs after each row, also after a failed one. Translators are removed from the application
// before clear() destroys them.
void tst_TranslatedPages::cleanup()
{
    for (const auto &translator : translators)
        QCoreApplication::removeTranslator(translator.get());
    translators.clear();
    CApplication::instance()->setLanguage(QStringLiteral("en"));
    // The wizards are local to the test functions and gone by now, so a window still found here
    // was left by something else.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// The catalogues the installed program loads, from the build's resource folder.
void tst_TranslatedPages::install(const QString &language)
{
    for (const char *catalogue : {"nerovia-upgrade-wizard_", "comwidgets_"}) {
        auto translator = std::make_unique<QTranslator>();
        QVERIFY2(
            translator->load(QLatin1String(catalogue) + language, QStringLiteral(NEROVIA_QM_DIR)),
            catalogue);
        QCoreApplication::installTranslator(translator.get());
        // Moving the unique_ptr does not move the translator itself, so the pointer just installed
        // stays valid.
        translators.push_back(std::move(translator));
    }
    CApplication::instance()->setLanguage(language);
}

QStringList tst_TranslatedPages::shownTexts(CMyWizard &wizard) const
{
    QStringList texts;
    CWizardPage *page = wizard.currentPage();
    texts << page->title() << page->subTitle();
    for (QWidget *widget : wizard.findChildren<QWidget *>()) {
        // Leaves out the widgets of the pages that are not current, as these are hidden within the
        // wizard.
        if (!widget->isVisibleTo(&wizard))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << plain(label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << box->title();
        // Only the column headers are collected; the rows are not checked.
        if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                texts << tree->headerItem()->text(column);
        }
    }
    // Drops empty texts, such as the subtitle of a page that has none.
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
    // Holds every translation, also those equal to their source, so a text such as "OK" that stays
    // the same is accepted.
    QSet<QString> translated;
    for (const char *catalogue : {"nerovia-upgrade-wizard_", "comwidgets_"}) {
        const auto messages = TsCatalogue::read(QStringLiteral(NEROVIA_TRANSLATIONS_DIR "/")
            + QLatin1String(catalogue) + language + QLatin1String(".ts"));
        // read() returns an empty list on failure; without this check an unreadable catalogue
        // would leave nothing to compare with.
        QVERIFY(!messages.isEmpty());
        for (const TsCatalogue::Message &m : messages) {
            translated.insert(plain(m.translation));
            if (m.translation != m.source)
                english.insert(plain(m.source));
        }
    }

    const QString renderDir = qEnvironmentVariable("NEROVIA_RENDER_DIR");
    WizardTest::BoxAnswerer boxes(QMessageBox::Ok, 600000);
    CMyWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QStringList faults;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (int index = 0; index < wizard.pageCount(); ++index) {
        wizard.showPage(wizard.page(index));
        // Makes sure the wizard really went to this page; otherwise another page would be checked
        // under its number.
        QCOMPARE(wizard.currentPage(), wizard.page(index));
        // Lets pending events run, so that what the page does on being shown is done before its
        // texts are read.
        QCoreApplication::processEvents();
        const QString pageName
            = QString::fromLatin1(wizard.currentPage()->metaObject()->className());
        if (!renderDir.isEmpty()) {
            QDir().mkpath(renderDir);
            // The number is padded to two digits so that files sort in page order: page 3 in
            // German is de-03.png.
            wizard.grab().save(QStringLiteral("%1/%2-%3.png")
                                   .arg(renderDir, language)
                                   .arg(index, 2, 10, QLatin1Char('0')));
        }
        for (const QString &text : shownTexts(wizard) + boxes.texts) {
            // A source text can also be the translation of another message; such a text is no
            // fault.
            if (english.contains(text) && !translated.contains(text)) {
                faults << pageName + QLatin1String(": English text \"") + text + QLatin1Char('"');
                continue;
            }
            if (translated.contains(text))
                continue;
            // Neither an English source nor a known translation: one English word is enough to
            // report the text, and the loop stops there so it is reported once.
            for (auto it = word.globalMatch(text); it.hasNext();) {
                if (englishWords().contains(it.next().captured(0).toLower())) {
                    faults << pageName + QLatin1String(": text not in the catalogue \"") + text
                            + QLatin1Char('"');
                    break;
                }
            }
        }
        // Cleared after each page, so a message is charged to the page that raised it.
        boxes.texts.clear();
    }
    // Faults are gathered over all pages first, so one run shows them all.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_TranslatedPages::agreementInTheLanguage_data()
{
    pagesShowNoEnglish_data();
}

void tst_TranslatedPages::agreementInTheLanguage()
{
    QFETCH(QString, language);
    install(language);
    CMyWizard wizard;
    // The wizard is not shown here, so the text has to be in place once the wizard is constructed.
    auto *edit = wizard.page(CMyWizard::PageLicense)->findChild<QTextEdit *>();
    QVERIFY(edit);
    QFile file(QStringLiteral(NEROVIA_AGREEMENT_DIR "/vantrelLicense_") + language
        + QLatin1String(".txt"));
    // Text mode turns CR LF into a single line feed, the line end toPlainText() uses; trimming
    // evens out line ends at the end of the file.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString expected = QString::fromUtf8(file.readAll());
    QCOMPARE(edit->toPlainText().trimmed(), expected.trimmed());
}

NEROVIA_WIZARD_TEST_MAIN(tst_TranslatedPages)

#include "tst_translatedpages.moc"
