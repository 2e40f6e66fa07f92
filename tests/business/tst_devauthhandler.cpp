// The authentication dialogue against an emulated device that asks for a password.

#include "devauthhandler.h"
#include "devicelab.h"
#include "enterpassworddlg.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Each test constructs its CNeroviaDev with this identifier, and the password dialog has to show
// the same text in its target label.
const QString DevId = QStringLiteral("NVSIM0001");

// Plays the user: answers every password dialog from a script and confirms message boxes.
class User : public QObject
{
public:
    // One scripted reaction to a password dialog. With cancel set, look() presses Cancel and
    // leaves user and password unused.
    struct Answer
    {
        QString user;
        QString password;
        bool cancel = false;
    };

    explicit User(QList<Answer> script)
        : script(std::move(script))
    {
        // The test cannot step in while a dialog is open, so a timer looks for the active modal
        // window every 20 ms. Timer events are also delivered inside the event loop of a modal
        // dialog.
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &User::look);
        timer.start();
        clock.start();
    }

    // Deals with one modal window per tick and with each window once. Password dialogs are
    // recorded before they are answered, so the lists describe what the user saw; message boxes
    // only leave their text and are accepted.
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || handled.contains(modal))
            return;
        // Noted before the answer, so a window that is still active at a later tick is not
        // answered a second time.
        handled.append(modal);
        if (auto *dlg = qobject_cast<CEnterPasswordDlg *>(modal)) {
            dialogTimes.append(clock.elapsed());
            captions.append(dlg->windowTitle());
            // The children are found by object name and used without a check, so these names have
            // to match the ones in the dialog.
            targets.append(dlg->findChild<QLabel *>(QStringLiteral("labelTarget"))->text());
            titles.append(dlg->findChild<QLabel *>(QStringLiteral("labelTargetTitle"))->text());
            infos.append(dlg->findChild<QLabel *>(QStringLiteral("labelInfo"))->text());
            // Adds up over all dialogs: true as soon as the box was visible in one of them.
            checkBoxVisible |= dlg->findChild<QCheckBox *>()->isVisible();
            // The time of this dialog is already in the list, so size() - 1 is its index: 0 for
            // the first dialog. Past the end of the script the fallback cancels, so an unexpected
            // extra dialog ends the dialogue and does not leave it hanging.
            const Answer answer = script.value(dialogTimes.size() - 1, Answer {{}, {}, true});
            if (answer.cancel) {
                dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                return;
            }
            dlg->findChild<QLineEdit *>(QStringLiteral("editUser"))->setText(answer.user);
            dlg->findChild<QLineEdit *>(QStringLiteral("editPassword"))->setText(answer.password);
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages.append(box->text());
            box->accept();
        }
    }

    QList<Answer> script;
    // A QPointer turns null when its widget is destroyed, so a later dialog that happens to get
    // the same address is not taken for one already handled.
    QList<QPointer<QWidget>> handled;
    QList<qint64> dialogTimes;
    QStringList captions;
    QStringList targets;
    QStringList titles;
    QStringList infos;
    QStringList messages;
    bool checkBoxVisible = false;
    QTimer timer;
    QElapsedTimer clock;
};

// Records the end signals of a handler in the order they arrive. The lambdas write into this
// object, so it has to stay in place for as long as the handler can signal.
struct Outcome
{
    explicit Outcome(CDevAuthHandler *handler)
        : handler(handler)
    {
        QObject::connect(handler, &CDevAuthHandler::authenticated, handler,
            [this] { results << QStringLiteral("authenticated"); });
        QObject::connect(handler, &CDevAuthHandler::authenticationCanceled, handler,
            [this] { results << QStringLiteral("canceled"); });
        QObject::connect(handler, &CDevAuthHandler::authenticationFailed, handler,
            [this] { results << QStringLiteral("failed"); });
    }
    // Succeeds only when a result has arrived and the handler is gone as well, which is how the
    // tests check that it deletes itself.
    bool wait(int timeoutMs)
    {
        return NeroviaTest::waitFor(
            [this] { return !results.isEmpty() && handler.isNull(); }, timeoutMs);
    }
    QPointer<CDevAuthHandler> handler;
    // A list and not a flag: a second end signal would show as an extra entry and fail the
    // comparison with a one-element list.
    QStringList results;
};

} // namespace

// Every test follows the same order: a device, a User whose timer already runs, the handler, an
// Outcome connected to it, then start() and wait(). The device is a local declared before the
// handler, which works on it through a pointer until it deletes itself.
class tst_DevAuthHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rightPasswordFirstTime();
    void wrongPasswordThreeTimes();
    void cancelInSecondDialog();
    void wrongThenRight();
    void messageReplacesInfo();
    void refusalKeepsTheMessage();

private:
    std::unique_ptr<DeviceLab> lab;
};

void tst_DevAuthHandler::init()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<DeviceLab>();
    QVERIFY2(lab->setUp(), qPrintable(lab->error));
    // The scripts are written against this account: admin with pw gets in, while the passwords a,
    // b, c and wrong are refused.
    QVERIFY2(lab->startSim({QStringLiteral("--user"), QStringLiteral("admin"),
                 QStringLiteral("--password"), QStringLiteral("pw")}),
        qPrintable(lab->error));
}

void tst_DevAuthHandler::cleanup()
{
    // Comes before the check because a failing QVERIFY returns at once, and the lab would then
    // outlive its test.
    lab.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_DevAuthHandler::rightPasswordFirstTime()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    User user({{QStringLiteral("admin"), QStringLiteral("pw")}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    Outcome outcome(handler);
    handler->start();
    QVERIFY2(outcome.wait(15000), "no result, or the handler did not delete itself");
    QCOMPARE(outcome.results, QStringList {QStringLiteral("authenticated")});
    QCOMPARE(user.dialogTimes.size(), 1);
    QCOMPARE(user.captions.first(), QStringLiteral("Enter Nerovia Password"));
    QCOMPARE(user.titles.first(), QStringLiteral("Nerovia:"));
    QCOMPARE(user.targets.first(), DevId);
    QCOMPARE(user.infos.first(), QStringLiteral("Please enter user name and password."));
    QVERIFY2(!user.checkBoxVisible, "the handler hides the save box");
    QVERIFY(user.messages.isEmpty());
    QVERIFY(dev.isAccessGranted());
    // No build was passed to the constructor; the device object has one once the dialogue is over.
    QCOMPARE(dev.build(false), QStringLiteral("5.2.0.8.1"));
}

void tst_DevAuthHandler::wrongPasswordThreeTimes()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // Three refusals end the dialogue. If a fourth dialog appeared, the script would have run out,
    // User would cancel it, and the result would be "canceled" and not "failed".
    User user({{QStringLiteral("admin"), QStringLiteral("a")},
        {QStringLiteral("admin"), QStringLiteral("b")},
        {QStringLiteral("admin"), QStringLiteral("c")}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    // A refusal is followed by a pause of two seconds before the next dialog; here one of
    // 500 ms shows that it is kept.
    QCOMPARE(handler->retryDelay(), 2000);
    handler->setRetryDelay(500);
    QCOMPARE(handler->retryDelay(), 500);
    Outcome outcome(handler);
    handler->start();
    QVERIFY(outcome.wait(30000));
    QCOMPARE(outcome.results, QStringList {QStringLiteral("failed")});
    QCOMPARE(user.dialogTimes.size(), 3);
    // Three dialogs give two gaps to check. The bound of 475 is 500 less five percent, the amount
    // by which Qt's default coarse timers may fire early.
    for (int i = 1; i < 3; ++i)
        QVERIFY2(user.dialogTimes.at(i) - user.dialogTimes.at(i - 1) >= 475,
            qPrintable(QString::number(user.dialogTimes.at(i) - user.dialogTimes.at(i - 1))));
    QCOMPARE(user.messages, QStringList {QStringLiteral("Access to the device has failed !")});
    QVERIFY(!dev.isAccessGranted());
    // The device keeps the password tried last, even though it was refused.
    QCOMPARE(dev.password(), QStringLiteral("c"));
    // Each dialog after a refusal says why it came back.
    const QString again
        = QStringLiteral("The password was not accepted.\nPlease enter user name and password.");
    QCOMPARE(user.infos,
        QStringList({QStringLiteral("Please enter user name and password."), again, again}));
}

void tst_DevAuthHandler::cancelInSecondDialog()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The second answer has no credentials, only the cancel flag. Cancelling after a refusal
    // counts as "canceled", and no message box about failed access follows.
    User user({{QStringLiteral("admin"), QStringLiteral("wrong")}, {{}, {}, true}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    Outcome outcome(handler);
    // The pause after a refusal is wrongPasswordThreeTimes's matter.
    handler->setRetryDelay(100);
    handler->start();
    QVERIFY(outcome.wait(30000));
    QCOMPARE(outcome.results, QStringList {QStringLiteral("canceled")});
    QCOMPARE(user.dialogTimes.size(), 2);
    QVERIFY(user.messages.isEmpty());
}

void tst_DevAuthHandler::wrongThenRight()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The first answer is refused, the second accepted: an earlier refusal leaves no trace in the
    // result, which is a single "authenticated".
    User user({{QStringLiteral("admin"), QStringLiteral("wrong")},
        {QStringLiteral("admin"), QStringLiteral("pw")}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    Outcome outcome(handler);
    // The pause after a refusal is wrongPasswordThreeTimes's matter.
    handler->setRetryDelay(100);
    handler->start();
    QVERIFY(outcome.wait(30000));
    QCOMPARE(outcome.results, QStringList {QStringLiteral("authenticated")});
    QCOMPARE(user.dialogTimes.size(), 2);
    QVERIFY(dev.isAccessGranted());
}

void tst_DevAuthHandler::messageReplacesInfo()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // Cancelling at once is enough here, since User has stored the info text before it presses the
    // button.
    User user({{{}, {}, true}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    handler->setMessage(QStringLiteral("The device asks for its password again."));
    Outcome outcome(handler);
    handler->start();
    QVERIFY(outcome.wait(10000));
    QCOMPARE(outcome.results, QStringList {QStringLiteral("canceled")});
    QCOMPARE(user.infos, QStringList {QStringLiteral("The device asks for its password again.")});
}

// After a refusal the caller's message stays, below the reason.
void tst_DevAuthHandler::refusalKeepsTheMessage()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The wrong password is there to bring up a second dialog, whose text is the one of interest;
    // cancelling then ends the test.
    User user({{QStringLiteral("admin"), QStringLiteral("wrong")}, {{}, {}, true}});
    auto *handler = new CDevAuthHandler(nullptr, &dev);
    handler->setMessage(QStringLiteral("The device asks for its password again."));
    handler->setRetryDelay(100);
    Outcome outcome(handler);
    handler->start();
    QVERIFY(outcome.wait(30000));
    QCOMPARE(user.infos,
        QStringList({QStringLiteral("The device asks for its password again."),
            QStringLiteral("The password was not accepted.\nThe device asks for its password "
                           "again.")}));
}

// The dialogs are widgets, so a full QApplication is needed. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_DevAuthHandler)
#include "tst_devauthhandler.moc"
