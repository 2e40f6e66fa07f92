/*
 * Checks the language selection dialog: its fixed layout, which entry it preselects for a given
 * environment, how it turns codes into display names, and which code it reports after OK or
 * Cancel. The preselection test changes the process environment before it builds a dialog, and
 * cleanup() puts LANG back after each test or data row. The name table is tested through a static
 * function, without a dialog. The remaining tests drive the combo box and buttons, which they find
 * by object name, and read the outcome from result() and selectedLanguage().
 */
#include "languageselectiondlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class tst_LanguageSelectionDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void layoutAndTexts();
    void preselection_data();
    void preselection();
    void languageNames_data();
    void languageNames();
    void okSelectsTheCurrentCode();
    void sameNameTwiceSelectsTheLaterCode();
    void cancelRejects();

private:
    // Read when the test object is constructed, before a test can change it. An unset LANG is read
    // as an empty value.
    QByteArray savedLang = qgetenv("LANG");
};

void tst_LanguageSelectionDlg::cleanup()
{
    // Restored before the check below, because a failing QVERIFY returns from the function at
    // once.
    qputenv("LANG", savedLang);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_LanguageSelectionDlg::layoutAndTexts()
{
    CLanguageSelectionDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CLanguageSelectionDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Language"));
    QCOMPARE(dialog.size(), QSize(321, 142));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));

    const auto *icon = dialog.findChild<QLabel *>(QStringLiteral("iconPixmap"));
    QVERIFY(icon);
    QCOMPARE(icon->geometry(), QRect(16, 16, 32, 32));
    // The picture is stretched to the label's 32 by 32 pixels, whatever its own size.
    QVERIFY(icon->hasScaledContents());
    QVERIFY2(!icon->pixmap().isNull(), "the built-in picture is missing");

    const auto *message = dialog.findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(message);
    QCOMPARE(message->geometry(), QRect(70, 10, 240, 40));
    QVERIFY(message->wordWrap());
    QCOMPARE(message->text(),
        QStringLiteral("Select the language for this application from the list below."));

    const auto *list = dialog.findChild<QComboBox *>(QStringLiteral("langList"));
    QVERIFY(list);
    // The message, the list and the Cancel button share a right edge: 70 + 240 and 230 + 80 both
    // give 310, in a dialog 321 wide.
    QCOMPARE(list->geometry(), QRect(70, 70, 240, 20));

    const auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOK"));
    const auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    // Both pointers are checked before the texts and positions are read through them.
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QCOMPARE(ok->geometry(), QRect(140, 110, 80, 25));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    QCOMPARE(cancel->geometry(), QRect(230, 110, 80, 25));
}

// The rows pin the order of choice: the user's own language if offered, then English, then the
// first code. With "de_DE.UTF-8" and fr, de the second entry wins, so the locale counts for more
// than the position. With "ja_JP.UTF-8" and fr, nl neither Japanese nor English is offered, and
// Français is taken as the first. An empty locale with fr, en falls to English.
void tst_LanguageSelectionDlg::preselection_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("current");

    const QStringList frDe = {QStringLiteral("fr"), QStringLiteral("de")};
    const QStringList frEn = {QStringLiteral("fr"), QStringLiteral("en")};
    const QStringList frNl = {QStringLiteral("fr"), QStringLiteral("nl")};
    QTest::newRow("German user") << "de_DE.UTF-8" << frDe << "Deutsch";
    QTest::newRow("Japanese user, English offered") << "ja_JP.UTF-8" << frEn << "English";
    QTest::newRow("Japanese user, no English")
        << "ja_JP.UTF-8" << frNl << QString::fromUtf8("Français");
    QTest::newRow("French user before English") << "fr_FR" << frEn << QString::fromUtf8("Français");
    QTest::newRow("no locale at all") << "" << frEn << "English";
}

void tst_LanguageSelectionDlg::preselection()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, codes);
    QFETCH(QString, current);
    // LC_ALL and LC_MESSAGES take precedence over LANG by POSIX rules, so a value from the
    // tester's shell would hide the row's locale.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    // Set before the dialog is built and filled, so it is in place whichever of those steps reads
    // it.
    qputenv("LANG", locale.toLocal8Bit());

    CLanguageSelectionDlg dialog;
    dialog.setLanguages(codes);
    const auto *list = dialog.findChild<QComboBox *>(QStringLiteral("langList"));
    QCOMPARE(list->count(), codes.size());
    QCOMPARE(list->currentText(), current);
}

// The rows describe a lookup in three steps. An exact, case-sensitive match gives the native name,
// then the lower-cased code gives an English name, and otherwise the code comes back unchanged. So
// "de" gives Deutsch, while "DE" misses the native names and becomes German through "de".
void tst_LanguageSelectionDlg::languageNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("de") << "de"
                        << "Deutsch";
    QTest::newRow("es") << "es" << QString::fromUtf8("Español");
    QTest::newRow("pt") << "pt" << QString::fromUtf8("Português");
    QTest::newRow("zh") << "zh" << QString::fromUtf8("简体中文 ( Simplified Chinese )");
    QTest::newRow("pl in English") << "pl"
                                   << "Polish";
    QTest::newRow("da in English") << "da"
                                   << "Danish";
    QTest::newRow("upper-case code looked up lower-cased") << "PL"
                                                           << "Polish";
    QTest::newRow("native table is exact") << "DE"
                                           << "German";
    QTest::newRow("unknown code unchanged") << "xx"
                                            << "xx";
}

void tst_LanguageSelectionDlg::languageNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(CLanguageSelectionDlg::languageName(code), name);
}

void tst_LanguageSelectionDlg::okSelectsTheCurrentCode()
{
    CLanguageSelectionDlg dialog;
    dialog.setLanguages({QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("sv")});
    // Nothing is reported before OK, even though the list has already been filled.
    QCOMPARE(dialog.selectedLanguage(), QString());
    // Index 2 is the third code passed in, so this also checks that the entries keep the order of
    // the list.
    dialog.findChild<QComboBox *>(QStringLiteral("langList"))->setCurrentIndex(2);
    // click() triggers the button without the dialog having been shown, which a simulated mouse
    // press would not suit as well.
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedLanguage(), QStringLiteral("sv"));
}

void tst_LanguageSelectionDlg::sameNameTwiceSelectsTheLaterCode()
{
    // "xx" is shown as itself, so two such codes cannot be told apart by their name.
    CLanguageSelectionDlg dialog;
    // The code "de" is displayed as Deutsch, and "Deutsch" is no known code and is displayed
    // unchanged, so both entries read the same.
    dialog.setLanguages({QStringLiteral("de"), QStringLiteral("Deutsch")});
    // The first entry is picked, yet the expected result is the second code: the choice is
    // resolved by its displayed name, and the later of two equal names wins.
    dialog.findChild<QComboBox *>(QStringLiteral("langList"))->setCurrentIndex(0);
    dialog.btnOK_clicked();
    QCOMPARE(dialog.selectedLanguage(), QStringLiteral("Deutsch"));
}

void tst_LanguageSelectionDlg::cancelRejects()
{
    CLanguageSelectionDlg dialog;
    dialog.setLanguages({QStringLiteral("fr"), QStringLiteral("de")});
    dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The code stays empty after Cancel, so a caller can tell it from a confirmed choice.
    QCOMPARE(dialog.selectedLanguage(), QString());
}

QTEST_MAIN(tst_LanguageSelectionDlg)
#include "tst_languageselectiondlg.moc"
