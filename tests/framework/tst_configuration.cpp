/*
 * Loads small XML files into CConfiguration and checks its states, path lookup, translations and
 * the search order of loadDefault(). Before each test and each data row init() puts a new empty
 * folder into dir, write() creates files there, and a fresh CConfiguration loads them. The path,
 * number and translation rows depend on the element order, letter case and nesting in
 * sampleDocument, so a change there means checking those rows again.
 */
#include "configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text starts right after the opening bracket because an XML declaration must be the very
// first thing in a document. Expert with 1 stands before the nested expert with 2, and the item
// named second before the other element of that name, so a lookup that does not take the first
// match gives a visibly different value.
const char sampleDocument[] = R"(<?xml version="1.0"?>
<Configuration>
  <Expert>1</Expert>
  <AutoRun>yes</AutoRun>
  <group>
    <expert>2</expert>
    <inner><deep>found</deep></inner>
    <item name="first">one</item>
    <item name="second">two</item>
    <other name="second">other-two</other>
  </group>
  <title>tr("Welcome")</title>
  <plain>tr("Goodbye")</plain>
  <localization>
    <set language="fr">
      <message><source>Welcome</source><translation>Bienvenue</translation></message>
      <message><source>Goodbye</source><translation type="unfinished">Au revoir</translation></message>
    </set>
    <set language="DE">
      <message><source>Welcome</source><translation>Willkommen</translation></message>
    </set>
    <nested><set language="it">
      <!-- a comment first: this section yields nothing -->
      <message><source>Welcome</source><translation>Benvenuto</translation></message>
    </set></nested>
  </localization>
</Configuration>
)";

} // namespace

// Qt Test runs the private slots as tests and feeds each from the slot of the same name plus
// _data, so the two names of a pair must change together.
class tst_Configuration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void states_data();
    void states();
    void missingFileAndKeysGiveDefaults();
    void paths_data();
    void paths();
    void intValues_data();
    void intValues();
    void translation_data();
    void translation();
    void compiledMessageFileWhenNoSection();
    void noTranslationsFound();
    void loadDefaultSearchOrder_data();
    void loadDefaultSearchOrder();

private:
    QString write(const QString &name, const QByteArray &contents);
    // Replaced by init(); destroying the old object removes its folder and contents, so a path
    // from an earlier row is no longer valid.
    std::unique_ptr<QTemporaryDir> dir;
};

// Takes a name relative to dir, creates the folders in between, such as bin for bin/app.xml, and
// returns the full path, or an empty string when the file cannot be opened.
QString tst_Configuration::write(const QString &name, const QByteArray &contents)
{
    const QString path = dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The file is closed when it goes out of scope on return, so the caller can load the path at
    // once.
    file.write(contents);
    return path;
}

void tst_Configuration::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void tst_Configuration::states_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("result");
    // States are compared as plain numbers, so these rows also fix the numeric values of the enum;
    // reordering its members breaks them.
    QTest::addColumn<int>("state");
    // Compared for XML errors only, and a negative number skips even that comparison.
    QTest::addColumn<int>("errorLine");
    QTest::newRow("loaded") << QByteArray("<configuration><a>1</a></configuration>") << true << 2
                            << 0;
    QTest::newRow("root spelled Configuration") << QByteArray("<Configuration/>") << true << 2 << 0;
    QTest::newRow("other root") << QByteArray("<settings><a>1</a></settings>") << false << 5 << 0;
    QTest::newRow("xml error on line 3")
        << QByteArray("<configuration>\n<a>1</a>\n<b></c>\n</configuration>") << false << 4 << 3;
    QTest::newRow("empty file") << QByteArray() << false << 4 << -1;
}

void tst_Configuration::states()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, result);
    QFETCH(int, state);
    QFETCH(int, errorLine);
    CConfiguration config;
    QCOMPARE(config.state(), CConfiguration::NotLoaded);
    QCOMPARE(config.errorText(), QStringLiteral("?"));
    QCOMPARE(config.load(write(QStringLiteral("c.config"), contents), QString()), result);
    QCOMPARE(int(config.state()), state);
    if (state == CConfiguration::XmlError) {
        QVERIFY(config.errorText() != QLatin1String("?"));
        if (errorLine >= 0)
            QCOMPARE(config.errorLine(), errorLine);
    } else {
        // A wrong root element ends up here too: load() returns false, but the text was
        // well-formed, so there is no parser message or line.
        QCOMPARE(config.errorText(), QStringLiteral("?"));
        QCOMPARE(config.errorLine(), 0);
    }
}

void tst_Configuration::missingFileAndKeysGiveDefaults()
{
    CConfiguration config;
    // An absent file counts as success, so only state() tells that nothing was read, and lookups
    // fall back on the caller's default.
    QVERIFY(config.load(dir->filePath(QStringLiteral("absent.config")), QString()));
    QCOMPARE(config.state(), CConfiguration::NoFile);
    QCOMPARE(config.stringValue(QStringLiteral("Expert"), QStringLiteral("dflt")),
        QStringLiteral("dflt"));
    QCOMPARE(config.intValue(QStringLiteral("Expert"), 42), 42);

    // A folder of that name exists but cannot be read as a file, whoever runs the test.
    const QString unreadable = dir->filePath(QStringLiteral("folder.config"));
    QVERIFY(QDir().mkpath(unreadable));
    QVERIFY(!config.load(unreadable, QString()));
    QCOMPARE(config.state(), CConfiguration::CannotOpen);
    QCOMPARE(config.errorText(), QStringLiteral("?"));
    QCOMPARE(config.errorLine(), 0);
}

void tst_Configuration::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::newRow("name found case-insensitively") << "expert"
                                                   << "1";
    QTest::newRow("first in document order wins") << "EXPERT"
                                                  << "1";
    QTest::newRow("nested key found") << "deep"
                                      << "found";
    QTest::newRow("./ prefix") << "./deep"
                               << "found";
    QTest::newRow("walk down") << "group/inner/deep"
                               << "found";
    QTest::newRow("walk down fails") << "group/missing/deep"
                                     << "<none>";
    // A single step such as deep is searched for at any depth, but a path of several steps starts
    // at the root's children, and inner is a child of group.
    QTest::newRow("walk picks direct children only") << "inner/deep"
                                                     << "<none>";
    QTest::newRow("attribute test") << "item[@name='second']"
                                    << "two";
    // Both an item and an other element carry this name; the earlier one wins, giving two and not
    // other-two.
    QTest::newRow("attribute test on any name") << "@name='second'"
                                                << "two";
    QTest::newRow("attribute value compares after lower-casing") << "item[@name='First']"
                                                                 << "one";
    QTest::newRow("no such attribute value") << "item[@name='third']"
                                             << "<none>";
    QTest::newRow("// searches the document") << "//expert"
                                              << "1";
    // The document's only child element is the root itself, so expert is not found at that level;
    // the next row names the root first and reaches it.
    QTest::newRow("/ searches only the document's children") << "/expert"
                                                             << "<none>";
    QTest::newRow("/ then walk down from the root") << "/configuration/expert"
                                                    << "1";
    QTest::newRow("empty steps dropped") << "group//inner///deep"
                                         << "found";
    QTest::newRow("malformed attribute test") << "item[@name=second]"
                                              << "<none>";
}

void tst_Configuration::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    CConfiguration config;
    QVERIFY(config.load(write(QStringLiteral("c.config"), sampleDocument), QString()));
    QCOMPARE(config.stringValue(path, QStringLiteral("<none>")), value);
}

void tst_Configuration::intValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << "Expert" << 1;
    // The key exists with the text yes, so the default of 17 is not used: it stands in for a
    // missing key, not for a failed conversion.
    QTest::newRow("text that is no number gives 0") << "AutoRun" << 0;
    QTest::newRow("missing key gives the default") << "NoBackup" << 17;
}

void tst_Configuration::intValues()
{
    QFETCH(QString, path);
    QFETCH(int, value);
    CConfiguration config;
    QVERIFY(config.load(write(QStringLiteral("c.config"), sampleDocument), QString()));
    QCOMPARE(config.intValue(path, 17), value);
}

void tst_Configuration::translation_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // In these rows 0 goes with no language, 1 with a section found for the language and 2 with
    // none found.
    QTest::addColumn<int>("localizationState");
    QTest::newRow("French section") << "fr"
                                    << "title"
                                    << "Bienvenue" << 1;
    // The section offers Au revoir, but marked unfinished, so the source text is returned; the
    // state is still 1 because the section was found.
    QTest::newRow("unfinished translation") << "fr"
                                            << "plain"
                                            << "Goodbye" << 1;
    QTest::newRow("no language") << ""
                                 << "title"
                                 << "Welcome" << 0;
    QTest::newRow("upper-case language attribute never selected") << "de"
                                                                  << "title"
                                                                  << "Welcome" << 2;
    // The section counts as found, although it sits one level deeper inside nested, yet the title
    // stays untranslated.
    QTest::newRow("section starting with a comment") << "it"
                                                     << "title"
                                                     << "Welcome" << 1;
    QTest::newRow("plain text unchanged") << "fr"
                                          << "deep"
                                          << "found" << 1;
}

void tst_Configuration::translation()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, localizationState);
    CConfiguration config;
    QVERIFY(config.load(write(QStringLiteral("c.config"), sampleDocument), QString()));
    // This folder holds no compiled messages, so a translation can come only from the sections in
    // the document.
    config.setResourceDir(dir->path());
    config.setLanguage(language);
    QCOMPARE(config.stringValue(key), value);
    QCOMPARE(int(config.localizationState()), localizationState);
}

void tst_Configuration::compiledMessageFileWhenNoSection()
{
    // The compiled file is named after the configuration file, extension included.
    const QString path = write(QStringLiteral("sample.config"),
        "<configuration><title>tr(\"Welcome\")</title>"
        "<other>tr(\"Untranslated\")</other></configuration>");
    CConfiguration config;
    QVERIFY(config.load(path, QString()));
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    config.setResourceDir(QStringLiteral(COMPILED_MESSAGES_DIR));
    config.setLanguage(QStringLiteral("fr"));
    QCOMPARE(config.localizationState(), CConfiguration::TranslationsAvailable);
    // The ending in brackets sets this text apart from the plain Bienvenue in sampleDocument,
    // which shows that it came from the compiled file.
    QCOMPARE(config.stringValue(QStringLiteral("title")), QString::fromUtf8("Bienvenue (compilé)"));
    QCOMPARE(config.stringValue(QStringLiteral("other")), QStringLiteral("Untranslated"));
    QCOMPARE(config.translate(QStringLiteral("no tr() form")), QStringLiteral("no tr() form"));
}

void tst_Configuration::noTranslationsFound()
{
    const QString path = write(QStringLiteral("sample.config"),
        "<configuration><title>tr(\"Welcome\")</title></configuration>");
    CConfiguration config;
    QVERIFY(config.load(path, QString()));
    config.setResourceDir(dir->path());
    // Neither the document nor the folder offers this language, so the value is the source text
    // with its tr() form removed.
    config.setLanguage(QStringLiteral("sv"));
    QCOMPARE(config.localizationState(), CConfiguration::NoTranslations);
    QCOMPARE(config.stringValue(QStringLiteral("title")), QStringLiteral("Welcome"));
}

void tst_Configuration::loadDefaultSearchOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("resource folder first")
        << QStringList {"res/app.config", "bin/app.config", "bin/app.xml"} << "res/app.config";
    QTest::newRow("then .config beside the program")
        << QStringList {"bin/app.config", "bin/app.xml"} << "bin/app.config";
    QTest::newRow("then .xml beside the program") << QStringList {"bin/app.xml"} << "bin/app.xml";
    QTest::newRow("none: the .xml is looked for") << QStringList {} << "bin/app.xml";
}

void tst_Configuration::loadDefaultSearchOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, chosen);
    // Each file carries its own relative name, so the last check shows which file was really read
    // and not just which name was reported.
    for (const QString &name : present)
        write(name, "<configuration><from>" + name.toLatin1() + "</from></configuration>");
    // The row without files has not created bin yet. The program app.exe is never created; only
    // its path matters.
    QDir().mkpath(dir->filePath(QStringLiteral("bin")));
    CConfiguration config;
    QVERIFY(config.loadDefault(dir->filePath(QStringLiteral("bin/app.exe")),
        dir->filePath(QStringLiteral("res")), QString()));
    QCOMPARE(config.fileName(), dir->filePath(chosen));
    // With no candidate present loadDefault() still returns true and reports the last name it
    // looked for, bin/app.xml.
    QCOMPARE(config.state(), present.isEmpty() ? CConfiguration::NoFile : CConfiguration::Loaded);
    if (!present.isEmpty())
        QCOMPARE(config.stringValue(QStringLiteral("from")), chosen);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Configuration)
#include "tst_configuration.moc"
