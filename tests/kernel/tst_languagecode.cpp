#include "languagecode.h"

#include <QTest>

class tst_LanguageCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromLanguageId_data();
    void fromLanguageId();
    void fromLocaleName_data();
    void fromLocaleName();
    void userLanguageFollowsTheEnvironment_data();
    void userLanguageFollowsTheEnvironment();
};

void tst_LanguageCode::fromLanguageId_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("code");
    // In a Windows language id the low ten bits name the language and the bits above them the
    // region: 0x407 is language 0x07 with region 1, 0x804 is language 0x04 with region 2.
    QTest::newRow("German 0x407") << quint32(0x407) << "de";
    QTest::newRow("English 0x409") << quint32(0x409) << "en";
    QTest::newRow("French 0x40c") << quint32(0x40c) << "fr";
    QTest::newRow("Chinese 0x804") << quint32(0x804) << "zh";
    QTest::newRow("Swedish 0x41d") << quint32(0x41d) << "sv";
    QTest::newRow("Portuguese 0x416") << quint32(0x416) << "pt";
    // A valid id of a language that is not supported gives the same answer as zero.
    QTest::newRow("Japanese 0x411") << quint32(0x411) << "??";
    QTest::newRow("zero") << quint32(0) << "??";
}

void tst_LanguageCode::fromLanguageId()
{
    QFETCH(quint32, id);
    QFETCH(QString, code);
    QCOMPARE(CLanguageCode::codeFromLanguageId(id), code);
}

void tst_LanguageCode::fromLocaleName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("de_DE.UTF-8") << "de_DE.UTF-8"
                                 << "de";
    QTest::newRow("en_US") << "en_US"
                           << "en";
    QTest::newRow("fr_BE@euro") << "fr_BE@euro"
                                << "fr";
    // The code is not always the first two letters: "nb" has to become "no".
    QTest::newRow("nb_NO is Norwegian") << "nb_NO.UTF-8"
                                        << "no";
    QTest::newRow("pl") << "pl"
                        << "pl";
    QTest::newRow("ja_JP") << "ja_JP.UTF-8"
                           << "??";
    QTest::newRow("C") << "C"
                       << "??";
    // Must not be cut down to its first two letters and taken for a language.
    QTest::newRow("Unknown") << "Unknown"
                             << "??";
}

void tst_LanguageCode::fromLocaleName()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(CLanguageCode::codeFromLocaleName(name), code);
}

void tst_LanguageCode::userLanguageFollowsTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("code");
    QTest::newRow("LANG only") << QByteArray() << QByteArray() << QByteArray("it_IT.UTF-8") << "it";
    // The rows follow the POSIX order: LC_ALL wins over LC_MESSAGES, which wins over LANG.
    QTest::newRow("LC_MESSAGES before LANG")
        << QByteArray() << QByteArray("nl_NL") << QByteArray("it_IT") << "nl";
    QTest::newRow("LC_ALL before all")
        << QByteArray("es_ES") << QByteArray("nl_NL") << QByteArray("it_IT") << "es";
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "??";
}

void tst_LanguageCode::userLanguageFollowsTheEnvironment()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(QString, code);
    // An empty value removes the variable, so the empty columns stand for variables that are not
    // set.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
    QCOMPARE(CLanguageCode::userLanguageCode(), code);
}

QTEST_APPLESS_MAIN(tst_LanguageCode)
#include "tst_languagecode.moc"
