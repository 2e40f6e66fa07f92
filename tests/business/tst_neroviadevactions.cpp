// The device's actions against emulated devices on a namespace network.

#include "bootloaderclient.h"
#include "devicelab.h"
#include "emulatorlog.h"
#include "neroviadev.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// The tests drive CNeroviaDev's actions, some over a real network against an emulator that
// DeviceLab starts in a network namespace, others by calling the device's slots directly to play
// its clients. A Recorder attached to the device collects states, progress and final signals, and
// the checks compare these with the device's own properties and, where an emulator runs, with its
// event log. A fresh lab is built before a test function runs and torn down after it, so no
// emulator state carries over from one to the next. A Recorder has to exist before the signals it
// is to see, and it has to go before the device or the variables its callbacks use.
const QString DevId = QStringLiteral("NVSIM0001");

// Everything a device reports, in order, and what its state was at each final signal.
struct Recorder
{
    // The device itself is the context object of the connections, so they also end with the
    // device. The lambdas capture this, though, which is why the connection handles are kept for
    // the destructor.
    explicit Recorder(CNeroviaDev *dev)
        : dev(dev)
    {
        connections << QObject::connect(dev, &CNeroviaDev::stateChanged, dev,
            [this](CNeroviaDev::State s) { states.append(s); });
        connections << QObject::connect(dev, &CNeroviaDev::actionFinished, dev,
            [this](CNeroviaDev::Action a, const QString &r, const QByteArray &bytes) {
                ++finals;
                action = a;
                result = r;
                data = bytes;
                // Sampled inside the signal, before onFinal can start another action. Reading the
                // state later in the test would be too late, as a chained action has made the
                // device busy again by then.
                idleAtEnd = this->dev->state() == CNeroviaDev::StateIdle
                    && this->dev->action() == CNeroviaDev::ActionNone;
                // Called last, when the count and the results are already stored, so a callback
                // may read them. If it starts a further action on the same device, that action's
                // final signal overwrites action, result and data here, while finals counts on.
                if (onFinal)
                    onFinal();
            });
        connections << QObject::connect(dev, &CNeroviaDev::actionFailed, dev,
            [this](CNeroviaDev::Action a, CNeroviaDev::Error e, const QString &text) {
                // Success and failure share one counter, so a test that expects a single final
                // signal also notices a failure that follows a success. Unlike the success branch,
                // idleAtEnd looks at the state alone here.
                ++finals;
                failed = true;
                action = a;
                error = e;
                details = text;
                idleAtEnd = this->dev->state() == CNeroviaDev::StateIdle;
                if (onFinal)
                    onFinal();
            });
        // The action is dropped from the record, since one action runs at a time. The pairs stay
        // in order of arrival, which lets tests compare the whole sequence or just its first or
        // last entry.
        connections << QObject::connect(dev, &CNeroviaDev::actionProgress, dev,
            [this](CNeroviaDev::Action, int done, int total) {
                progress.append({done, total});
            });
        connections << QObject::connect(dev, &CNeroviaDev::fileTransferProgress, dev,
            [this](CNeroviaDev::State, int done, int total) {
                transfer.append({done, total});
            });
    }

    // Returns at once if a final signal has already come since construction. The count is not
    // reset, so a test that runs several actions in a row makes a new Recorder for each one it
    // wants to wait for.
    bool wait(int timeoutMs)
    {
        return NeroviaTest::waitFor([this] { return finals > 0; }, timeoutMs);
    }
    // Tests keep one device through several recorders, and getInfo() makes one that ends with the
    // call. Without the disconnect, the device's next signal would write into a destroyed object.
    // Disconnecting a handle that is no longer valid just returns false.
    ~Recorder()
    {
        for (const QMetaObject::Connection &c : std::as_const(connections))
            QObject::disconnect(c);
    }
    // A copy would receive nothing, because the lambdas point to the original, and its destructor
    // would cut the original's connections.
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    CNeroviaDev *dev;
    QList<CNeroviaDev::State> states;
    QList<QPair<int, int>> progress;
    QList<QPair<int, int>> transfer;
    int finals = 0;
    bool failed = false;
    bool idleAtEnd = false;
    CNeroviaDev::Action action = CNeroviaDev::ActionNone;
    CNeroviaDev::Error error = CNeroviaDev::ErrorNone;
    QString result;
    QString details;
    QByteArray data;
    std::function<void()> onFinal;
    QList<QMetaObject::Connection> connections;
};

// The emulator's shortest timings, for the tests that are about what the host does rather
// than about how long a device takes (bootLoaderAnsweredOnItsFirstRequest keeps its own).
const QStringList QuickDevice = NeroviaTest::fastEmulatorTiming();

// The host's side likewise: searches and reply time-outs of the device's actions, short.
// tst_neroviadev reads the real ones.
void shortenClock(CNeroviaDev &dev)
{
    // A test that needs still other values sets them after this call, as restart() does with the
    // reply time-out.
    dev.setSearchInterval(200);
    dev.setReplyTimeout(100);
}

// Lower-case hex, the form in which the emulator writes its digests to the event log, so both
// sides can be compared as strings.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray binaryBlob(int size)
{
    // The i / 256 term keeps the pattern from repeating every 256 bytes: 7 * 256 is a multiple of
    // 256, so bytes 0 and 256 would both be 0, but with the term byte 256 is 1793 & 0xFF = 1. A
    // block of 256 bytes that is lost or swapped in a transfer therefore changes the result. Bytes
    // of zero and above 127 occur too, which a text path could damage.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them with init() before and
// cleanup() after. A slot named with _data supplies the rows of the slot without that ending, and
// init() and cleanup() then surround each row, so every row gets its own lab.
class tst_NeroviaDevActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void getInfoOfOpenDevice();
    void getInfoOfLockedDevice();
    void authenticate_data();
    void authenticate();
    void configAndLanguageLists();
    void listsNeedTpVersion12();
    void downloadText();
    void downloadBase64();
    void downloadMissingFile();
    void uploadText();
    void uploadBase64();
    void uploadBase64NeedsVersion12();
    void cliCommands();
    void deviceStopsAnswering();
    void detectOperational();
    void detectBootLoader();
    void detectNothingAndRefuseWhileBusy();
    void restart();
    void upgrade();
    void bootLoaderAnsweredOnItsFirstRequest();
    void upgradeWithBadImage();
    void abortDuringUpgrade();
    void mdapErrorMapping_data();
    void mdapErrorMapping();
    void bootLoaderFailureTable_data();
    void bootLoaderFailureTable();
    void upgradeBudgetsAfterTransfer_data();
    void upgradeBudgetsAfterTransfer();
    void diedEndsTheAction();
    void acknowledgedUpgradeCommandIsNoSuccess();
    void searchesCarryNoPassword();

private:
    // Asks INFO and waits for a good answer, as a preparing step for tests that need the build or
    // the TP version known. A refused start gives false at once, without waiting, and the
    // temporary Recorder leaves a caller's own recorders connected.
    bool getInfo(CNeroviaDev &dev);
    // A readable image for the cases that drive the upgrade by hand and never transfer it.
    QString unusedImage() const;

    // Set by init() and emptied by cleanup(), so it may be used inside test functions but not in
    // the _data ones, which run before init().
    std::unique_ptr<DeviceLab> lab;
};

QString tst_NeroviaDevActions::unusedImage() const
{
    // The file lies in the lab's directory, so this works while a lab exists. Repeated calls
    // within a test rewrite the same 64 bytes and give the same path.
    const QString path = lab->path(QStringLiteral("unused.bin"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(64, 'x'));
    return path;
}

void tst_NeroviaDevActions::init()
{
    // Creating network namespaces needs root, so this check comes before the lab is set up.
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<DeviceLab>();
    QVERIFY2(lab->setUp(), qPrintable(lab->error));
}

void tst_NeroviaDevActions::cleanup()
{
    // Runs once the test function has returned, also when a failed check made it return early. The
    // test's local devices and recorders are gone by then, so no device outlives the network it
    // talks over.
    lab.reset();
}

bool tst_NeroviaDevActions::getInfo(CNeroviaDev &dev)
{
    // The Recorder is attached before the request goes out. The && order matters: wait() is tried
    // just when the action was accepted, otherwise it would spend its ten seconds on an answer
    // that cannot come.
    Recorder rec(&dev);
    return dev.getInfo() && rec.wait(10000) && !rec.failed;
}

void tst_NeroviaDevActions::getInfoOfOpenDevice()
{
    QVERIFY2(lab->startSim({QStringLiteral("--build"), QStringLiteral("5.3.1.2.0"),
                 QStringLiteral("--variant"), QStringLiteral("BE")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The starting point for the checks below: no interface is known and the device counts as
    // protected. The INFO reply has to change both.
    QVERIFY(dev.interface().isNull());
    QVERIFY(dev.isPasswordProtected());
    Recorder rec(&dev);
    // A receiver of the final signal finds the device idle and may chain the next action.
    bool chained = false;
    rec.onFinal = [&] {
        // finals was raised before this callback, so it is 1 for the first answer and 2 for the
        // chained one. Without the condition, each answer would start a further request and the
        // chain would not end.
        if (rec.finals == 1)
            chained = dev.getInfo();
    };
    QVERIFY(dev.getInfo());
    // The state changes within the call itself, before the event loop runs, so a caller sees a
    // busy device as soon as getInfo() returns.
    QCOMPARE(dev.state(), CNeroviaDev::StateBusy);
    QVERIFY2(rec.wait(10000), "no answer to INFO");
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QVERIFY(rec.idleAtEnd);
    QVERIFY(chained);
    // The chained request may already have overwritten the fields of rec, which does no harm here:
    // both requests are ActionGetInfo and bring the same properties.
    QCOMPARE(rec.action, CNeroviaDev::ActionGetInfo);
    QVERIFY(rec.result.contains(QLatin1String("_BUILD:5.3.1.2.0")));
    // The first two states are compared because the chained request adds Busy, and perhaps Idle,
    // behind them. Idle stands in the list before the final signal arrives, which is what allows
    // the callback to start another action.
    QCOMPARE(rec.states.mid(0, 2),
        (QList<CNeroviaDev::State> {CNeroviaDev::StateBusy, CNeroviaDev::StateIdle}));
    QCOMPARE(dev.build(false), QStringLiteral("5.3.1.2.0"));
    // With true, the variant follows the build in brackets: "5.3.1.2.0" and "BE" become "5.3.1.2.0
    // (BE)".
    QCOMPARE(dev.build(true), QStringLiteral("5.3.1.2.0 (BE)"));
    QVERIFY(!dev.isPasswordProtected());
    QVERIFY(dev.isAccessGranted());
    QVERIFY(dev.isOperational());
    QCOMPARE(dev.ipAddress(0).toString(true), QStringLiteral("10.77.0.2/24"));
    QCOMPARE(dev.ipAddresses().count(), 1);
    // The device learned the interface from the reply, as the test set none. The expected index is
    // looked up inside the host's namespace, where the host's end of the link lives.
    QCOMPARE(dev.interface().index(), lab->lab.interfaceIndex(lab->hostNs, QStringLiteral("h0")));
    // Waits for the chained answer, then checks the exact count, so that a final signal reported
    // twice, or a third request, would be noticed.
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals >= 2; }, 10000));
    QCOMPARE(rec.finals, 2);
}

void tst_NeroviaDevActions::getInfoOfLockedDevice()
{
    QVERIFY2(lab->startSim({QStringLiteral("--password"), QStringLiteral("pw")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.getInfo());
    QVERIFY(rec.wait(10000));
    QVERIFY(rec.failed);
    QVERIFY(rec.idleAtEnd);
    QCOMPARE(rec.action, CNeroviaDev::ActionGetInfo);
    QCOMPARE(rec.error, CNeroviaDev::ErrorAuthentication);
    QCOMPARE(rec.details, QStringLiteral("AuthenticationFailed"));
    // A refusal must leave the device as unknown as before: access stays denied and no property of
    // the reply is stored.
    QVERIFY(!dev.isAccessGranted());
    QVERIFY(dev.isPasswordProtected());
    QVERIFY(!dev.hasProperty(QStringLiteral("_BUILD")));
}

void tst_NeroviaDevActions::authenticate_data()
{
    // The rows are measured against an emulator that accepts admin with pw. One row spoils the
    // password and one the user, so a device that compares just half of the pair fails a row.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("granted");
    QTest::newRow("right") << "admin"
                           << "pw" << true;
    QTest::newRow("wrong password") << "admin"
                                    << "nope" << false;
    QTest::newRow("wrong user") << "root"
                                << "pw" << false;
}

void tst_NeroviaDevActions::authenticate()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, granted);
    QVERIFY2(lab->startSim({QStringLiteral("--user"), QStringLiteral("admin"),
                 QStringLiteral("--password"), QStringLiteral("pw")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.authenticate(user, password));
    // An accepted call stores the pair at once, before any answer arrives.
    // detectNothingAndRefuseWhileBusy() checks the opposite case, where a refused call must store
    // nothing.
    QCOMPARE(dev.userId(), user);
    QCOMPARE(dev.password(), password);
    QVERIFY(rec.wait(10000));
    QCOMPARE(rec.action, CNeroviaDev::ActionAuthenticate);
    QCOMPARE(rec.failed, !granted);
    QCOMPARE(dev.isAccessGranted(), granted);
    QCOMPARE(dev.isPasswordProtected(), !granted);
    if (!granted) {
        QCOMPARE(rec.error, CNeroviaDev::ErrorAuthentication);
        // The refused pair stays: the next request carries it.
        QCOMPARE(dev.password(), password);
    } else {
        // No getInfo() has run yet, so the build known here came with the answer to authenticate()
        // itself. The value is what the emulator reports when no --build option is given.
        QCOMPARE(dev.build(false), QStringLiteral("5.2.0.8.1"));
        // Later requests carry the credentials by themselves.
        QVERIFY(getInfo(dev));
    }
}

void tst_NeroviaDevActions::configAndLanguageLists()
{
    QVERIFY2(lab->startSim({QStringLiteral("--languages"), QStringLiteral("en,fr,nl")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The TP version comes with the INFO reply.
    QVERIFY(!dev.listConfigs());
    // This answer makes the difference between the refused call above and the accepted one below:
    // the same device and the same method, but now with a known version of at least 12.
    QVERIFY(getInfo(dev));
    QVERIFY(dev.tpVersionNumber() >= 12);

    // Line feed first, then carriage return, the reverse of the usual order. The lists are
    // compared as exact text, so the order counts.
    const QString end = QStringLiteral("\n\r");
    Recorder rec(&dev);
    QVERIFY(dev.listConfigs());
    QVERIFY(rec.wait(15000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionListConfigs);
    QCOMPARE(rec.result,
        QStringLiteral("<?xml version=\"1.0\"?>") + end + "<data>" + end + "<configList>" + end
            + "<file>user.ini</file>" + end + "</configList>" + end + "</data>" + end);

    // A separate Recorder, because rec has counted its final signal and its wait() would return
    // immediately. rec stays connected and also receives this answer, but is not read again.
    Recorder templ(&dev);
    QVERIFY(dev.listConfigs(true));
    QVERIFY(templ.wait(15000));
    // With true, templates are listed too, ahead of the configuration files. The closing tag is
    // part of the compared text, so anything listed after user.ini would fail the check.
    QVERIFY(templ.result.contains(QStringLiteral("<file>std.tpl</file>") + end
        + QStringLiteral("<file>user.ini</file>") + end + QStringLiteral("</configList>")));
    QVERIFY2(!templ.result.contains(QLatin1String("factory")), "the factory part is cut off");

    Recorder lang(&dev);
    QVERIFY(dev.listLanguages());
    QVERIFY(lang.wait(15000));
    QCOMPARE(lang.action, CNeroviaDev::ActionListLanguages);
    QCOMPARE(lang.result,
        QStringLiteral("<?xml version=\"1.0\"?>") + end + "<data>" + end + "<languageList>" + end
            + "<language>en</language>" + end + "<language>fr</language>" + end
            + "<language>nl</language>" + end + "</languageList>" + end + "</data>" + end);
}

void tst_NeroviaDevActions::listsNeedTpVersion12()
{
    QVERIFY2(lab->startSim({QStringLiteral("--tp-version"), QStringLiteral("1.0.0")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    QVERIFY(getInfo(dev));
    // The dotted version is read as a plain number, 1.0.0 giving 10, which is below the 12 that
    // both lists ask for.
    QCOMPARE(int(dev.tpVersionNumber()), 10);
    Recorder rec(&dev);
    QVERIFY(!dev.listConfigs());
    QVERIFY(!dev.listLanguages());
    // The event loop gets time to run, so a signal that was queued rather than sent at once would
    // still be counted. A refused call must cause neither a final signal nor a change of state.
    QTest::qWait(200);
    QCOMPARE(rec.finals, 0);
    QVERIFY(rec.states.isEmpty());
}

void tst_NeroviaDevActions::downloadText()
{
    QString big;
    // Numbered lines make every part of the text different, so a lost, doubled or swapped piece
    // shows in the comparison. A line of about 24 characters means well over a hundred of them,
    // more than one datagram holds.
    for (int i = 0; big.size() < 3500; ++i)
        big += QStringLiteral("line %1 of the big file\r\n").arg(i);
    QFile file(lab->path(QStringLiteral("big.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(big.toLatin1());
    // Closed before the emulator starts, so that all buffered bytes are on disk when it reads the
    // file. The --file option joins the name on the device and the path on the host with an equals
    // sign.
    file.close();
    QVERIFY2(
        lab->startSim({QStringLiteral("--file"), QStringLiteral("big.ini=") + file.fileName()}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.downloadFile(QStringLiteral("big.ini")));
    QVERIFY(rec.wait(20000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionDownloadFile);
    QCOMPARE(rec.result, big);
    QVERIFY2(rec.progress.size() >= 3, "several datagrams, each one reported");
    // Both progress signals are sent once for each piece received. The total in them is -1 during
    // a download, so a user of these signals must not compute a percentage from it.
    QCOMPARE(rec.progress.size(), rec.transfer.size());
    QCOMPARE(rec.progress.last().second, -1);
}

void tst_NeroviaDevActions::downloadBase64()
{
    // 2600 bytes become 3468 characters in Base64 (867 groups of four), so this transfer also
    // takes more than one datagram.
    const QByteArray blob = binaryBlob(2600);
    QFile file(lab->path(QStringLiteral("blob.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(blob);
    file.close();
    QVERIFY2(
        lab->startSim({QStringLiteral("--file"), QStringLiteral("blob.bin=") + file.fileName()}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.downloadFileBase64(QStringLiteral("blob.bin")));
    QVERIFY(rec.wait(20000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionDownloadFileBase64);
    // The size is compared first, so a truncated transfer is reported with its two numbers. The
    // contents arrive in data, and result, the field for text, has to stay empty.
    QCOMPARE(rec.data.size(), blob.size());
    QVERIFY(rec.data == blob);
    QVERIFY(rec.result.isEmpty());
}

void tst_NeroviaDevActions::downloadMissingFile()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.downloadFile(QStringLiteral("nothing.ini")));
    QVERIFY(rec.wait(10000));
    QVERIFY(rec.failed);
    // A refusal by the device that concerns a file has its own error, apart from a device that
    // cannot be reached. No brackets follow the name, because the failure carried no further
    // details.
    QCOMPARE(rec.error, CNeroviaDev::ErrorConfigFile);
    QCOMPARE(rec.details, QStringLiteral("FileOpenFailed"));
}

void tst_NeroviaDevActions::uploadText()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    QString text;
    for (int i = 0; text.size() < 3000; ++i)
        text += QStringLiteral("[section%1]\r\nkey=value %1\r\n").arg(i);
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.uploadFile(QStringLiteral("user.ini"), text));
    QVERIFY(rec.wait(20000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionUploadFile);
    QVERIFY2(rec.result.isEmpty(), "an upload has no text result");
    QVERIFY2(!rec.progress.isEmpty(), "a long upload reports its progress");
    // The text goes up in several pieces, but the emulator logs a single upload with the digest of
    // the whole. The digest is taken over Latin-1 bytes, the form in which the text is stored
    // there.
    const QList<QJsonObject> uploads = lab->events(QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().value(QStringLiteral("sha256")).toString(), sha256(text.toLatin1()));

    // What went up comes back down unchanged.
    Recorder back(&dev);
    QVERIFY(dev.downloadFile(QStringLiteral("user.ini")));
    QVERIFY(back.wait(20000));
    QCOMPARE(back.result, text);
}

void tst_NeroviaDevActions::uploadBase64()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    const QByteArray blob = binaryBlob(2300);
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.uploadFile(QStringLiteral("lang_fr.bin"), blob));
    QVERIFY(rec.wait(20000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    const QList<QJsonObject> uploads = lab->events(QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 1);
    // The digest is that of the raw bytes, so whatever encoding the transfer used has been undone
    // on the device's side.
    QCOMPARE(uploads.first().value(QStringLiteral("sha256")).toString(), sha256(blob));
}

void tst_NeroviaDevActions::uploadBase64NeedsVersion12()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // One below the required version, so a comparison that is off by one is caught. No emulator is
    // needed: both calls are refused before anything is sent, and the device does not even turn
    // busy for a moment.
    dev.setMdapVersion(11);
    Recorder rec(&dev);
    QVERIFY(!dev.uploadFile(QStringLiteral("x"), QByteArray("abc")));
    QVERIFY(!dev.downloadFileBase64(QStringLiteral("x")));
    QVERIFY(rec.states.isEmpty());
}

void tst_NeroviaDevActions::cliCommands()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);

    Recorder save(&dev);
    QVERIFY(dev.saveConfig());
    QVERIFY(save.wait(15000));
    QVERIFY2(!save.failed, qPrintable(save.details));
    QCOMPARE(save.action, CNeroviaDev::ActionSaveConfig);
    // The result is the device's own output, line end included. The event log is checked as well,
    // since a printed message alone would not prove that the command was executed, or that it ran
    // once.
    QCOMPARE(save.result, QStringLiteral("Configuration saved.\r\n"));
    QCOMPARE(lab->events(QStringLiteral("config_saved")).size(), 1);

    Recorder load(&dev);
    QVERIFY(dev.loadConfig());
    QVERIFY(load.wait(15000));
    QCOMPARE(load.action, CNeroviaDev::ActionLoadConfig);
    QCOMPARE(lab->events(QStringLiteral("config_loaded")).size(), 1);

    Recorder defaults(&dev);
    QVERIFY(dev.loadDefaults());
    QVERIFY(defaults.wait(15000));
    QCOMPARE(defaults.action, CNeroviaDev::ActionLoadDefaults);
    QCOMPARE(lab->events(QStringLiteral("config_defaults")).size(), 1);

    Recorder bogus(&dev);
    // An unknown command is answered with an error, and the device is alive all the while. It is
    // still reported as ErrorDeviceDied, the same mapping that mdapErrorMapping_data() lists for
    // InvalidArgument, so the details are what tells the cases apart.
    QVERIFY(dev.execCli(QStringLiteral("no such command")));
    QVERIFY(bogus.wait(15000));
    QVERIFY(bogus.failed);
    QCOMPARE(bogus.action, CNeroviaDev::ActionExecCli);
    QCOMPARE(bogus.error, CNeroviaDev::ErrorDeviceDied);
    QCOMPARE(bogus.details, QStringLiteral("InvalidArgument[no such command]"));
}

void tst_NeroviaDevActions::deviceStopsAnswering()
{
    QProcess *sim = lab->startSim({});
    QVERIFY2(sim, qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    QVERIFY(getInfo(dev));
    // Eleven time-outs as ever, each of them short.
    dev.setReplyTimeout(50);
    // Waiting for the process to end makes sure that no late answer can satisfy the next request.
    // With 50 ms each, eleven time-outs take about 550 ms, far below the 15 seconds allowed.
    sim->kill();
    QVERIFY(sim->waitForFinished(5000));
    Recorder rec(&dev);
    QVERIFY(dev.getInfo());
    QVERIFY(rec.wait(15000));
    QVERIFY(rec.failed);
    QCOMPARE(rec.error, CNeroviaDev::ErrorDeviceDied);
    QCOMPARE(rec.details, QStringLiteral("RetriesExhausted[ReplyTimeout]"));
}

void tst_NeroviaDevActions::detectOperational()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, false);
    Recorder rec(&dev);
    // The argument is the time budget in milliseconds. An operational device answers the search,
    // so the action ends long before the budget does.
    QVERIFY(dev.detect(5000));
    QVERIFY(rec.wait(10000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionDetect);
    QCOMPARE(rec.result, QStringLiteral("operational"));
    QVERIFY(dev.isOperational());
    QCOMPARE(rec.progress.first(), qMakePair(0, 100));
}

void tst_NeroviaDevActions::detectBootLoader()
{
    // The emulator starts directly in its bootloader and asks for an address every 100 ms, so the
    // search hears it soon. A budget of 0 selects the default one.
    QVERIFY2(lab->startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootp-interval"),
                 QStringLiteral("100")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.detect(0));
    QVERIFY(rec.wait(15000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.result, QStringLiteral("bootloader"));
    QVERIFY(!dev.isOperational());
    // What the bootloader announced, its reasons among it.
    QCOMPARE(dev.property(QStringLiteral("_BOOTL_FLAGS")), QStringLiteral("4"));
    QCOMPARE(dev.property(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE")), QStringLiteral("1"));
    QCOMPARE(dev.boardName(), QStringLiteral("NVR4410B"));

    // The bootloader client is gone with the action: the BOOTP port is free again.
    CBootLoaderClient other;
    QVERIFY(other.startSearch());
}

void tst_NeroviaDevActions::detectNothingAndRefuseWhileBusy()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // The budget's ticks pass twenty times sooner; their count is what is checked.
    dev.setTickInterval(50);
    Recorder rec(&dev);
    QVERIFY(dev.detect(0));
    QCOMPARE(dev.action(), CNeroviaDev::ActionDetect);
    // One action at a time: every other one is refused, and nothing is reported for them.
    QVERIFY(!dev.getInfo());
    QVERIFY(!dev.detect(0));
    QVERIFY(!dev.execCli(QStringLiteral("config save")));
    QVERIFY(!dev.upgrade(QStringLiteral("x")));
    QVERIFY(!dev.restart(false));
    QVERIFY(!dev.authenticate(QStringLiteral("u"), QStringLiteral("p")));
    // The refused authenticate() must not have stored its pair, or the running action's later
    // requests would carry credentials nobody accepted.
    QCOMPARE(dev.userId(), QString());
    QCOMPARE(rec.states, QList<CNeroviaDev::State> {CNeroviaDev::StateBusy});
    QVERIFY(rec.wait(20000));
    QVERIFY(rec.failed);
    QCOMPARE(rec.error, CNeroviaDev::ErrorDiscoveryTimeout);
    QCOMPARE(rec.details, QString());
    QVERIFY(rec.idleAtEnd);
    // 0 %, then ten ticks of the 10 s default up to 100 %.
    QList<QPair<int, int>> expected;
    // Eleven pairs, from 0 to 100 in steps of 10. The whole list is compared, so a skipped,
    // repeated or missing last tick fails.
    for (int p = 0; p <= 100; p += 10)
        expected.append({p, 100});
    QCOMPARE(rec.progress, expected);
}

void tst_NeroviaDevActions::restart()
{
    // Silent for longer than the host resends the unanswered command: 17 time-outs of 50 ms
    // take 850 ms.
    QVERIFY2(lab->startSim({QStringLiteral("--reboot-time"), QStringLiteral("1500")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    shortenClock(dev);
    // Replaces the 100 ms of shortenClock(), which would be too long here: 17 * 100 ms is 1700 ms,
    // more than the 1500 ms reboot, and a late resend could reach the device that has just come
    // back.
    dev.setReplyTimeout(50);
    Recorder rec(&dev);
    QVERIFY(dev.restart(false));
    // Busy and Restarting are both passed within the call, so the state list below starts with
    // Busy although it cannot be observed from here.
    QCOMPARE(dev.state(), CNeroviaDev::StateRestarting);
    QVERIFY(rec.wait(40000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionRestart);
    QCOMPARE(rec.states,
        (QList<CNeroviaDev::State> {CNeroviaDev::StateBusy, CNeroviaDev::StateRestarting,
            CNeroviaDev::StateStartingUp, CNeroviaDev::StateIdle}));
    for (const auto &p : std::as_const(rec.progress))
        QCOMPARE(p.second, 100);
}

void tst_NeroviaDevActions::upgrade()
{
    const QString image = lab->writeImage({QStringLiteral("--image-version"),
        QStringLiteral("6.0.1.4.0"), QStringLiteral("--image-size"), QStringLiteral("204800")});
    QVERIFY2(!image.isEmpty(), qPrintable(lab->error));
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    // The comparisons below use the size of the file as written, not the size asked for on the
    // command line, so they hold even if the image carries more than its payload.
    const QByteArray imageBytes = imageFile.readAll();
    QVERIFY2(lab->startSim(QuickDevice), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    shortenClock(dev);
    // Fixes the build before the upgrade, so the new one at the end is proved to be a change.
    QVERIFY(getInfo(dev));
    QCOMPARE(dev.build(false), QStringLiteral("5.2.0.8.1"));

    Recorder rec(&dev);
    QVERIFY(dev.upgrade(image));
    QVERIFY(rec.wait(90000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.action, CNeroviaDev::ActionUpgrade);
    QCOMPARE(rec.states,
        (QList<CNeroviaDev::State> {CNeroviaDev::StateBusy, CNeroviaDev::StateEnteringUpgradeMode,
            CNeroviaDev::StateWaitingForBootLoader, CNeroviaDev::StateTransferring,
            CNeroviaDev::StateStartingUp, CNeroviaDev::StateIdle}));

    // The emulated bootloader got the file byte for byte.
    const QList<QJsonObject> done = lab->events(QStringLiteral("tftp_done"));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().value(QStringLiteral("bytes")).toInt(), int(imageBytes.size()));
    QCOMPARE(done.first().value(QStringLiteral("sha256")).toString(), sha256(imageBytes));

    // About one second per 20 KiB plus ten seconds.
    const int expectedFlash = (int(imageBytes.size()) / 20480 + 10) * 1000;
    // With integer division, 204800 / 20480 + 10 gives 20 seconds, and another 35 seconds on top
    // make a start-up wait of 55000 ms. A few extra bytes in the file do not change the quotient.
    QCOMPARE(dev.flashTime(), expectedFlash);
    QCOMPARE(dev.startupWaitTime(), expectedFlash + 35000);
    QVERIFY(!rec.transfer.isEmpty());
    QCOMPARE(rec.transfer.last(), qMakePair(int(imageBytes.size()), int(imageBytes.size())));
    // The percentage stays below 100 to the end: completion is told by the final signal alone, so
    // a display must not wait for a full count.
    for (const auto &p : std::as_const(rec.progress))
        QVERIFY2(p.second == 100 && p.first >= 0 && p.first < 100, "percentages below 100");

    QVERIFY(dev.isOperational());
    // Asked anew after the upgrade, so the build compared next is what the restarted device
    // reports, not a value kept from before.
    QVERIFY(getInfo(dev));
    QCOMPARE(dev.build(false), QStringLiteral("6.0.1.4.0"));
}

// The host listens from the moment it sends "software upgrade": the bootloader's first request
// starts the free-address search and gets the address as soon as it is found, not a request
// later, and the command is not resent once the bootloader asks.
void tst_NeroviaDevActions::bootLoaderAnsweredOnItsFirstRequest()
{
    const QString image = lab->writeImage({QStringLiteral("--image-version"),
        QStringLiteral("6.0.1.4.0"), QStringLiteral("--image-size"), QStringLiteral("65536")});
    QVERIFY2(!image.isEmpty(), qPrintable(lab->error));
    // The bootloader asks well within the command's eight seconds of resends, and asks again
    // long after the free-address search (well under 100 ms here) is done: half the device's
    // own two seconds for both keeps that order, so an answer to a second request would show.
    QVERIFY2(lab->startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("1000"),
                 QStringLiteral("--bootp-interval"), QStringLiteral("1000"),
                 QStringLiteral("--flash-time"), QStringLiteral("200"),
                 QStringLiteral("--boot-time"), QStringLiteral("200")}),
        qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // Only the search for the restarted device is quicker; the command's resends are not.
    dev.setSearchInterval(200);
    Recorder rec(&dev);
    QVERIFY(dev.upgrade(image));
    QVERIFY(rec.wait(90000));
    QVERIFY2(!rec.failed, qPrintable(rec.details));
    QCOMPARE(rec.states,
        (QList<CNeroviaDev::State> {CNeroviaDev::StateBusy, CNeroviaDev::StateEnteringUpgradeMode,
            CNeroviaDev::StateWaitingForBootLoader, CNeroviaDev::StateTransferring,
            CNeroviaDev::StateStartingUp, CNeroviaDev::StateIdle}));

    const QList<QJsonObject> replies = lab->events(QStringLiteral("bootp_reply"));
    QCOMPARE(replies.size(), 1);
    const double repliedAt = replies.first().value(QStringLiteral("t")).toDouble();
    int asked = 0;
    // Counts the requests up to the moment of the reply. One means that the first request was
    // answered, while a host that had to wait for the second would give two. The times come from
    // the emulator's own log, so both sides share one clock.
    for (const QJsonObject &e : lab->events(QStringLiteral("bootp_request"))) {
        if (e.value(QStringLiteral("t")).toDouble() <= repliedAt)
            ++asked;
    }
    QCOMPARE(asked, 1);
    // The transaction number ties the reply to the first request, which the times alone would not
    // prove.
    QCOMPARE(replies.first().value(QStringLiteral("xid")),
        lab->events(QStringLiteral("bootp_request")).first().value(QStringLiteral("xid")));

    // The command went out, but no more of it once the bootloader had been answered; the
    // command alone is resent for eight seconds.
    int commands = 0;
    for (const QJsonObject &e : lab->events(QStringLiteral("request"))) {
        if (e.value(QStringLiteral("cmd")).toString() != QLatin1String("software upgrade"))
            continue;
        ++commands;
        QVERIFY(e.value(QStringLiteral("t")).toDouble() < repliedAt);
    }
    // Seventeen is the count of a command resent to its end, as in restart(). Fewer than that
    // shows the resending was cut short by the bootloader's request.
    QVERIFY(commands >= 1);
    QVERIFY2(commands < 17, qPrintable(QString::number(commands)));
    QCOMPARE(lab->events(QStringLiteral("flashed")).size(), 1);
}

void tst_NeroviaDevActions::upgradeWithBadImage()
{
    // The image is made for another board, so the host transfers it normally and the bootloader
    // then rejects it. That is why the failure is a start-up error and not a transfer error: the
    // device comes back, but as a bootloader.
    const QString image = lab->writeImage(
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")}, QStringLiteral("bad.bin"));
    QVERIFY2(!image.isEmpty(), qPrintable(lab->error));
    QVERIFY2(lab->startSim(QuickDevice), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    shortenClock(dev);
    Recorder rec(&dev);
    QVERIFY(dev.upgrade(image));
    QVERIFY(rec.wait(90000));
    QVERIFY(rec.failed);
    QCOMPARE(rec.action, CNeroviaDev::ActionUpgrade);
    QCOMPARE(rec.error, CNeroviaDev::ErrorStartup);
    QCOMPARE(rec.details, QStringLiteral("Unexpected bootloader discovery"));
    QVERIFY(!dev.isOperational());
    QCOMPARE(dev.property(QStringLiteral("_BOOTL_INVALID_DOWNLOAD")), QStringLiteral("1"));
    // Tested as a bit, since the announcement may set other flags beside it. This and the
    // properties around it must survive the failure, as they tell the user why the device did not
    // start.
    QVERIFY(dev.property(QStringLiteral("_BOOTL_FLAGS")).toInt() & 0x02);
    QVERIFY(!dev.boardName().isEmpty());
    QVERIFY(!dev.property(QStringLiteral("_MACADDR")).isEmpty());
    QVERIFY(rec.states.contains(CNeroviaDev::StateStartingUp));
}

void tst_NeroviaDevActions::abortDuringUpgrade()
{
    const QString image = lab->writeImage({});
    QVERIFY2(!image.isEmpty(), qPrintable(lab->error));
    QVERIFY2(lab->startSim(QuickDevice), qPrintable(lab->error));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    shortenClock(dev);
    Recorder rec(&dev);
    QVERIFY(dev.upgrade(image));
    // The abort has to hit the moment when the host listens for the bootloader but has not
    // answered it, so the test waits for this state instead of a fixed time.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return dev.state() == CNeroviaDev::StateWaitingForBootLoader; }, 30000));
    dev.abort();
    QCOMPARE(dev.state(), CNeroviaDev::StateIdle);
    QCOMPARE(dev.action(), CNeroviaDev::ActionNone);
    // The bootloader client went with the action: its BOOTP port is free again.
    CBootLoaderClient other;
    QVERIFY(other.startSearch());
    // The test's own client must not go on listening, otherwise it would be taking requests while
    // the checks below assume that nobody does.
    other.stopSearch();
    // The bootloader goes on asking, and nobody answers it any more.
    const int asked = int(lab->events(QStringLiteral("bootp_request")).size());
    QTRY_VERIFY_WITH_TIMEOUT(
        lab->events(QStringLiteral("bootp_request")).size() >= asked + 5, 10000);
    // Five more requests have passed unanswered by now, enough to show that the silence is
    // lasting. An abort ends the action without a final signal, so a caller of abort() must not
    // wait for one.
    QCOMPARE(rec.finals, 0);
    QVERIFY(lab->events(QStringLiteral("bootp_reply")).isEmpty());
    QVERIFY(lab->events(QStringLiteral("tftp_start")).isEmpty());
}

// The client's failures as the device reports them; a request to nobody keeps the action
// running while the test plays the client.
void tst_NeroviaDevActions::mdapErrorMapping_data()
{
    // The enumerations travel through the table as int, which also lets a row hold a number that
    // is no valid error.
    QTest::addColumn<int>("clientError");
    QTest::addColumn<QString>("clientDetails");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("details");
    // The text is the error's name with the client's details in square brackets, and the brackets
    // are left out when the details are empty, whether null or "".
    QTest::newRow("authentication")
        << int(CMdapClient::AuthenticationFailed) << "bad pair"
        << int(CNeroviaDev::ErrorAuthentication) << "AuthenticationFailed[bad pair]";
    QTest::newRow("authentication, no details")
        << int(CMdapClient::AuthenticationFailed) << QString()
        << int(CNeroviaDev::ErrorAuthentication) << "AuthenticationFailed";
    QTest::newRow("file") << int(CMdapClient::FileOpenFailed) << ""
                          << int(CNeroviaDev::ErrorConfigFile) << "FileOpenFailed";
    QTest::newRow("invalid") << int(CMdapClient::InvalidArgument) << "x"
                             << int(CNeroviaDev::ErrorDeviceDied) << "InvalidArgument[x]";
    QTest::newRow("host") << int(CMdapClient::HostInternal) << ""
                          << int(CNeroviaDev::ErrorDeviceDied) << "HostInternal";
    QTest::newRow("device") << int(CMdapClient::DeviceInternal) << "DeviceError"
                            << int(CNeroviaDev::ErrorDeviceDied) << "DeviceInternal[DeviceError]";
    QTest::newRow("retries") << int(CMdapClient::RetriesExhausted) << "ReplyTimeout"
                             << int(CNeroviaDev::ErrorDeviceDied)
                             << "RetriesExhausted[ReplyTimeout]";
    QTest::newRow("encoding") << int(CMdapClient::EncodeDecodeFailed) << ""
                              << int(CNeroviaDev::ErrorGeneral) << "EncodeDecodeFailed";
    QTest::newRow("unknown") << int(CMdapClient::UnknownError) << "UknownError"
                             << int(CNeroviaDev::ErrorGeneral) << "Unknown[UknownError]";
    // A number outside the enumeration falls back to the general error and must neither crash nor
    // go unreported.
    QTest::newRow("out of range") << 99 << "" << int(CNeroviaDev::ErrorGeneral) << "Unknown";
}

void tst_NeroviaDevActions::mdapErrorMapping()
{
    QFETCH(int, clientError);
    QFETCH(QString, clientDetails);
    QFETCH(int, error);
    QFETCH(QString, details);
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // An answer while idle only tells that the device accepts us.
    dev.slotMdapRequestFinished(CMdapReply(), CIpInterface(), QString(), QByteArray());
    QVERIFY(dev.isAccessGranted());
    QCOMPARE(dev.state(), CNeroviaDev::StateIdle);
    // A real request goes out, though no emulator is there to answer it. It keeps the device busy
    // until the test reports the failure through the slot, and the event loop does not run in
    // between, so no genuine time-out can interfere.
    QVERIFY(dev.getInfo());
    Recorder rec(&dev);
    dev.slotMdapRequestFailed(CMdapClient::Error(clientError), clientDetails);
    QCOMPARE(rec.finals, 1);
    QVERIFY(rec.failed);
    QVERIFY(rec.idleAtEnd);
    QCOMPARE(rec.action, CNeroviaDev::ActionGetInfo);
    QCOMPARE(int(rec.error), error);
    QCOMPARE(rec.details, details);
    // The idle answer above granted access, and an authentication failure is the one kind that
    // takes it back. A device that merely fell silent keeps it.
    QCOMPARE(dev.isAccessGranted(), error != CNeroviaDev::ErrorAuthentication);
    // A late failure finds the device idle and changes nothing.
    dev.slotMdapRequestFailed(CMdapClient::Error(clientError), clientDetails);
    QCOMPARE(rec.finals, 1);

    // The client still carries the first request: it refuses the next one, and so does the
    // device, silently.
    Recorder refused(&dev);
    QVERIFY(!dev.getInfo());
    QCOMPARE(dev.state(), CNeroviaDev::StateIdle);
    QCOMPARE(refused.finals, 0);
    // The attempt shows up as a short change to busy and back, without a final signal, so the
    // return value is what tells a caller about the refusal.
    QCOMPARE(refused.states,
        (QList<CNeroviaDev::State> {CNeroviaDev::StateBusy, CNeroviaDev::StateIdle}));
}

void tst_NeroviaDevActions::bootLoaderFailureTable_data()
{
    // The mapping itself is tested in tst_neroviadev; here every bootloader error ends the
    // upgrade action with it.
    QTest::addColumn<int>("clientError");
    // The value 42 matches none of the named errors and covers the fallback. Rows are named after
    // their numbers.
    for (int clientError : {int(CBootLoaderClient::DeviceNotFound),
             int(CBootLoaderClient::SocketFailure), int(CBootLoaderClient::TransferTimeout),
             int(CBootLoaderClient::TransferFileError), int(CBootLoaderClient::SystemError),
             int(CBootLoaderClient::NoFreeAddress), int(CBootLoaderClient::WrongFileRequested),
             int(CBootLoaderClient::TransferAborted), int(CBootLoaderClient::ImageTooLarge), 42})
        QTest::addRow("%d", clientError) << clientError;
}

void tst_NeroviaDevActions::bootLoaderFailureTable()
{
    QFETCH(int, clientError);
    QString details;
    // The expected pair comes from the same static mapping that the device uses, so this test
    // proves that the pair reaches the signal unchanged, not that the mapping is right.
    const int error
        = CNeroviaDev::bootLoaderDownloadError(CBootLoaderClient::Error(clientError), &details);
    QVERIFY(!details.isEmpty());
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    QVERIFY(dev.upgrade(unusedImage()));
    // Attached after upgrade() has started, so the one final signal counted can come from the slot
    // alone, which delivers it before returning.
    Recorder rec(&dev);
    dev.slotBootLoaderDownloadFailed(CBootLoaderClient::Error(clientError));
    QCOMPARE(rec.finals, 1);
    QCOMPARE(rec.action, CNeroviaDev::ActionUpgrade);
    QCOMPARE(int(rec.error), error);
    QCOMPARE(rec.details, details);
    QVERIFY(rec.idleAtEnd);
}

void tst_NeroviaDevActions::upgradeBudgetsAfterTransfer_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("flashTime");
    // Flash time plus 35000 ms, and 90000 ms more if the interface uses DHCP: 20000 + 35000 +
    // 90000 is 145000.
    QTest::addColumn<int>("startupWait");
    QTest::addColumn<int>("percentage");
    // 40000 of 95000 ms done.
    QTest::newRow("204800 bytes") << false << 204800 << 20000 << 55000 << 42;
    // 90000 + 20000 of 90000 + 20000 + 90000 + 55000 ms done.
    QTest::newRow("204800 bytes, dhcp") << true << 204800 << 20000 << 145000 << 43;
    // Here 1000 / 20480 is 0, which leaves the ten fixed seconds, and 10000 + 35000 gives the
    // start-up wait. 40000 of 40000 + 45000 ms done is 47 %.
    QTest::newRow("small image") << false << 1000 << 10000 << 45000 << 47;
}

void tst_NeroviaDevActions::upgradeBudgetsAfterTransfer()
{
    QFETCH(bool, dhcp);
    QFETCH(int, size);
    QFETCH(int, flashTime);
    QFETCH(int, startupWait);
    QFETCH(int, percentage);
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    CIpInterface intf(lab->lab.interfaceIndex(lab->hostNs, QStringLiteral("h0")));
    // The DHCP setting belongs to the interface, so it must be in place before upgrade() works out
    // its time budgets.
    intf.setDhcp(dhcp);
    dev.setInterface(intf);
    Recorder rec(&dev);
    QVERIFY(dev.upgrade(unusedImage()));
    QCOMPARE(rec.progress.last(), qMakePair(0, 100));
    // During an upgrade an unanswered command is no failure, as the device may have restarted
    // without replying. The action moves on to wait for the bootloader, where the same error would
    // have ended a getInfo().
    dev.slotMdapRequestFailed(CMdapClient::RetriesExhausted, QStringLiteral("ReplyTimeout"));
    QCOMPARE(dev.state(), CNeroviaDev::StateWaitingForBootLoader);
    dev.slotBootLoaderAddressAssigned();
    QCOMPARE(dev.state(), CNeroviaDev::StateTransferring);
    QVERIFY(!dev.isOperational());
    dev.slotBootLoaderProgress(size / 2, size);
    // Half way through, the flash time is still the preset 75000 ms. It is worked out from the
    // size when the last byte is reported, so it should not be read as an estimate before then.
    QCOMPARE(dev.flashTime(), 75000);
    dev.slotBootLoaderProgress(size, size);
    QCOMPARE(dev.flashTime(), flashTime);
    QCOMPARE(rec.transfer.last(), qMakePair(size, size));
    dev.slotBootLoaderDownloadFinished();
    QCOMPARE(dev.state(), CNeroviaDev::StateStartingUp);
    QCOMPARE(dev.startupWaitTime(), startupWait);
    QCOMPARE(rec.progress.last(), qMakePair(percentage, 100));
    // A finished download is not a finished upgrade: the device still has to start, and the final
    // signal waits for that.
    QCOMPARE(rec.finals, 0);
    dev.abort();
}

void tst_NeroviaDevActions::diedEndsTheAction()
{
    // Both objects are on the heap so that the test can destroy them at a moment, and in an order,
    // of its own choosing.
    auto dev = std::make_unique<CNeroviaDev>(QStringLiteral("Sim"), DevId, true);
    auto rec = std::make_unique<Recorder>(dev.get());
    QVERIFY(dev->getInfo());
    dev->died();
    QCOMPARE(rec->finals, 1);
    QCOMPARE(rec->error, CNeroviaDev::ErrorDeviceDied);
    QCOMPARE(rec->details, QStringLiteral("Device died"));
    QVERIFY(rec->idleAtEnd);

    // Destroying a busy device reports its action as failed first.
    QVERIFY(dev->detect(0));
    int failures = 0;
    QObject::connect(dev.get(), &CNeroviaDev::actionFailed,
        [&](CNeroviaDev::Action a, CNeroviaDev::Error e, const QString &) {
            QCOMPARE(a, CNeroviaDev::ActionDetect);
            QCOMPARE(e, CNeroviaDev::ErrorDeviceDied);
            ++failures;
        });
    // The recorder goes before the device, because its failure handler asks the device for its
    // state and must not do so while the device is being destroyed. The counting lambda touches
    // local variables alone and may stay connected.
    rec.reset();
    dev.reset();
    QCOMPARE(failures, 1);
}

void tst_NeroviaDevActions::acknowledgedUpgradeCommandIsNoSuccess()
{
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    Recorder rec(&dev);
    QVERIFY(dev.upgrade(unusedImage()));
    // A device that answers "software upgrade" before restarting has upgraded nothing yet.
    dev.slotMdapRequestFinished(
        CMdapReply(CMdapHeader::ExecCli, 12), CIpInterface(), QString(), QByteArray());
    QCOMPARE(rec.finals, 0);
    // The same next state that a command without any answer leads to, so the upgrade goes on alike
    // whether or not the device replies before it restarts.
    QCOMPARE(dev.state(), CNeroviaDev::StateWaitingForBootLoader);
    QCOMPARE(dev.action(), CNeroviaDev::ActionUpgrade);
    // Ends the action quietly, since destroying a device that is still busy would report a
    // failure.
    dev.abort();
}

void tst_NeroviaDevActions::searchesCarryNoPassword()
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    // tshark's capture engine on its own: it starts without tshark's second of looking for
    // capture plug-ins.
    const QString dumpcap = QStandardPaths::findExecutable(QStringLiteral("dumpcap"));
    if (tshark.isEmpty() || dumpcap.isEmpty())
        QSKIP("needs tshark");
    QVERIFY2(lab->startSim({QStringLiteral("--password"), QStringLiteral("Secret42")}),
        qPrintable(lab->error));
    const QString capture = lab->path(QStringLiteral("mdap.pcap"));
    QProcess *cap = lab->lab.start(lab->hostNs,
        {dumpcap, QStringLiteral("-i"), QStringLiteral("h0"), QStringLiteral("-f"),
            QStringLiteral("udp dst port 3235"), QStringLiteral("-a"), QStringLiteral("duration:2"),
            QStringLiteral("-a"), QStringLiteral("packets:16"), QStringLiteral("-w"), capture});
    // If the capture program ends early, the wait ends too instead of using up its fifteen
    // seconds. The output is peeked at, not read, so it remains available.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return cap->state() == QProcess::NotRunning || cap->peek(4096).contains("Capturing on");
        },
        15000));
    CNeroviaDev dev(QStringLiteral("Sim"), DevId, true);
    // Set directly instead of through authenticate(), which would send a request of its own.
    dev.setUserId(QStringLiteral("admin"));
    dev.setPassword(QStringLiteral("Secret42"));
    // Searches and requests for as long as the capture runs ("Capturing on" comes a little
    // before the capture really does); it ends by itself with everything written, after 16
    // datagrams (a round is a search, a request and their replies: three whole rounds at
    // least) or two seconds, whichever comes first.
    while (cap->state() != QProcess::NotRunning) {
        Recorder rec(&dev);
        QVERIFY(dev.detect(0));
        QVERIFY(rec.wait(10000));
        QCOMPARE(rec.result, QStringLiteral("operational"));
        Recorder info(&dev);
        QVERIFY(dev.getInfo());
        QVERIFY(info.wait(10000));
        QVERIFY2(!info.failed, qPrintable(info.details));
        // Spaces the rounds out and keeps the event loop running, through which the end of the
        // capture process is noticed.
        QTest::qWait(200);
    }

    QString out;
    QVERIFY2(lab->lab.run(lab->hostNs,
                 {tshark, QStringLiteral("-r"), capture, QStringLiteral("-T"),
                     QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("udp.payload")},
                 &out),
        qPrintable(lab->lab.lastError()));
    int searches = 0;
    int requests = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // One line of output holds one datagram's payload as hex, so it is decoded before its
        // start is looked at. Datagrams that begin with neither word are passed over.
        const QByteArray payload = QByteArray::fromHex(line.trimmed().toLatin1());
        if (payload.startsWith("ANT-SEARCH")) {
            ++searches;
            QVERIFY2(!payload.contains("Secret42") && !payload.contains("USER-PWD"),
                payload.constData());
        } else if (payload.startsWith("INFO")) {
            ++requests;
            // The opposite check to the one for searches: a search goes to anyone on the network,
            // while a request needs the password to be accepted by this protected device.
            QVERIFY2(payload.contains("USER-PWD:Secret42"), payload.constData());
        }
    }
    // Without these two counts, an empty capture would pass, as the loop would have checked
    // nothing.
    QVERIFY2(searches >= 1, qPrintable(out));
    QVERIFY2(requests >= 1, "the request itself carries the credentials");
}

// Supplies main() with an application object but no display, which gives the sockets, timers and
// processes their event loop. The moc output is included below because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_NeroviaDevActions)
#include "tst_neroviadevactions.moc"
