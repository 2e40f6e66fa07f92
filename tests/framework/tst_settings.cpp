/*
 * Checks how CSettings splits a slash-separated path into organisation, application and key, and
 * that entries written, read and removed live in the user's QSettings store. initTestCase() must
 * run first: it moves that store into a temporary folder, so the tests do not write to the
 * settings of whoever runs them. The store tests share this folder and one application name, so
 * they stay independent only by using different keys.
 */
#include "settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_Settings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void locate_data();
    void locate();
    void writeThenRead();
    void writtenValueLandsInTheUsersStore();
    void missingEntryIsEmpty();
    void removeEntry();

private:
    // A member, so that the folder outlives the single test functions and is deleted with the test
    // object.
    QTemporaryDir home;
};

void tst_Settings::initTestCase()
{
    QVERIFY(home.isValid());
    // setPath() does not affect QSettings objects that already exist, so this has to come before
    // the first CSettings is used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
}

void tst_Settings::locate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("key");
    QTest::newRow("settings path and value") << "/Nerovia/UpgradeWizard/LicenseOK"
                                             << "Nerovia"
                                             << "UpgradeWizard"
                                             << "LicenseOK";
    QTest::newRow("runs of slashes are one") << "/Nerovia/UpgradeWizard//LicenseOK"
                                             << "Nerovia"
                                             << "UpgradeWizard"
                                             << "LicenseOK";
    // Only the first two parts are split off; the rest stays one key with its slash.
    QTest::newRow("deeper key") << "/Nerovia/UpgradeWizard/passwords/CP0123"
                                << "Nerovia"
                                << "UpgradeWizard"
                                << "passwords/CP0123";
    // A single part is taken as the key, leaving organisation and application empty.
    QTest::newRow("only a value") << "LicenseOK"
                                  << ""
                                  << ""
                                  << "LicenseOK";
}

void tst_Settings::locate()
{
    QFETCH(QString, path);
    QFETCH(QString, organisation);
    QFETCH(QString, application);
    QFETCH(QString, key);
    const CSettings::Location location = CSettings::locate(path);
    QCOMPARE(location.organisation, organisation);
    QCOMPARE(location.application, application);
    QCOMPARE(location.key, key);
}

void tst_Settings::writeThenRead()
{
    CSettings settings;
    // The pieces join to "/Nerovia/UpgradeWizard//LicenseOK". Reading it back with a single slash
    // as well shows that both spellings reach the same entry.
    const QString key = QStringLiteral("/Nerovia/UpgradeWizard/") + QStringLiteral("/LicenseOK");
    QVERIFY(settings.writeEntry(key, QStringLiteral("1"), false));
    QCOMPARE(settings.readEntry(key), QStringLiteral("1"));
    QCOMPARE(settings.readEntry(QStringLiteral("/Nerovia/UpgradeWizard/LicenseOK")),
        QStringLiteral("1"));
}

void tst_Settings::writtenValueLandsInTheUsersStore()
{
    CSettings settings;
    QVERIFY(settings.writeEntry(
        QStringLiteral("/Nerovia/UpgradeWizard/Answer"), QStringLiteral("forty-two")));
    // The native format on Unix keeps one file per application: the organisation is the folder,
    // the application the file name with .conf.
    QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("Nerovia/UpgradeWizard.conf"))));
    const QSettings direct(QStringLiteral("Nerovia"), QStringLiteral("UpgradeWizard"));
    QCOMPARE(direct.value(QStringLiteral("Answer")).toString(), QStringLiteral("forty-two"));
}

void tst_Settings::missingEntryIsEmpty()
{
    CSettings settings;
    QCOMPARE(settings.readEntry(QStringLiteral("/Nerovia/UpgradeWizard/Nothing")), QString());
    // A path of slashes alone leaves no key to write to, so the write must report failure.
    QVERIFY(!settings.writeEntry(QStringLiteral("/"), QStringLiteral("x")));
}

void tst_Settings::removeEntry()
{
    CSettings settings;
    const QString key = QStringLiteral("/Nerovia/UpgradeWizard/passwords/dev1");
    QVERIFY(settings.writeEntry(key, QStringLiteral("value")));
    QVERIFY(settings.removeEntry(key));
    // QCOMPARE treats null and empty strings as equal, so this asks only that no text is left.
    QCOMPARE(settings.readEntry(key), QString());
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
