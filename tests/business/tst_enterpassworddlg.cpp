/*
 * Drives the password dialog as a user would, by typing and clicking, and checks when OK is
 * available, what is filled in on opening and what is remembered after closing. An environment
 * variable chooses between a run with a secret store and one without, and the expectations differ
 * only where a typed password should come back. Stored data is found under a key made from the
 * settings path and the target, so tests set both before show, which is when the lookup happens.
 * Widgets are reached by object name.
 */
#include "enterpassworddlg.h"
#include "passwordstore.h"
#include "settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Accepts a single user name and counts how often it was asked, so a test can see that OK goes
// through validate and what a refusal does to the dialog.
class CPickyDlg : public CEnterPasswordDlg
{
public:
    using CEnterPasswordDlg::CEnterPasswordDlg;
    bool validate(const QString &user, const QString &) override
    {
        ++calls;
        return user == QLatin1String("good");
    }
    int calls = 0;
};

} // namespace

// Runs twice, like tst_passwordstore: with and without a real secret store.
class tst_EnterPasswordDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void initialState();
    void editingEnablesOk_data();
    void editingEnablesOk();
    void setters();
    void prefillFromPlainEntry_data();
    void prefillFromPlainEntry();
    void savedPairPrefillsNextDialog();
    void untickedBoxStoresNothing();
    void validateKeepsDialogOpen();
    void cancelRejects();

private:
    // Any value other than "keyring" counts as running without a store; initTestCase has already
    // limited the choice to the two known modes.
    bool keyring() const { return qgetenv("NEROVIA_TEST_SECRETS") == "keyring"; }
    // Adds the start time of the run to the name, so an entry that an earlier run left in a
    // lasting store cannot be mistaken for one of this run.
    QString target(const char *id) const
    {
        return QString::fromLatin1(id) + QString::number(m_run);
    }
    // findChild gives null for an unknown name, so the object names used here are part of what the
    // dialog must keep.
    static QPushButton *button(QDialog &dlg, const char *name)
    {
        return dlg.findChild<QPushButton *>(QLatin1String(name));
    }
    static QLineEdit *edit(QDialog &dlg, const char *name)
    {
        return dlg.findChild<QLineEdit *>(QLatin1String(name));
    }

    const QString m_settingsPath = QStringLiteral("/NeroviaTest/PasswordDlg");
    QTemporaryDir m_config;
    qint64 m_run = 0;
};

void tst_EnterPasswordDlg::initTestCase()
{
    const QByteArray mode = qgetenv("NEROVIA_TEST_SECRETS");
    QVERIFY2(mode == "keyring" || mode == "none", "run through CTest");
    // Without a secret store the settings go to a temporary directory, which is removed with the
    // test object. The variable is set here, before any test uses CSettings.
    if (!keyring()) {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    m_run = QDateTime::currentMSecsSinceEpoch();
}

void tst_EnterPasswordDlg::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_EnterPasswordDlg::initialState()
{
    CEnterPasswordDlg dlg;
    QCOMPARE(dlg.size(), QSize(382, 212));
    // The texts in angle brackets are what the dialog shows until its setters are called.
    QCOMPARE(dlg.windowTitle(), QStringLiteral("<caption>"));
    QVERIFY(!button(dlg, "btnOK")->isEnabled());
    QCOMPARE(button(dlg, "btnOK")->text(), QStringLiteral("&Ok"));
    QCOMPARE(button(dlg, "btnCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("labelInfo"))->text(),
        QStringLiteral("Please enter user name and password."));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("labelTargetTitle"))->text(),
        QStringLiteral("<targetTitle>"));
    QCOMPARE(
        dlg.findChild<QLabel *>(QStringLiteral("labelTarget"))->text(), QStringLiteral("<target>"));
    QCOMPARE(dlg.findChild<QCheckBox *>()->text(),
        QStringLiteral("Save this password in your password list"));
    QCOMPARE(edit(dlg, "editPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg.isRejected());
}

void tst_EnterPasswordDlg::editingEnablesOk_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("user") << "editUser";
    QTest::newRow("password") << "editPassword";
}

void tst_EnterPasswordDlg::editingEnablesOk()
{
    QFETCH(QString, field);
    CEnterPasswordDlg dlg;
    dlg.show();
    QLineEdit *line = dlg.findChild<QLineEdit *>(field);
    // One keystroke in either field is enough to enable OK, so a user name or a password alone can
    // be submitted.
    QTest::keyClick(line, Qt::Key_A);
    QVERIFY(button(dlg, "btnOK")->isEnabled());
    QVERIFY(button(dlg, "btnOK")->isDefault());
    // Emptying the field again keeps it enabled.
    QTest::keyClick(line, Qt::Key_Backspace);
    QVERIFY(line->text().isEmpty());
    QVERIFY(button(dlg, "btnOK")->isEnabled());
}

void tst_EnterPasswordDlg::setters()
{
    CEnterPasswordDlg dlg(nullptr, QStringLiteral("pwd"), true);
    QCOMPARE(dlg.objectName(), QStringLiteral("pwd"));
    QVERIFY(dlg.isModal());
    dlg.setTargetTitle(QStringLiteral("Nerovia:"));
    dlg.setTarget(QStringLiteral("<b>CP1</b>"));
    dlg.setInfo(QStringLiteral("Wrong password."));
    dlg.setSavePasswordVisible(false);
    // Before the dialog is shown each child reports itself as not visible, so the check on the box
    // below would prove nothing without this.
    dlg.show();
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("labelTargetTitle"))->text(),
        QStringLiteral("Nerovia:"));
    auto *targetLabel = dlg.findChild<QLabel *>(QStringLiteral("labelTarget"));
    QCOMPARE(targetLabel->text(), QStringLiteral("<b>CP1</b>"));
    // Plain text format makes the target appear exactly as given; as rich text, the tags would
    // vanish and CP1 would be shown in bold.
    QCOMPARE(targetLabel->textFormat(), Qt::PlainText);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("labelInfo"))->text(),
        QStringLiteral("Wrong password."));
    QVERIFY(!dlg.findChild<QCheckBox *>()->isVisible());
    edit(dlg, "editUser")->setText(QStringLiteral("u"));
    edit(dlg, "editPassword")->setText(QStringLiteral("p"));
    QCOMPARE(dlg.user(), QStringLiteral("u"));
    QCOMPARE(dlg.password(), QStringLiteral("p"));
}

void tst_EnterPasswordDlg::prefillFromPlainEntry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // The stored form is user, colon, password: "admin:pw" gives both fields, and ":pw" gives an
    // empty user with the password "pw".
    QTest::newRow("pair") << "admin:pw"
                          << "admin"
                          << "pw";
    QTest::newRow("password only") << ":pw"
                                   << ""
                                   << "pw";
}

void tst_EnterPasswordDlg::prefillFromPlainEntry()
{
    QFETCH(QString, stored);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The name of the data row becomes part of the target, so the rows do not read each other's
    // entries.
    const QString id = target(QTest::currentDataTag());
    // Writes the entry under the key that the dialog will form itself from the same path and
    // target.
    QVERIFY(CSettings().writeEntry(CPasswordStore::keyFor(m_settingsPath, id), stored));
    CEnterPasswordDlg dlg;
    dlg.setSettingsPath(m_settingsPath);
    dlg.setTarget(id);
    dlg.setSavePasswordVisible(false);
    // The setters alone fill in nothing; the values appear only after show.
    QVERIFY(dlg.user().isEmpty());
    dlg.show();
    QCOMPARE(dlg.user(), user);
    QCOMPARE(dlg.password(), password);
    QVERIFY2(dlg.findChild<QCheckBox *>()->isChecked(), "ticked even while hidden");

    // Without a settings path nothing is looked up.
    CEnterPasswordDlg other;
    other.setTarget(id);
    other.show();
    QVERIFY(other.password().isEmpty());
    QVERIFY(!other.findChild<QCheckBox *>()->isChecked());
}

void tst_EnterPasswordDlg::savedPairPrefillsNextDialog()
{
    const QString id = target("saved");
    {
        CEnterPasswordDlg dlg;
        dlg.setSettingsPath(m_settingsPath);
        dlg.setTarget(id);
        dlg.show();
        edit(dlg, "editUser")->setText(QStringLiteral("admin"));
        edit(dlg, "editPassword")->setText(QStringLiteral("typed"));
        dlg.findChild<QCheckBox *>()->setChecked(true);
        QTest::mouseClick(button(dlg, "btnOK"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // Holds in both modes: a null result means that there is no entry at all, so the password was
    // not put there even when no store could take it.
    QVERIFY2(CSettings().readEntry(CPasswordStore::keyFor(m_settingsPath, id)).isNull(),
        "a password is never written to the settings");
    CEnterPasswordDlg next;
    next.setSettingsPath(m_settingsPath);
    next.setTarget(id);
    next.show();
    if (keyring()) {
        QCOMPARE(next.user(), QStringLiteral("admin"));
        QCOMPARE(next.password(), QStringLiteral("typed"));
    } else {
        QVERIFY2(next.password().isEmpty(), "without a secret store nothing is remembered");
    }
}

void tst_EnterPasswordDlg::untickedBoxStoresNothing()
{
    const QString id = target("unticked");
    {
        CEnterPasswordDlg dlg;
        dlg.setSettingsPath(m_settingsPath);
        dlg.setTarget(id);
        dlg.show();
        edit(dlg, "editPassword")->setText(QStringLiteral("x"));
        // The box was never ticked, so OK closes the dialog without leaving an entry that lookup
        // could find.
        QTest::mouseClick(button(dlg, "btnOK"), Qt::LeftButton);
    }
    CPasswordStore::Entry entry;
    QVERIFY(!CPasswordStore::lookup(CPasswordStore::keyFor(m_settingsPath, id), &entry));
}

void tst_EnterPasswordDlg::validateKeepsDialogOpen()
{
    CPickyDlg dlg;
    dlg.show();
    edit(dlg, "editUser")->setText(QStringLiteral("bad"));
    // The name "bad" is refused: validate is asked once, the dialog stays open and isRejected
    // turns true, whereas it is false in a fresh dialog. The second attempt with "good" closes it
    // as accepted.
    QTest::mouseClick(button(dlg, "btnOK"), Qt::LeftButton);
    QCOMPARE(dlg.calls, 1);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.isRejected());
    edit(dlg, "editUser")->setText(QStringLiteral("good"));
    QTest::mouseClick(button(dlg, "btnOK"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void tst_EnterPasswordDlg::cancelRejects()
{
    CEnterPasswordDlg dlg;
    // exec does not return until the dialog closes, so the click is queued beforehand and
    // delivered by the event loop that exec starts.
    QTimer::singleShot(
        0, &dlg, [&dlg]() { QTest::mouseClick(button(dlg, "btnCancel"), Qt::LeftButton); });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(tst_EnterPasswordDlg)
#include "tst_enterpassworddlg.moc"
