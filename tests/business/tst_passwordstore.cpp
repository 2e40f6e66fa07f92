/*
 * Stores and looks up passwords through the static functions of CPasswordStore and compares the
 * outcome with the settings, where older entries lie as clear "user:password" text. initTestCase()
 * reads the mode from the environment, and the tests then skip themselves or change their
 * expectation by it. The order of the tests matters: the warning about a missing secret store
 * comes once per process, so one early test must see it and a later one must not. All tests share
 * one run number, which becomes part of their keys.
 */
#include "passwordstore.h"
#include "settings.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Runs twice: under run-with-keyring.sh against a real GNOME Keyring
// (NEROVIA_TEST_SECRETS=keyring), and without any session bus (NEROVIA_TEST_SECRETS=none).
class tst_PasswordStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keyFor();
    // Must stay ahead of every test that calls lookup() or store(), since Qt Test runs the slots
    // in the order of declaration and the first use takes the warning. keyFor() may come before it
    // because it only builds a string.
    void firstUseReportsMissingStore();
    void unknownKey();
    void storeAndLookup_data();
    void storeAndLookup();
    void neverInPlainText();
    void plainEntryIsRead_data();
    void plainEntryIsRead();
    void plainEntryMovesOnStore();
    void withoutSecretStore();

private:
    bool keyring() const { return m_mode == "keyring"; }
    // With a run number of 1700000000000, key("first") gives
    // "/NeroviaTest/PasswordStore/passwords/first1700000000000". The number keeps entries left by
    // an earlier run from being found in this one.
    QString key(const char *id) const
    {
        return CPasswordStore::keyFor(QStringLiteral("/NeroviaTest/PasswordStore"),
            QString::fromLatin1(id) + QString::number(m_run));
    }

    QByteArray m_mode;
    // Used only in the run without a keyring; the directory is deleted together with the test
    // object.
    QTemporaryDir m_config;
    qint64 m_run = 0;
};

void tst_PasswordStore::initTestCase()
{
    m_mode = qgetenv("NEROVIA_TEST_SECRETS");
    // A missing or misspelt variable stops here, and Qt Test then runs none of the tests, so they
    // cannot pass in the wrong mode.
    QVERIFY2(m_mode == "keyring" || m_mode == "none", "run through CTest");
    if (!keyring()) {
        // Settings of this run stay in a directory of its own.
        QVERIFY(m_config.isValid());
        // Has to happen before the first test makes a CSettings, or entries could end up in the
        // user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    m_run = QDateTime::currentMSecsSinceEpoch();
}

void tst_PasswordStore::keyFor()
{
    QCOMPARE(CPasswordStore::keyFor(
                 QStringLiteral("/Nerovia/UpgradeWizard"), QStringLiteral("CP0611JT1AB")),
        QStringLiteral("/Nerovia/UpgradeWizard/passwords/CP0611JT1AB"));
}

void tst_PasswordStore::firstUseReportsMissingStore()
{
    // failOnWarning() fails the test if the message appears, while ignoreMessage() fails it if the
    // message does not. So the warning is forbidden with a keyring and required without one.
    const QRegularExpression message(QStringLiteral("No usable secret store .*not remembered"));
    if (keyring())
        QTest::failOnWarning(message);
    else
        QTest::ignoreMessage(QtWarningMsg, message);
    CPasswordStore::Entry entry;
    QVERIFY(!CPasswordStore::lookup(key("first"), &entry));
}

void tst_PasswordStore::unknownKey()
{
    // Filled in beforehand to show that a failed lookup leaves the caller's entry as it was.
    CPasswordStore::Entry entry {QStringLiteral("keep"), QStringLiteral("keep")};
    QVERIFY(!CPasswordStore::lookup(key("absent"), &entry));
    QCOMPARE(entry.user, QStringLiteral("keep"));
}

void tst_PasswordStore::storeAndLookup_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("pair") << "admin"
                          << "s3cret";
    QTest::newRow("password only") << ""
                                   << "only";
    QTest::newRow("colons and unicode") << "a:b" << QStringLiteral("p:\u00e4\u20ac:x");
    QTest::newRow("empty password") << "user"
                                    << "";
}

void tst_PasswordStore::storeAndLookup()
{
    if (!keyring())
        QSKIP("needs the secret store");
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The row's name becomes part of the key, so the rows do not overwrite each other's entries.
    const QString k = key(QTest::currentDataTag());
    QVERIFY2(CPasswordStore::store(k, {user, password}), "the keyring refused the entry");
    CPasswordStore::Entry entry;
    QVERIFY(CPasswordStore::lookup(k, &entry));
    QCOMPARE(entry.user, user);
    QCOMPARE(entry.password, password);
    // isNull() is stricter than isEmpty(): an empty but existing string would fail here too.
    QVERIFY2(CSettings().readEntry(k).isNull(), "nothing may go into the settings");

    // A second store replaces the first.
    QVERIFY(CPasswordStore::store(k, {QStringLiteral("new"), QStringLiteral("pw2")}));
    QVERIFY(CPasswordStore::lookup(k, &entry));
    QCOMPARE(entry.password, QStringLiteral("pw2"));
}

// Stores a password that occurs nowhere else, then searches every readable file below the test's
// home directory for it.
void tst_PasswordStore::neverInPlainText()
{
    if (!keyring())
        QSKIP("needs the secret store");
    const QByteArray secret = "Unmistakable-" + QByteArray::number(m_run);
    QVERIFY(
        CPasswordStore::store(key("plain"), {QStringLiteral("u"), QString::fromLatin1(secret)}));
    const QString home = qEnvironmentVariable("NEROVIA_TEST_HOME");
    QVERIFY(!home.isEmpty());
    // QDir::Hidden is needed to reach files in dot directories.
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(secret), qPrintable(file.fileName()));
        // Catches a password that is merely hex-encoded, where "Un" would appear as "556e".
        QVERIFY2(!bytes.contains(secret.toHex()), qPrintable(file.fileName()));
    }
    // Without this, a directory with no readable files would pass, the loop having checked
    // nothing.
    QVERIFY2(files > 0, "the keyring should have written its file");
}

void tst_PasswordStore::plainEntryIsRead_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("pair") << "admin:pw" << true << "admin"
                          << "pw";
    QTest::newRow("password only") << ":pw" << true << ""
                                   << "pw";
    // The first colon separates the two parts, so "u:p:w" gives the user "u" and the password
    // "p:w". Text without a colon is no entry at all.
    QTest::newRow("colon in password") << "u:p:w" << true << "u"
                                       << "p:w";
    QTest::newRow("no colon") << "garbage" << false << ""
                              << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void tst_PasswordStore::plainEntryIsRead()
{
    QFETCH(QString, stored);
    QFETCH(bool, found);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // storeAndLookup() has rows named "pair" and "password only" as well. The suffix keeps this
    // test off the entries stored there in the same run.
    const QString k = key(QTest::currentDataTag()) + QStringLiteral("old");
    QVERIFY(CSettings().writeEntry(k, stored));
    CPasswordStore::Entry entry;
    QCOMPARE(CPasswordStore::lookup(k, &entry), found);
    // The user and password columns of the rows that are not found are only fillers and are not
    // compared.
    if (found) {
        QCOMPARE(entry.user, user);
        QCOMPARE(entry.password, password);
    }
}

// Starts with a clear-text entry and stores the same pair again: the text must leave the settings,
// and the later lookup must therefore be served by the keyring.
void tst_PasswordStore::plainEntryMovesOnStore()
{
    if (!keyring())
        QSKIP("needs the secret store");
    const QString k = key("migrate");
    QVERIFY(CSettings().writeEntry(k, QStringLiteral("olduser:oldpw")));
    QVERIFY(CPasswordStore::store(k, {QStringLiteral("olduser"), QStringLiteral("oldpw")}));
    QVERIFY2(CSettings().readEntry(k).isNull(), "the clear-text entry must be gone");
    CPasswordStore::Entry entry;
    QVERIFY(CPasswordStore::lookup(k, &entry));
    QCOMPARE(entry.user, QStringLiteral("olduser"));
    QCOMPARE(entry.password, QStringLiteral("oldpw"));
}

void tst_PasswordStore::withoutSecretStore()
{
    if (keyring())
        QSKIP("runs without a secret store");
    const QString k = key("nostore");
    // Puts an old entry in place first, so that the failing store() calls below have something
    // they could damage.
    QVERIFY(CSettings().writeEntry(k, QStringLiteral("u:old")));
    // The first use said it already; it is not repeated.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("secret store")));
    QVERIFY(!CPasswordStore::store(k, {QStringLiteral("u"), QStringLiteral("new")}));
    QVERIFY(!CPasswordStore::store(k, {QStringLiteral("u"), QStringLiteral("new")}));
    CPasswordStore::Entry entry;
    // Asks for a key that has no clear-text entry either; the one written above could still be
    // found.
    QVERIFY(!CPasswordStore::lookup(key("other"), &entry));
    // The old entry is neither lost nor overwritten with the new password in clear.
    QCOMPARE(CSettings().readEntry(k), QStringLiteral("u:old"));
}

QTEST_GUILESS_MAIN(tst_PasswordStore)
#include "tst_passwordstore.moc"
