// The client against a scripted device (mdapresponder) in another network namespace, joined to
// the test's namespace by a veth pair. The test itself runs in a namespace of its own, so the
// client's multicasts reach nothing but the scripted device.

#include "mdapclient.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// The same id the responder puts into ANT-ID; the two must be changed together.
const QString deviceId = QStringLiteral("NVT-DEV-1");

// Everything the client reports, in order, as short texts.
class Recorder : public QObject
{
public:
    // Connects to every signal the tests look at, with the recorder as context, so the connections
    // end with it. The class needs no Q_OBJECT because it only receives, through lambdas. Create
    // it before the first request, or early events are missing.
    explicit Recorder(CMdapClient *client)
    {
        connect(client, &CMdapClient::deviceFound, this,
            [this](const CMdapReply &reply, const CIpInterface &intf) {
                events << QStringLiteral("found ") + reply.antId();
                foundInterfaces << intf;
            });
        connect(client, &CMdapClient::requestFinished, this,
            [this](const CMdapReply &reply, const CIpInterface &intf, const QString &data,
                const QByteArray &bytes) {
                events << QStringLiteral("finished ") + data;
                lastReply = reply;
                lastInterface = intf;
                lastBytes = bytes;
                // Counts finished and failed requests, the two ways a request ends with a result.
                // Tests wait on this number, so an abort must not raise it: "aborted" comes ahead
                // of a failure.
                ++finals;
            });
        connect(client, &CMdapClient::requestFailed, this,
            [this](CMdapClient::Error error, const QString &details) {
                events
                    << QStringLiteral("failed %1 %2").arg(CMdapClient::errorText(error), details);
                lastDetails = details;
                ++finals;
            });
        connect(client, &CMdapClient::requestAborted, this,
            [this] { events << QStringLiteral("aborted"); });
        connect(client, &CMdapClient::requestProgress, this, [this](int done, int total) {
            events << QStringLiteral("progress %1 %2").arg(done).arg(total);
        });
        connect(client, &CMdapClient::warning, this,
            [this](CMdapClient::Warning warning, const QString &details) {
                events << QStringLiteral("warning %1 %2")
                              .arg(CMdapClient::warningText(warning), details);
            });
        connect(client, &CMdapClient::rawDatagram, this,
            [this](const CIpInterface &, const CIpAddress &, quint16, const QString &data) {
                // Counts every datagram the client hands on, including those it then ignores or
                // drops as junk.
                ++rawAll;
                // Replies are counted but not listed in `events`. A RESEND-REPLY- request does not
                // start with this prefix and is listed as the host's own.
                if (data.startsWith(QLatin1String("REPLY-"))) {
                    ++rawReplies;
                    return;
                }
                // The host hears its own requests on the group as well.
                static const QRegularExpression seq(QStringLiteral("SEQ-NR:(\\d+)"));
                const QRegularExpressionMatch m = seq.match(data);
                // A search has no sequence number and is listed as "own -".
                events << QStringLiteral("own ") + (m.hasMatch() ? m.captured(1) : "-");
            });
    }

    // The events without the host's own datagrams.
    QStringList signalsOnly() const
    {
        // Most tests compare this list, since the moment at which the host hears its own multicast
        // is not what they check. uploadProgress() uses the full list for just that order.
        QStringList list;
        for (const QString &e : events) {
            if (!e.startsWith(QLatin1String("own ")))
                list << e;
        }
        return list;
    }

    QStringList events;
    QList<CIpInterface> foundInterfaces;
    CMdapReply lastReply;
    CIpInterface lastInterface;
    QByteArray lastBytes;
    // Kept beside the event text because there a null string and an empty one look the same.
    QString lastDetails;
    int finals = 0;
    int rawReplies = 0;
    int rawAll = 0;
};

} // namespace

// initTestCase() builds the namespaces and the link once; each test then starts its own responder
// with a script, runs a CMdapClient with a Recorder, and compares the recorded signals with the
// requests the device printed. cleanup() ends the device after every test and data row, so script
// counters start at zero each time.
class tst_MdapClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void errorAndWarningTexts();
    void searchWhileIdleAndBusy();
    void replyInThreeDatagrams();
    void wrongContentChecksumRestartsExecCli();
    void wrongContentChecksumExhaustsRetries();
    void deviceStatusFails_data();
    void deviceStatusFails();
    void deviceStatusRestarts_data();
    void deviceStatusRestarts();
    void abortedFourTimesExhaustsRetries();
    void repliesForOthersIgnored();
    void infoTimesOutAtEleventh();
    void uploadProgress();
    void base64Reply();
    void badBase64Reply();
    void endlessReplyGivesUp_data();
    void endlessReplyGivesUp();
    void slotMaySendNextRequest();
    void version10Endpoint();
    void socketErrorFailsRequest();
    void laterDatagramsUseTheReplyInterface();
    void latin1Bytes();
    void junkDatagramsDropped();

private:
    QProcess *startDevice(const QStringList &args);
    QProcess *startDeviceIn(
        const QString &ns, const QString &ifName, const QStringList &args, QByteArray *output);
    static QStringList heardIn(QProcess *process, QByteArray *output);
    QStringList heard(QProcess *device);
    CMdapRequest request(int method) const;

    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    QString hostNs;
    QString devNs;
    int hostIndex = 0;
    QProcess *device = nullptr;
    // Everything the current device has printed since it started. Output is only added, so heard()
    // returns the full history on every call.
    QByteArray deviceOutput;
};

void tst_MdapClient::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    qRegisterMetaType<CMdapReply>();
    qRegisterMetaType<CIpInterface>();
    qRegisterMetaType<CIpAddress>();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    hostNs = lab->addNamespace(QStringLiteral("mhost"));
    devNs = lab->addNamespace(QStringLiteral("mdev"));
    QVERIFY2(!hostNs.isEmpty() && !devNs.isEmpty(), qPrintable(lab->lastError()));
    QVERIFY2(lab->addVeth(hostNs, QStringLiteral("h0"), devNs, QStringLiteral("d0")),
        qPrintable(lab->lastError()));
    QVERIFY2(lab->addAddress(hostNs, QStringLiteral("h0"), QStringLiteral("10.77.3.1/24")),
        qPrintable(lab->lastError()));
    QVERIFY2(lab->addAddress(devNs, QStringLiteral("d0"), QStringLiteral("10.77.3.2/24")),
        qPrintable(lab->lastError()));
    // Kept to tell on which link a reply came in.
    hostIndex = lab->interfaceIndex(hostNs, QStringLiteral("h0"));
    QVERIFY(hostIndex > 0);
    // Comes last, once both ends of the link have their addresses. From here on the sockets of the
    // test, the client's included, belong to the host namespace.
    QVERIFY2(lab->enter(hostNs), qPrintable(lab->lastError()));
}

void tst_MdapClient::cleanupTestCase()
{
    lab.reset();
}

void tst_MdapClient::cleanup()
{
    // Null when the test started no device or the start failed.
    if (device) {
        device->terminate();
        device->waitForFinished(2000);
        device = nullptr; // the lab deletes it
    }
}

QProcess *tst_MdapClient::startDevice(const QStringList &args)
{
    // On failure this becomes null and `deviceOutput` holds what the process printed, which the
    // callers show as the failure message.
    device = startDeviceIn(devNs, QStringLiteral("d0"), args, &deviceOutput);
    return device;
}

QProcess *tst_MdapClient::startDeviceIn(
    const QString &ns, const QString &ifName, const QStringList &args, QByteArray *output)
{
    // Drops the lines of the previous device; an old READY would otherwise end the wait below at
    // once.
    output->clear();
    QProcess *process = lab->start(ns, QStringList {QStringLiteral(MDAP_RESPONDER), ifName} + args);
    // Output may arrive in parts, so the whole text is searched after each read. A wait without
    // output for 5 seconds, or a process that ends, leaves the loop and yields null.
    while (!output->contains("READY\n") && !output->contains("ERROR")) {
        if (!process->waitForReadyRead(5000))
            break;
        *output += process->readAll();
    }
    return output->contains("READY\n") ? process : nullptr;
}

// The requests the device heard, as their datagram texts.
QStringList tst_MdapClient::heard(QProcess *process)
{
    return heardIn(process, &deviceOutput);
}

QStringList tst_MdapClient::heardIn(QProcess *process, QByteArray *output)
{
    // Gives output still on its way up to 100 ms to arrive. A test that needs a certain number of
    // requests under load should poll, as endlessReplyGivesUp() does.
    process->waitForReadyRead(100);
    *output += process->readAll();
    QStringList rx;
    for (const QByteArray &line : output->split('\n')) {
        if (!line.startsWith("RX "))
            continue;
        // Latin-1 maps each byte to one character, so bytes above 127 can be compared directly.
        QString text = QString::fromLatin1(line.mid(3));
        // Turns the responder's escapes back into line breaks, so tests can compare with the
        // datagram as it was sent.
        text.replace(QLatin1String("\\r"), QLatin1String("\r"))
            .replace(QLatin1String("\\n"), QLatin1String("\n"))
            .replace(QLatin1String("\\\\"), QLatin1String("\\"));
        rx << text;
    }
    return rx;
}

CMdapRequest tst_MdapClient::request(int method) const
{
    CMdapRequest r(method);
    // Addresses the scripted device; searches are built without this, as they are meant for any
    // device.
    r.setToAnt(deviceId);
    return r;
}

void tst_MdapClient::errorAndWarningTexts()
{
    const QStringList errors
        = {"NoError", "AuthenticationFailed", "InvalidArgument", "FileOpenFailed", "HostInternal",
            "DeviceInternal", "RetriesExhausted", "EncodeDecodeFailed", "Unknown", "Unknown"};
    // The position in the list is the numeric value, so a change in the order of the enum shows up
    // here. The last entry, 9, and the -1 below try values at and beyond the ends.
    for (int i = 0; i < errors.size(); ++i)
        QCOMPARE(CMdapClient::errorText(i), errors.at(i));
    QCOMPARE(CMdapClient::errorText(-1), QStringLiteral("Unknown"));
    const QStringList warnings = {"NoWarning", "ReplyTimeout", "WrongContentChecksum",
        "DeviceAbortedRequest", "WrongSequenceNumber", "RequestAlreadyFinished", "Unknown"};
    for (int i = 0; i < warnings.size(); ++i)
        QCOMPARE(CMdapClient::warningText(i), warnings.at(i));
}

void tst_MdapClient::searchWhileIdleAndBusy()
{
    // Under "noreply" the device still answers searches but nothing else, which keeps the later
    // request pending for as long as the test needs.
    QVERIFY2(startDevice({QStringLiteral("noreply")}), deviceOutput.constData());
    CMdapClient client(11);
    QCOMPARE(client.state(), int(CMdapClient::Closed));
    QCOMPARE(client.groupAddress(), QHostAddress(QStringLiteral("224.0.0.103")));
    QCOMPARE(client.port(), quint16(3235));
    // The request that close() cuts short would time out after 100 ms instead of 500 ms.
    client.setReplyTimeout(100);
    Recorder rec(&client);

    QVERIFY(client.sendRequest(CMdapRequest(CMdapHeader::AntSearch)));
    // A search opens the sockets but does not occupy the client: it stays Idle and answers arrive
    // through deviceFound.
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    // Polls the filtered list, as the host's own search is recorded too and may come first.
    QTRY_VERIFY2_WITH_TIMEOUT(rec.signalsOnly().contains(QStringLiteral("found NVT-DEV-1")),
        qPrintable(rec.events.join(u'|')), 5000);
    QCOMPARE(rec.foundInterfaces.first().index(), hostIndex);
    QCOMPARE(rec.foundInterfaces.first().address(0).toString(), QStringLiteral("10.77.3.1"));
    // The search carries no headers at all; 46 is the XOR of the bytes before it, line break
    // included.
    QVERIFY(heard(device).contains(QStringLiteral("ANT-SEARCH MDAP/1.1\r\n46")));

    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    // Busy as soon as sendRequest() returns, before anything can have been received.
    QCOMPARE(client.state(), int(CMdapClient::Busy));
    QVERIFY2(!client.sendRequest(CMdapRequest(CMdapHeader::AntSearch)), "busy refuses a search");
    QVERIFY2(!client.sendRequest(request(CMdapHeader::Info)), "busy refuses a request");

    // close() cuts the request short without a signal.
    client.close();
    QCOMPARE(client.state(), int(CMdapClient::Closed));
    // Three times the time-out set above, so a timer left running by close() would have produced a
    // warning by now.
    QTest::qWait(300);
    QCOMPARE(rec.finals, 0);
    QVERIFY2(!rec.signalsOnly().join(u'|').contains(QLatin1String("warning")),
        qPrintable(rec.events.join(u'|')));

    // The next request opens the sockets again.
    QVERIFY(client.sendRequest(CMdapRequest(CMdapHeader::AntSearch)));
    QTRY_COMPARE_WITH_TIMEOUT(rec.foundInterfaces.size(), 2, 5000);
}

void tst_MdapClient::replyInThreeDatagrams()
{
    QVERIFY2(startDevice({QStringLiteral("three")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    // The file name belongs to the request as a whole; the loop at the end checks that only the
    // first datagram carries it.
    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("user.ini"));
    QVERIFY(client.sendRequest(download));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));

    // The numbers add up the pieces of 6, 5 and 7 characters, with the 2 of the checksum counted,
    // while the finished text comes without them. The total is -1 because the length of a download
    // is not known beforehand.
    QCOMPARE(rec.signalsOnly(),
        QStringList(
            {"progress 6 -1", "progress 11 -1", "progress 18 -1", "finished alpha-beta-gamma"}));
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    QCOMPARE(rec.lastReply.seqNr(), 3);
    QVERIFY(rec.lastReply.isLast());
    QCOMPARE(rec.lastInterface.index(), hostIndex);
    // Bytes are filled only for a Base64 reply; text arrives in the data argument.
    QVERIFY(rec.lastBytes.isEmpty());

    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(
            rx.at(i).startsWith(QLatin1String("DOWNLOAD-FILE MDAP/1.1\r\n")), qPrintable(rx.at(i)));
        // Each reply without DONE makes the client ask for the next number, so three pieces take
        // three requests.
        QVERIFY(rx.at(i).contains(QStringLiteral("SEQ-NR:%1\r\n").arg(i + 1)));
        QCOMPARE(rx.at(i).contains(QLatin1String("FILE-NAME:user.ini\r\n")), i == 0);
    }
}

void tst_MdapClient::wrongContentChecksumRestartsExecCli()
{
    QVERIFY2(
        startDevice({QStringLiteral("badsum"), QStringLiteral("1")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    CMdapRequest exec = request(CMdapHeader::ExecCli);
    exec.setCliCommand(QStringLiteral("system info"));
    QVERIFY(client.sendRequest(exec));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));

    // Both replies are 21 characters and 2 of checksum, which gives 23 each time. The progress of
    // the bad reply is reported before its checksum is found wrong, and the count starts again
    // with the retry.
    QCOMPARE(rec.signalsOnly(),
        QStringList({"progress 23 -1", "warning WrongContentChecksum Retry 1", "progress 23 -1",
            "finished result of system info"}));
    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 2);
    // The retry asks the device to send its reply again instead of running the command a second
    // time; the command text is still included.
    QVERIFY2(rx.at(0).startsWith(QLatin1String("EXEC-CLI MDAP/1.1\r\n")), qPrintable(rx.at(0)));
    QVERIFY2(rx.at(1).startsWith(QLatin1String("RESEND-REPLY-EXEC-CLI MDAP/1.1\r\n")),
        qPrintable(rx.at(1)));
    QVERIFY(rx.at(1).contains(QLatin1String("CLI-CMD:system info\r\n")));
}

void tst_MdapClient::wrongContentChecksumExhaustsRetries()
{
    QVERIFY2(
        startDevice({QStringLiteral("badsum"), QStringLiteral("99")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    CMdapRequest exec = request(CMdapHeader::ExecCli);
    exec.setCliCommand(QStringLiteral("system info"));
    QVERIFY(client.sendRequest(exec));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));

    QStringList expected;
    // Three retries are allowed, so the fourth bad reply ends the request. It still reports
    // progress, but fails instead of warning.
    for (int i = 1; i <= 3; ++i)
        expected << "progress 23 -1"
                 << QStringLiteral("warning WrongContentChecksum Retry %1").arg(i);
    expected << "progress 23 -1"
             << "failed RetriesExhausted WrongContentChecksum";
    QCOMPARE(rec.signalsOnly(), expected);
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    const QStringList rx = heard(device);
    // The first request and three retries; no fifth one follows the failure.
    QCOMPARE(rx.size(), 4);
    for (int i = 1; i < 4; ++i)
        QVERIFY(rx.at(i).startsWith(QLatin1String("RESEND-REPLY-EXEC-CLI ")));
}

void tst_MdapClient::deviceStatusFails_data()
{
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<QString>("expected");
    // Tells whether the details must be a null string; the event text alone cannot show that.
    QTest::addColumn<bool>("nullDetails");
    QTest::newRow("-1 unauthorized") << -1 << "failed AuthenticationFailed " << true;
    // For some codes the details repeat the command line, for others they name the device error.
    // The names are compared as the client spells them.
    QTest::newRow("-3 invalid") << -3 << "failed InvalidArgument system info" << false;
    QTest::newRow("-4 device error") << -4 << "failed DeviceInternal DeviceError" << false;
    QTest::newRow("-7 file open") << -7 << "failed FileOpenFailed " << true;
    QTest::newRow("-8 device error") << -8 << "failed DeviceInternal DeviceError" << false;
    QTest::newRow("-10 file access") << -10 << "failed DeviceInternal FileAccessError" << false;
    QTest::newRow("-12 encoding") << -12 << "failed EncodeDecodeFailed system info" << false;
    QTest::newRow("-13 not supported")
        << -13 << "failed DeviceInternal FeatureNotSupported" << false;
    QTest::newRow("-20 unknown") << -20 << "failed Unknown UknownError" << false;
}

void tst_MdapClient::deviceStatusFails()
{
    QFETCH(int, seqNr);
    QFETCH(QString, expected);
    QFETCH(bool, nullDetails);
    QVERIFY2(
        startDevice({QStringLiteral("status"), QString::number(seqNr)}), deviceOutput.constData());
    CMdapClient client(11);
    // Short, so that a timer still running after the failure would show within the wait at the
    // end.
    client.setReplyTimeout(100);
    Recorder rec(&client);
    CMdapRequest exec = request(CMdapHeader::ExecCli);
    exec.setCliCommand(QStringLiteral("system info"));
    QVERIFY(client.sendRequest(exec));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // A status that ends the request gives two signals, the abort first. No warning and no
    // progress come before them, since the status reply has no content.
    QCOMPARE(rec.signalsOnly(), QStringList({"aborted", expected}));
    QCOMPARE(rec.lastDetails.isNull(), nullDetails);
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    QTest::qWait(300); // no time-out follows a failure: three of them would have passed
    QCOMPARE(rec.signalsOnly().size(), 2);
}

void tst_MdapClient::deviceStatusRestarts_data()
{
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<QString>("warning");
    // These codes differ from those in deviceStatusFails_data() in that the client tries again.
    // The script sends the status once, so the second attempt succeeds.
    QTest::newRow("-2 aborted") << -2 << "warning DeviceAbortedRequest Retry 1";
    QTest::newRow("-5 sequence") << -5 << "warning WrongSequenceNumber Retry 1";
    QTest::newRow("-6 content") << -6 << "warning WrongContentChecksum Retry 1";
    QTest::newRow("-9 content") << -9 << "warning WrongContentChecksum Retry 1";
    QTest::newRow("-11 finished") << -11 << "warning RequestAlreadyFinished Retry 1";
}

void tst_MdapClient::deviceStatusRestarts()
{
    QFETCH(int, seqNr);
    QFETCH(QString, warning);
    QVERIFY2(
        startDevice({QStringLiteral("status"), QString::number(seqNr)}), deviceOutput.constData());
    CMdapClient client(11);
    // The pause after an abort is abortedFourTimesExhaustsRetries's matter.
    client.setAbortDelay(50);
    Recorder rec(&client);
    CMdapRequest exec = request(CMdapHeader::ExecCli);
    exec.setCliCommand(QStringLiteral("system info"));
    QVERIFY(client.sendRequest(exec));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // The 6 characters are "fine" and its checksum.
    QCOMPARE(rec.signalsOnly(), QStringList({warning, "progress 6 -1", "finished fine"}));
    // A device status is no content checksum failure: the restart asks afresh.
    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 2);
    QVERIFY2(rx.at(1).startsWith(QLatin1String("EXEC-CLI MDAP/1.1\r\n")), qPrintable(rx.at(1)));
}

void tst_MdapClient::abortedFourTimesExhaustsRetries()
{
    QVERIFY2(startDevice({QStringLiteral("statusalways"), QStringLiteral("-2")}),
        deviceOutput.constData());
    CMdapClient client(11);
    // Each abort is followed by a pause of 250 ms; the count of them is what is checked here,
    // with short ones.
    QCOMPARE(client.abortDelay(), 250);
    client.setAbortDelay(50);
    QCOMPARE(client.abortDelay(), 50);
    Recorder rec(&client);
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 8000));
    // The device aborts every attempt, so the retry limit alone ends this: three warnings, then
    // the failure on the fourth abort.
    QCOMPARE(rec.signalsOnly(),
        QStringList({"warning DeviceAbortedRequest Retry 1", "warning DeviceAbortedRequest Retry 2",
            "warning DeviceAbortedRequest Retry 3",
            "failed RetriesExhausted DeviceAbortedRequest"}));
    QCOMPARE(heard(device).size(), 4);
}

void tst_MdapClient::repliesForOthersIgnored()
{
    // Replies for another host, port, device, method, version and sequence number, then an
    // older sequence number: each is heard (rawDatagram) and ignored until the time-out resend.
    QVERIFY2(startDevice({QStringLiteral("filters")}), deviceOutput.constData());
    CMdapClient client(11);
    // Both time-outs are waited out in full, so this keeps the test short. It must still leave
    // time for a reply to arrive.
    client.setReplyTimeout(200);
    Recorder rec(&client);
    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("user.ini"));
    QVERIFY(client.sendRequest(download));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 8000));

    // The first request meets only replies for others and times out; its repeat brings
    // "part-one|", 9 characters. The request for piece 2 meets a stale reply and times out; its
    // repeat brings the last 10, making 19. The time-out number goes on to 2, so an accepted piece
    // does not reset it.
    QCOMPARE(rec.signalsOnly(),
        QStringList({"warning ReplyTimeout 1", "progress 9 -1", "warning ReplyTimeout 2",
            "progress 19 -1", "finished part-one|part-two"}));
    // Seven for the first request, then the first part, the stale reply and the last part.
    QCOMPARE(rec.rawReplies, 7 + 3);
    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 4);
    QCOMPARE(rx.at(1), rx.at(0)); // the time-out repeats the same datagram
    QCOMPARE(rx.at(3), rx.at(2));
    QVERIFY(rx.at(2).contains(QLatin1String("SEQ-NR:2\r\n")));
}

void tst_MdapClient::infoTimesOutAtEleventh()
{
    QVERIFY2(startDevice({QStringLiteral("noreply")}), deviceOutput.constData());
    CMdapClient client(11);
    // Each datagram waits the request's 500 ms (tst_mdaprequest) unless told otherwise; the
    // count of time-outs is what this test is about, and it runs them short.
    QCOMPARE(client.replyTimeout(request(CMdapHeader::Info)), 500);
    client.setReplyTimeout(50);
    QCOMPARE(client.replyTimeout(request(CMdapHeader::Info)), 50);
    Recorder rec(&client);
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 15000));

    QStringList expected;
    // Ten time-outs lead to a repeat with a warning; the eleventh fails the request without one.
    // That makes 11 datagrams on the wire.
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("warning ReplyTimeout %1").arg(i);
    expected << "failed RetriesExhausted ReplyTimeout";
    QCOMPARE(rec.signalsOnly(), expected);
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 11);
    // A repeat is the same datagram byte for byte, with the sequence number still at 1.
    QCOMPARE(rx.count(rx.first()), 11);
    QCOMPARE(rx.first(),
        QStringLiteral("INFO MDAP/1.1\r\nSEQ-NR:1\r\nTO-ANT:NVT-DEV-1\r\n")
            + mdapChecksum(QStringLiteral("INFO MDAP/1.1\r\nSEQ-NR:1\r\nTO-ANT:NVT-DEV-1\r\n")));
}

void tst_MdapClient::uploadProgress()
{
    QVERIFY2(startDevice({QStringLiteral("upload")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    QString text;
    // Repeats the letters A to W. All are plain ASCII, so 3000 characters are also 3000 bytes.
    for (int i = 0; i < 3000; ++i)
        text += QChar(u'A' + i % 23);
    CMdapRequest upload = request(CMdapHeader::UploadFile);
    upload.setUploadContent(QStringLiteral("user.ini"), text);
    QVERIFY(client.sendRequest(upload));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));

    // The total is the 3000 characters and 2 of checksum, known from the start, unlike in a
    // download. The last piece is reported by the finish alone, whose data is empty.
    QCOMPARE(rec.signalsOnly(), QStringList({"progress 1016 3002", "finished "}));
    // The host hears its own group datagrams: the progress comes before the third one.
    QCOMPARE(
        rec.events, QStringList({"own 1", "own 2", "progress 1016 3002", "own 3", "finished "}));
    QVERIFY(rec.lastReply.isLast());

    const QStringList rx = heard(device);
    QCOMPARE(rx.size(), 3);
    // The responder joins the pieces and checks the sum over all of them, so this proves that none
    // was lost, doubled or out of order. heard() above has to run first, as it reads the output.
    QVERIFY(deviceOutput.contains("UPLOADED 3002 ok"));
    QVERIFY(rx.at(0).contains(QLatin1String("FILE-NAME:user.ini\r\n")));
    QVERIFY(!rx.at(1).contains(QLatin1String("FILE-NAME")));
    QVERIFY(rx.at(2).contains(QLatin1String("SEQ-NR:3 DONE\r\n")));
}

void tst_MdapClient::base64Reply()
{
    QVERIFY2(startDevice({QStringLiteral("base64")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("lang.bin"));
    download.setEncBase64(true);
    QVERIFY(client.sendRequest(download));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // The progress counts the Base64 text and its checksum, 8 + 2, not the 5 decoded bytes. The
    // text argument stays empty and the result is in the bytes.
    QCOMPARE(rec.signalsOnly(), QStringList({"progress 10 -1", "finished "}));
    // The length is given because the data starts with a zero byte, which would otherwise end it.
    QCOMPARE(rec.lastBytes, QByteArray("\x00\x01\x02\xfe\xff", 5));
    QVERIFY(heard(device).value(0).contains(QLatin1String("ENC-BASE64:1\r\n")));
}

void tst_MdapClient::badBase64Reply()
{
    QVERIFY2(startDevice({QStringLiteral("badbase64")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("lang.bin"));
    // The request does not ask for Base64 here: the header in the reply is enough to make the
    // client decode.
    QVERIFY(client.sendRequest(download));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // The content checksum matches, so the piece is counted and only the decoding fails. No retry
    // follows.
    QCOMPARE(rec.signalsOnly(),
        QStringList({"progress 6 -1",
            "failed EncodeDecodeFailed Base64 decoding failed on received data"}));
    QCOMPARE(client.state(), int(CMdapClient::Idle));
}

void tst_MdapClient::endlessReplyGivesUp_data()
{
    QTest::addColumn<int>("pieceLength");
    QTest::addColumn<int>("datagrams");
    // Long pieces pass the length first, short ones the number of pieces. The caps are lowered
    // here (tst_mdapreply checks the real ones without a network).
    QTest::newRow("1000 characters a piece") << 1000 << 20000 / 1000 + 1;
    // Here the length stays far below its cap and piece 301 is the first over the limit of 300.
    QTest::newRow("one character a piece") << 1 << 300 + 1;
}

// A device that sends pieces and never the last one once grew the host's memory without end.
void tst_MdapClient::endlessReplyGivesUp()
{
    QFETCH(int, pieceLength);
    QFETCH(int, datagrams);
    QVERIFY2(startDevice({QStringLiteral("endless"), QString::number(pieceLength)}),
        deviceOutput.constData());
    CMdapClient client(11);
    client.setContentLimits(20000, 300);
    Recorder rec(&client);
    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("user.ini"));
    QVERIFY(client.sendRequest(download));
    // Waits longer than the other tests, as up to 301 requests and replies have to pass one after
    // the other.
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 60000));
    // The client must fail once and stop, not fail again for each further piece.
    QCOMPARE(rec.finals, 1);
    const QStringList events = rec.signalsOnly();
    QVERIFY2(events.last().startsWith(QLatin1String("failed HostInternal the reply grew past")),
        qPrintable(events.last()));
    QCOMPARE(client.state(), int(CMdapClient::Idle));
    // Every piece up to the cap was asked for, and none after it.
    auto requestsHeard = [this] {
        // Called for its effect: it moves new output into `deviceOutput`, where the requests are
        // counted without unpacking each line.
        heard(device);
        return deviceOutput.count("RX DOWNLOAD-FILE");
    };
    QTRY_COMPARE_WITH_TIMEOUT(requestsHeard(), qsizetype(datagrams), 10000);
}

void tst_MdapClient::slotMaySendNextRequest()
{
    QVERIFY2(startDevice({QStringLiteral("good")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    QList<bool> accepted;
    connect(&client, &CMdapClient::requestFinished, this, [&] {
        // Limits the chain to two further requests. The device answers every one, so without this
        // each finish would start another.
        if (accepted.size() < 2)
            accepted << client.sendRequest(request(CMdapHeader::Info));
    });
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals == 3; }, 5000));
    // The client has to be ready for a new request by the time it emits the signal; if it were
    // still Busy, sendRequest() would return false here.
    QCOMPARE(accepted, QList<bool>({true, true}));
    QCOMPARE(rec.signalsOnly().count(QStringLiteral("finished fine")), 3);
    QCOMPARE(heard(device).size(), 3);
}

void tst_MdapClient::version10Endpoint()
{
    // The 0 fills the place of the count, which the responder reads by position.
    QVERIFY2(startDevice({QStringLiteral("good"), QStringLiteral("0"), QStringLiteral("--v10")}),
        deviceOutput.constData());
    CMdapClient client(10);
    QCOMPARE(client.groupAddress(), QHostAddress(QStringLiteral("239.255.255.0")));
    QCOMPARE(client.port(), quint16(65000));
    Recorder rec(&client);
    // The version is given to the request as well as to the client; the client's own sets the
    // group and port.
    CMdapRequest info(CMdapHeader::Info, 10);
    info.setToAnt(deviceId);
    QVERIFY(client.sendRequest(info));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    QCOMPARE(rec.signalsOnly(), QStringList({"progress 6 -1", "finished fine"}));
    QCOMPARE(rec.lastReply.mdapVersion(), 10);
    QVERIFY(heard(device).value(0).startsWith(QLatin1String("INFO MDAP/1.0\r\n")));
}

void tst_MdapClient::socketErrorFailsRequest()
{
    QVERIFY2(startDevice({QStringLiteral("good")}), deviceOutput.constData());
    // Someone holds the port without sharing it: the receive socket cannot be bound.
    auto *squatter = new QUdpSocket(this);
    QVERIFY2(squatter->bind(QHostAddress::AnyIPv4, 3235, QUdpSocket::DontShareAddress),
        qPrintable(squatter->errorString()));
    CMdapClient client(11);
    Recorder rec(&client);
    // The warning is expected: the test also fails if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("receive socket error")));
    // The request is accepted even though the socket cannot be opened; the error is reported
    // through requestFailed.
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    QCOMPARE(rec.signalsOnly(), QStringList({"failed HostInternal "}));
    QVERIFY(rec.lastDetails.isNull());
    // Closed rather than Idle, which is what lets the next request try to open the sockets again.
    QCOMPARE(client.state(), int(CMdapClient::Closed));
    QVERIFY2(heard(device).isEmpty(), "nothing is sent on a failed open");

    // Once the port is free again, the next request opens the sockets afresh.
    delete squatter;
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 1; }, 5000));
    QCOMPARE(rec.signalsOnly().last(), QStringLiteral("finished fine"));
}

void tst_MdapClient::laterDatagramsUseTheReplyInterface()
{
    // A second link to a second device that hears everything but answers only searches.
    const QString otherNs = lab->addNamespace(QStringLiteral("mdevb"));
    QVERIFY2(!otherNs.isEmpty(), qPrintable(lab->lastError()));
    QVERIFY2(lab->addVeth(hostNs, QStringLiteral("h1"), otherNs, QStringLiteral("d1")),
        qPrintable(lab->lastError()));
    // Takes the second link away however the test ends, so that the following tests have one link
    // again. Guards run in reverse order: the client goes first, then the second device, then the
    // link.
    const auto removeLink = qScopeGuard([&] {
        lab->ip(hostNs, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("h1")});
    });
    QVERIFY(lab->addAddress(hostNs, QStringLiteral("h1"), QStringLiteral("10.77.4.1/24")));
    QVERIFY(lab->addAddress(otherNs, QStringLiteral("d1"), QStringLiteral("10.77.4.2/24")));
    const int otherIndex = lab->interfaceIndex(hostNs, QStringLiteral("h1"));

    QByteArray otherOutput;
    QProcess *other
        = startDeviceIn(otherNs, QStringLiteral("d1"), {QStringLiteral("noreply")}, &otherOutput);
    QVERIFY2(other, otherOutput.constData());
    const auto endOther = qScopeGuard([other] {
        other->terminate();
        other->waitForFinished(2000);
    });
    QVERIFY2(startDevice({QStringLiteral("three")}), deviceOutput.constData());

    CMdapClient client(11);
    Recorder rec(&client);
    // Both links must be open before the request; the interface list may lag a poll behind.
    const auto foundOn = [&](int index) {
        for (const CIpInterface &intf : std::as_const(rec.foundInterfaces)) {
            if (intf.index() == index)
                return true;
        }
        return false;
    };
    // Searches up to 20 times, 300 ms apart, until a device was found on both links. Without this
    // the first download might go out on one link only and the count for the second device would
    // be wrong.
    for (int i = 0; i < 20 && !(foundOn(hostIndex) && foundOn(otherIndex)); ++i) {
        QVERIFY(client.sendRequest(CMdapRequest(CMdapHeader::AntSearch)));
        QTest::qWait(300);
    }
    QVERIFY2(foundOn(hostIndex) && foundOn(otherIndex), qPrintable(rec.events.join(u'|')));

    CMdapRequest download = request(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("user.ini"));
    // The second round shows that the choice of link lasts for one request only: its first
    // datagram goes out on both links again.
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(client.sendRequest(download));
        QTRY_COMPARE_WITH_TIMEOUT(rec.finals, round, 5000);
        QCOMPARE(rec.signalsOnly().last(), QStringLiteral("finished alpha-beta-gamma"));
        QCOMPARE(rec.lastInterface.index(), hostIndex);
    }

    const auto downloads = [](const QStringList &rx) {
        QStringList list;
        for (const QString &d : rx) {
            if (d.startsWith(QLatin1String("DOWNLOAD-FILE ")))
                list << d.section(QLatin1String("SEQ-NR:"), 1).section(u'\r', 0, 0);
        }
        return list;
    };
    QCOMPARE(downloads(heard(device)), QStringList({"1", "2", "3", "1", "2", "3"}));
    // The first datagram of each request goes out on every link, the rest only where the
    // first reply came from.
    QCOMPARE(downloads(heardIn(other, &otherOutput)), QStringList({"1", "1"}));
}

void tst_MdapClient::latin1Bytes()
{
    QVERIFY2(startDevice({QStringLiteral("latin1")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    // The last character is above 127 but fits in one Latin-1 byte; as UTF-8 it would take two and
    // the comparisons below would fail.
    const QString command = QStringLiteral("echo caf") + QChar(0xe9);
    CMdapRequest exec = request(CMdapHeader::ExecCli);
    exec.setCliCommand(command);
    QVERIFY(client.sendRequest(exec));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // The device adds the bytes FF and 80, which must come back as the characters with the same
    // numbers.
    QCOMPARE(rec.signalsOnly().last(),
        QStringLiteral("finished ") + command + QStringLiteral(" \u00ff\u0080"));
    QVERIFY(heard(device).value(0).contains(
        QStringLiteral("CLI-CMD:") + command + QStringLiteral("\r\n")));
}

void tst_MdapClient::junkDatagramsDropped()
{
    QVERIFY2(startDevice({QStringLiteral("garbage")}), deviceOutput.constData());
    CMdapClient client(11);
    Recorder rec(&client);
    // The junk would fill the log with warnings. The guard below sets the rules back even if a
    // check fails.
    QLoggingCategory::setFilterRules(QStringLiteral("nerovia.net.mdap.warning=false"));
    const auto restoreLog = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(client.sendRequest(request(CMdapHeader::Info)));
    QVERIFY(NeroviaTest::waitFor([&] { return rec.finals > 0; }, 5000));
    // No junk datagram may leave a trace in the signals: no warning, no retry, no extra progress.
    QCOMPARE(rec.signalsOnly(), QStringList({"progress 6 -1", "finished fine"}));
    // Six junk datagrams, the reply, and the host's own request.
    QTRY_COMPARE_WITH_TIMEOUT(rec.rawAll, 8, 2000);
}

// The client needs an event loop but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_MdapClient)
#include "tst_mdapclient.moc"
