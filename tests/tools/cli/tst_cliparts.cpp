/*
 * Runs table-driven checks on the helpers behind the command-line program and on the built program
 * itself. Qt Test calls a slot named X_data before the slot X, and X then runs once for each row,
 * fetching its columns by name and type. Helpers are called directly, and those that print write
 * into a temporary stream that fileContent reads back. Whole-program checks start a child process,
 * through runCli or QProcess, and judge its exit code, its output or what /proc shows of it. A
 * failed QVERIFY or QCOMPARE returns from the slot at once, so later lines may rely on what
 * earlier ones established.
 */
#include "clioutput.h"
#include "clirunner.h"
#include "devicecommand.h"
#include "fleetupgrade.h"
#include "hostprobe.h"
#include "listcommand.h"
#include "mdapclient.h"
#include "passwordsource.h"
#include "progressprinter.h"
#include "recovercommand.h"
#include "startupprogress.h"
#include "upgradecommand.h"
#include "upgradesession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

// The parts of nerovia-cli that need no network, and its command line as a user meets it.

class tst_CliParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object and runs them in the order declared here.
    // The pairing with a data slot is by name alone, so renaming one without the other leaves
    // QFETCH without its columns.
    void procNetUdp_data();
    void procNetUdp();
    void socketInode_data();
    void socketInode();
    void formatBytes_data();
    void formatBytes();
    void barLine();
    void progressModes_data();
    void progressModes();
    void startupPosition_data();
    void startupPosition();
    void startupProgress_data();
    void startupProgress();
    void passwordFirstLine_data();
    void passwordFirstLine();
    void passwordFromFileBeforeEnvironment();
    void passwordFileMissing();
    void passwordFromFifo();
    void passwordFifoWithoutWriterEnds();
    void passwordFifoWithoutWriterObeysSigterm();
    void passwordKeepsCoreDumpsAway_data();
    void passwordKeepsCoreDumpsAway();
    void startupWait_data();
    void startupWait();
    void commandLine_data();
    void commandLine();
    void helpLoadsNoNetworkLibrary_data();
    void helpLoadsNoNetworkLibrary();
    void helpListsExitCodes_data();
    void helpListsExitCodes();
    void failureTextsNameNoWizard_data();
    void failureTextsNameNoWizard();
    void failureTextsTellAnswersFromSilence_data();
    void failureTextsTellAnswersFromSilence();
    void macNotation_data();
    void macNotation();
    void jsonEscapesControls_data();
    void jsonEscapesControls();
    void consoleRunsTheStepsWithoutPauses();
};

namespace {

const QByteArray udpTable
    = "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode ref pointer drops\n"
      "  481: 00000000:0043 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
      "0 31337 2 0000000000000000 0\n"
      "  485: 0100007F:0045 00000000:0000 07 00000000:00000000 00:00000000 00000000   101        "
      "0 4242 2 0000000000000000 0\n"
      "  486: 0100A8C0:0045 00000000:0000 07 00000000:00000000 00:00000000 00000000    65        "
      "0 777 2 0000000000000000 0\n"
      "garbage line\n"
      "  487: ZZZZZZZZ:0043 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
      "0 1 2 0000000000000000 0\n"
      "  488: 00000000:43 00000000:0000 07\n";

} // namespace

// Addresses, inodes and uids are parallel lists, one entry per expected socket in table order.
// They must have equal length, because the test indexes all three with the same counter.
void tst_CliParts::procNetUdp_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<quint64>>("inodes");
    QTest::addColumn<QList<uint>>("uids");
    QTest::newRow("bootp") << 67 << QStringList {"0.0.0.0"} << QList<quint64> {31337}
                           << QList<uint> {0};
    // Two sockets share port 69 under different addresses and users, so the parser must return all
    // matches and not stop at the first.
    QTest::newRow("tftp") << 69 << QStringList {"127.0.0.1", "192.168.0.1"}
                          << QList<quint64> {4242, 777} << QList<uint> {101, 65};
    // No line has port 68, and the malformed lines must not turn up as matches either.
    QTest::newRow("none") << 68 << QStringList {} << QList<quint64> {} << QList<uint> {};
}

void tst_CliParts::procNetUdp()
{
    QFETCH(int, port);
    QFETCH(QStringList, addresses);
    QFETCH(QList<quint64>, inodes);
    QFETCH(QList<uint>, uids);
    const QList<CHostProbe::UdpSocket> sockets
        = CHostProbe::parseProcNetUdp(udpTable, quint16(port));
    // Comparing the sizes first keeps the at() calls below in range, since a mismatch leaves the
    // test here.
    QCOMPARE(sockets.size(), addresses.size());
    for (int i = 0; i < sockets.size(); ++i) {
        QCOMPARE(sockets.at(i).address.toString(), addresses.at(i));
        QCOMPARE(sockets.at(i).inode, inodes.at(i));
        QCOMPARE(sockets.at(i).uid, uids.at(i));
        QCOMPARE(int(sockets.at(i).port), port);
    }
    // Nothing but a header, or nothing at all.
    QVERIFY(CHostProbe::parseProcNetUdp(udpTable.left(udpTable.indexOf('\n')), 67).isEmpty());
    // Empty input stands for a table that could not be read or has no content; it must give an
    // empty list just as the bare header does.
    QVERIFY(CHostProbe::parseProcNetUdp(QByteArray(), 67).isEmpty());
}

// Zero is the answer for "not a socket". The rows cover another link type, a plain path, a missing
// bracket and a number that is only partly digits: "12a" must give 0 and not 12.
void tst_CliParts::socketInode_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<quint64>("inode");
    QTest::newRow("socket") << QByteArray("socket:[31337]") << quint64(31337);
    QTest::newRow("pipe") << QByteArray("pipe:[31337]") << quint64(0);
    QTest::newRow("file") << QByteArray("/dev/null") << quint64(0);
    QTest::newRow("unclosed") << QByteArray("socket:[31337") << quint64(0);
    QTest::newRow("letters") << QByteArray("socket:[12a]") << quint64(0);
    QTest::newRow("empty") << QByteArray() << quint64(0);
}

void tst_CliParts::socketInode()
{
    QFETCH(QByteArray, link);
    QFETCH(quint64, inode);
    QCOMPARE(CHostProbe::socketInode(link), inode);
}

// The unit changes exactly at 1024: 1023 stays in whole bytes, while 1024 becomes "1.0 KiB". From
// there on one decimal is shown, so 1536 / 1024 gives "1.5 KiB".
void tst_CliParts::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KiB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KiB";
    QTest::newRow("2M") << qint64(2 * 1024 * 1024) << "2.0 MiB";
}

void tst_CliParts::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(CProgressPrinter::formatBytes(bytes), text);
}

void tst_CliParts::barLine()
{
    // Half of ten cells is five. Values outside 0 to 100 are clamped, so 150 fills the bar and -5
    // leaves it empty instead of giving a cell count beyond the width or below zero.
    QCOMPARE(CProgressPrinter::bar(50, 10), QString("[#####.....]"));
    QCOMPARE(CProgressPrinter::bar(150, 4), QString("[####]"));
    QCOMPARE(CProgressPrinter::bar(-5, 4), QString("[....]"));
    QCOMPARE(CProgressPrinter::percent(32768, 65536), 50);
    // More bytes done than the total still gives 100. A total of 0 must give 0 and not divide by
    // zero, and a negative count gives 0 too.
    QCOMPARE(CProgressPrinter::percent(70000, 65536), 100);
    QCOMPARE(CProgressPrinter::percent(10, 0), 0);
    QCOMPARE(CProgressPrinter::percent(-1, 10), 0);
    // The rate is in bytes per second: 12595.2 / 1024 is 12.3 KiB/s. The sizes scale the same way,
    // 32768 to 32.0 KiB and 65536 to 64.0 KiB.
    QCOMPARE(CProgressPrinter::barLine(50, 32768, 65536, 12595.2, 10),
        QString("[#####.....]  50%  32.0 KiB/64.0 KiB  12.3 KiB/s"));
}

namespace {

// Returns all that was written to the stream so far without closing it. Flushing first hands
// buffered output to the file before the rewind. The loop reads on until end of file, which leaves
// the position at the end and allows writing to go on there, so a printer still at work can be
// polled with this.
QByteArray fileContent(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, int(n));
    return bytes;
}

} // namespace

// The column "lines" counts line feeds. The 21 updates from 0 to 1000 give 21 JSON lines; line
// mode prints at 0, 10, ... 100 percent, which is 11; the bar redraws after a carriage return and
// gets its single line feed at the end.
void tst_CliParts::progressModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    // 0..1000 in steps of 50: the bar redraws every time, lines come at every tenth.
    QTest::newRow("bar") << int(CProgressPrinter::ModeBar) << 1 << QByteArray("\r[..........]   0%")
                         << QByteArray("[##########] 100%  1000 B/1000 B");
    QTest::newRow("lines") << int(CProgressPrinter::ModeLines) << 11
                           << QByteArray("transfer: 0% 0 B/1000 B")
                           << QByteArray("transfer: 100% 1000 B/1000 B");
    // The JSON keys come out in alphabetical order, so the rate stands first. Its value depends on
    // timing, which is why the expected start stops right before it and the rest is matched from
    // the end of the line.
    QTest::newRow("json") << int(CProgressPrinter::ModeJson) << 21
                          << QByteArray("{\"bytes_per_second\":")
                          << QByteArray("\"done\":1000,\"event\":\"progress\",\"percent\":100,"
                                        "\"phase\":\"transfer\",\"total\":1000}");
}

void tst_CliParts::progressModes()
{
    QFETCH(int, mode);
    QFETCH(int, lines);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    // Both streams of the output are the same temporary file, so the captured text is complete
    // whichever of them the printer uses.
    CCliOutput output(out, out);
    // The output's JSON setting and the printer's mode are separate, and the test keeps them in
    // step.
    output.setJson(mode == CProgressPrinter::ModeJson);
    CProgressPrinter printer(&output);
    printer.setMode(CProgressPrinter::Mode(mode));
    printer.setBarWidth(10);
    printer.begin("transfer");
    for (int done = 0; done <= 1000; done += 50)
        printer.update(done, 1000);
    printer.end();
    const QByteArray text = fileContent(out);
    std::fclose(out);
    QCOMPARE(text.count('\n'), lines);
    QVERIFY2(text.startsWith(first), text.constData());
    // Trimming drops the bar's leading carriage return and the final line feed. The last part is
    // then the last redraw or the last line, not an empty piece.
    const QList<QByteArray> parts
        = text.trimmed().split(mode == CProgressPrinter::ModeBar ? '\r' : '\n');
    // The rate varies from run to run. It follows the checked text in bar and line mode, so that
    // is matched as a prefix; in JSON it precedes the text, so that is matched as a suffix.
    const bool matches = mode == CProgressPrinter::ModeJson ? parts.last().endsWith(last)
                                                            : parts.last().startsWith(last);
    QVERIFY2(matches, text.constData());
}

// The total wait includes the flash. With a flash of 10000 ms in 45000 ms the start has 35000 ms,
// so at 27500 ms it stands at (27500 - 10000) / 35000 = 50 percent. The percentage is rounded
// down: 9999 of 10000 is 99.
void tst_CliParts::startupPosition_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("flash");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("percent");
    const int flashing = CStartupProgress::PhaseFlashing;
    const int starting = CStartupProgress::PhaseStarting;
    QTest::newRow("begin") << qint64(0) << 10000 << 45000 << flashing << 0;
    QTest::newRow("half the flash") << qint64(5000) << 10000 << 45000 << flashing << 50;
    QTest::newRow("flash nearly done") << qint64(9999) << 10000 << 45000 << flashing << 99;
    QTest::newRow("start begins") << qint64(10000) << 10000 << 45000 << starting << 0;
    QTest::newRow("half the start") << qint64(27500) << 10000 << 45000 << starting << 50;
    // Only the device's answer completes the start.
    QTest::newRow("wait used up") << qint64(45000) << 10000 << 45000 << starting << 99;
    QTest::newRow("beyond the wait") << qint64(90000) << 10000 << 45000 << starting << 99;
    // A flash longer than the whole wait is cut to the wait: 5000 of 10000 ms gives 50 percent,
    // where 5000 of 60000 would give 8.
    QTest::newRow("flash longer than the wait") << qint64(5000) << 60000 << 10000 << flashing << 50;
    // Here the cut flash uses up the wait and nothing is left for the start. The expected 99 also
    // pins that a remaining time of zero is not used as a divisor.
    QTest::newRow("no time to start") << qint64(10000) << 60000 << 10000 << starting << 99;
    QTest::newRow("no flash time") << qint64(0) << 0 << 1000 << starting << 0;
    QTest::newRow("no time at all") << qint64(0) << 0 << 0 << starting << 99;
    // A negative elapsed time counts as the beginning, so the percentage cannot go below zero.
    QTest::newRow("clock before start") << qint64(-5) << 1000 << 2000 << flashing << 0;
}

void tst_CliParts::startupPosition()
{
    QFETCH(qint64, elapsed);
    QFETCH(int, flash);
    QFETCH(int, total);
    QFETCH(int, phase);
    QFETCH(int, percent);
    const CStartupProgress::Position p = CStartupProgress::position(elapsed, flash, total);
    QCOMPARE(int(p.phase), phase);
    QCOMPARE(p.percent, percent);
}

// With a flash of 60000 ms one percent takes 600 ms. A row that starts and ends at once therefore
// sees only 0 percent from the clock, and its whole text can be compared.
void tst_CliParts::startupProgress_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("flashMs");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("shown");
    // The device answers at once: the flash and the start are complete together.
    QTest::newRow("bar, answered") << int(CProgressPrinter::ModeBar) << 60000 << true
                                   << QByteArray("\r[..........]   0%  flashing"
                                                 "\r[##########] 100%  flashing\n"
                                                 "\r[##########] 100%  starting\n");
    QTest::newRow("lines, answered") << int(CProgressPrinter::ModeLines) << 60000 << true
                                     << QByteArray("flashing: 0%\nflashing: 100%\n"
                                                   "starting: 100%\n");
    QTest::newRow("json, answered")
        << int(CProgressPrinter::ModeJson) << 60000 << true
        << QByteArray("{\"event\":\"progress\",\"percent\":0,\"phase\":\"flashing\"}\n"
                      "{\"event\":\"progress\",\"percent\":100,\"phase\":\"flashing\"}\n"
                      "{\"event\":\"progress\",\"percent\":100,\"phase\":\"starting\"}\n");
    // The wait ends otherwise: the line ends where it stands.
    QTest::newRow("bar, stopped") << int(CProgressPrinter::ModeBar) << 60000 << false
                                  << QByteArray("\r[..........]   0%  flashing\n");
    QTest::newRow("lines, stopped")
        << int(CProgressPrinter::ModeLines) << 60000 << false << QByteArray("flashing: 0%\n");
    // A short flash: the clock moves the progress on to the start by itself.
    QTest::newRow("lines, through the flash") << int(CProgressPrinter::ModeLines) << 600 << true
                                              << QByteArray("flashing: 100%\nstarting: ");
}

// Follows a progress from start() to one of its two ends: finish() completes both phases, stop()
// leaves the last percentage standing. Both must leave it no longer running. Rows with a flash
// below 1000 ms additionally let the clock carry the progress into the second phase.
void tst_CliParts::startupProgress()
{
    QFETCH(int, mode);
    QFETCH(int, flashMs);
    QFETCH(bool, answered);
    QFETCH(QByteArray, shown);
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    CCliOutput output(out, out);
    output.setJson(mode == CProgressPrinter::ModeJson);
    CProgressPrinter printer(&output);
    printer.setMode(CProgressPrinter::Mode(mode));
    printer.setBarWidth(10);
    CStartupProgress startup(&printer);
    startup.start(flashMs, 100000);
    QVERIFY(startup.isRunning());
    // The QTRY macro keeps the event loop running while it polls, which lets timer-driven progress
    // advance. The start phase would last 99400 ms with a flash of 600 ms, so it is still far from
    // done when "starting" appears.
    if (flashMs < 1000)
        QTRY_VERIFY_WITH_TIMEOUT(fileContent(out).contains("starting"), 20000);
    if (answered)
        startup.finish();
    else
        startup.stop();
    QVERIFY(!startup.isRunning());
    const QByteArray text = fileContent(out);
    std::fclose(out);
    // How many steps the clock printed in between depends on the machine's load. For a short flash
    // only the beginning, the change of phase and the end are therefore compared.
    if (flashMs < 1000) {
        QVERIFY2(text.startsWith("flashing: 0%\n"), text.constData());
        QVERIFY2(text.contains(shown), text.constData());
        QVERIFY2(text.endsWith("starting: 100%\n"), text.constData());
    } else {
        QCOMPARE(text, shown);
    }
}

// Only the line ending is removed, either \n or \r\n, along with whatever follows it. Blanks
// belong to the password: " se cret \n" gives " se cret ", so trimming the line would break such
// passwords.
void tst_CliParts::passwordFirstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QByteArray("secret") << "secret";
    QTest::newRow("newline") << QByteArray("secret\n") << "secret";
    QTest::newRow("crlf") << QByteArray("secret\r\nsecond") << "secret";
    QTest::newRow("blanks kept") << QByteArray(" se cret \n") << " se cret ";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("only newline") << QByteArray("\n") << "";
    QTest::newRow("utf8") << QByteArray("p\xc3\xa4ss\n") << QString::fromUtf8("p\xc3\xa4ss");
}

void tst_CliParts::passwordFirstLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QCOMPARE(CPasswordSource::firstLine(content), password);
}

// Goes down the order of sources with one setup: the file while both are present, then the
// variable with no file named, then neither. The variable has to be set before the first call, or
// that call would not show that the file wins.
void tst_CliParts::passwordFromFileBeforeEnvironment()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("pw"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("from-file\n");
    f.close();
    // Owner-only access comes first, because the same file must give no warning here and give one
    // further down, after its permissions have been widened.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    qputenv(CPasswordSource::EnvironmentVariable, "from-env");
    QString password;
    QString error;
    QString warning;
    QCOMPARE(CPasswordSource::fromFileOrEnvironment(f.fileName(), &password, &error, &warning),
        CPasswordSource::Found);
    QCOMPARE(password, QString("from-file"));
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
    QCOMPARE(CPasswordSource::fromFileOrEnvironment(QString(), &password, &error),
        CPasswordSource::Found);
    QCOMPARE(password, QString("from-env"));
    qunsetenv(CPasswordSource::EnvironmentVariable);
    // NotGiven must leave the caller's string alone. The marker text shows that, where an empty
    // string could not be told from one that had been cleared.
    password = "untouched";
    QCOMPARE(CPasswordSource::fromFileOrEnvironment(QString(), &password, &error),
        CPasswordSource::NotGiven);
    QCOMPARE(password, QString("untouched"));
    // Readable by everyone: still used, with a warning.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QCOMPARE(CPasswordSource::fromFileOrEnvironment(f.fileName(), &password, &error, &warning),
        CPasswordSource::Found);
    QVERIFY(warning.contains("readable by other users"));
}

// A file that was named but cannot be read is Failed, not NotGiven: a caller can then report the
// path instead of going on as if no password had been offered.
void tst_CliParts::passwordFileMissing()
{
    QString password;
    QString error;
    QCOMPARE(CPasswordSource::fromFileOrEnvironment("/nonexistent/pw", &password, &error),
        CPasswordSource::Failed);
    QVERIFY(error.contains("/nonexistent/pw"));
}

void tst_CliParts::passwordFromFifo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("pw");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it too, so the writer has to run in a
    // process of its own and can be waited for only after the password was read.
    QProcess writer;
    // The path is passed as the shell's first argument and quoted there, so it is not parsed as
    // part of the script. The second line written shows that reading from a stream also stops at
    // the first line.
    writer.start("sh", {"-c", "printf 'from-fifo\\nsecond line\\n' > \"$1\"", "sh", fifo});
    QVERIFY(writer.waitForStarted());
    QString password;
    QString error;
    QCOMPARE(
        CPasswordSource::fromFileOrEnvironment(fifo, &password, &error), CPasswordSource::Found);
    QCOMPARE(password, QString("from-fifo"));
    QVERIFY(writer.waitForFinished());
}

// A FIFO nobody writes to once blocked nerovia-cli in open() for ever.
void tst_CliParts::passwordFifoWithoutWriterEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("pw");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The limit given to runCli lies 30 seconds beyond the program's own wait for a stream. The
    // program can thus give up by itself, and a run cut off by the limit shows up as not finished.
    const CliRun run = runCli({}, {"info", "NOSUCH", "--password-file", fifo, "--timeout", "1"},
        CPasswordSource::StreamWaitMs + 30000);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("nothing arrived"), qPrintable(run.describe()));
}

// The wait for a silent FIFO must be open to interruption. The test first makes sure that the
// program has reached this wait, then signals it and expects it to end long before the wait would
// run out.
void tst_CliParts::passwordFifoWithoutWriterObeysSigterm()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("pw");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess cli;
    cli.start(cliPath(), {"info", "NOSUCH", "--password-file", fifo, "--timeout", "1"});
    QVERIFY(cli.waitForStarted());
    // Once the FIFO is open the program waits for its writer; that is when the signal comes.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(cli.processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The entries in /proc/PID/fd are links, and one that leads to a FIFO is neither a
            // file nor a directory to Qt. Without the System filter it would be missing from the
            // listing.
            for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System))
                if (fd.symLinkTarget() == fifo)
                    return true;
            return false;
        }(),
        20000);
    ::kill(pid_t(cli.processId()), SIGTERM);
    // Half the stream wait is the limit, so a program that ignored the signal and merely ran into
    // its own timeout would fail here.
    QVERIFY(cli.waitForFinished(CPasswordSource::StreamWaitMs / 2));
    // 130 is the code the commands' help lists as well. It shows that the program ended through
    // its own exit path and was not simply killed by the signal.
    QCOMPARE(cli.exitCode(), 130);
}

void tst_CliParts::passwordKeepsCoreDumpsAway_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("environment") << false;
    QTest::newRow("password file") << true;
}

// A process that may not dump core has its /proc files owned by root; as another user the
// program shows that from outside once it holds the password.
void tst_CliParts::passwordKeepsCoreDumpsAway()
{
    QFETCH(bool, fromFile);
    // Both switching to another user and telling the owners apart need root: run as root, the
    // program's /proc files would belong to uid 0 from the outset and prove nothing.
    if (::geteuid() != 0)
        QSKIP("needs root to run the program as another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Others get execute permission only: the other user can then reach files below the folder by
    // name without being able to list it. Temporary folders are otherwise closed to everyone but
    // their owner.
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    const QString file = dir.filePath("pw");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("secret\n");
    f.close();
    // The file belongs to root, so the program running under uid 65534 can read it only through
    // the permission for others.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::ReadOther));

    // nobody may not reach the build tree (a checkout below a folder of mode 0700): it runs a
    // copy laid out as installed, in a folder it can enter.
    const QString program = installCliCopy(dir.filePath("prefix"));
    QVERIFY(!program.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // setpriv replaces itself with the program, so the process id stays the same throughout. The
    // timeout of 20 seconds for a device that does not exist is meant to keep the program alive
    // while its /proc entry is polled.
    QStringList args = {"--reuid", "65534", "--regid", "65534", "--clear-groups", program, "info",
        "NOSUCH", "--timeout", "20"};
    if (fromFile)
        args << "--password-file" << file;
    else
        env.insert(CPasswordSource::EnvironmentVariable, "secret");
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start("setpriv", args);
    QVERIFY(cli.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1").arg(cli.processId());
    // Gives the owner of the process's status file, or -1 as long as the process is not yet the
    // program or can't be examined.
    auto ownerOfRunningCli = [&] {
        struct stat st = {};
        // Before the exec the process is still setpriv running as root, and its uid 0 would pass
        // for the expected result. Comparing the executable rules that out; the canonical path is
        // used because the kernel's link has symbolic links resolved.
        if (QFileInfo(proc + "/exe").symLinkTarget() != QFileInfo(program).canonicalFilePath()
            || ::stat(QFile::encodeName(proc + "/status").constData(), &st) != 0)
            return -1;
        return int(st.st_uid);
    };
    QTRY_VERIFY_WITH_TIMEOUT(ownerOfRunningCli() >= 0, 10000);
    // Right after its start the program's files may still belong to uid 65534. The owner becomes
    // root only once core dumps are turned off, hence the polling instead of a single look.
    QTRY_COMPARE_WITH_TIMEOUT(ownerOfRunningCli(), 0, 10000);
    cli.kill();
    cli.waitForFinished();
}

// The wait is 45000 ms, plus time for the image, plus the allowance. 204800 bytes add 10000 ms, so
// 55000, and an allowance of 90000 makes it 145000. One byte adds nothing, a negative allowance
// counts as 0, and the result is capped at 3600000 ms.
void tst_CliParts::startupWait_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("wait");
    QTest::newRow("200 KiB") << qint64(204800) << 0 << 55000;
    QTest::newRow("200 KiB, DHCP") << qint64(204800) << 90000 << 145000;
    QTest::newRow("empty") << qint64(0) << 0 << 45000;
    QTest::newRow("negative allowance") << qint64(0) << -5 << 45000;
    // Adding 45000 to the largest int would overflow it, so the sum has to be formed in a wider
    // type or limited beforehand to arrive at the cap.
    QTest::newRow("huge allowance") << qint64(1) << 0x7fffffff << 3600000;
    QTest::newRow("one byte") << qint64(1) << 0 << 45000;
    // This size is 2 to the power of 32: cut to 32 bits it would be 0 and give 45000 instead of
    // the cap.
    QTest::newRow("4 GiB") << qint64(4294967296LL) << 0 << 3600000;
}

void tst_CliParts::startupWait()
{
    QFETCH(qint64, bytes);
    QFETCH(int, extra);
    QFETCH(int, wait);
    QCOMPARE(CRecoverCommand::startupWaitMs(bytes, extra), wait);
}

void tst_CliParts::helpLoadsNoNetworkLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("network");
    QTest::newRow("--help") << QStringList {"--help"} << false;
    QTest::newRow("--version") << QStringList {"--version"} << false;
    QTest::newRow("usage") << QStringList {} << false;
    // A command's own help runs the commands: the network libraries come with them, which
    // shows that the check sees them at all.
    QTest::newRow("a command's --help") << QStringList {"check", "--help"} << true;
}

// The usage and the version are told without loading the network libraries (and the device
// libraries with them), whose loading alone cost --help more than all the rest of its work.
void tst_CliParts::helpLoadsNoNetworkLibrary()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, network);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The dynamic loader names every library it loads, linked or loaded later.
    env.insert("LD_DEBUG", "files");
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(cliPath(), arguments);
    QVERIFY(cli.waitForFinished(20000));
    const QByteArray loaded = cli.readAllStandardError();
    // The core library must show up in every run. Without this check a loader that printed nothing
    // would let the rows expecting no network library pass.
    QVERIFY2(loaded.contains("file=libQt6Core.so"), loaded.left(400).constData());
    QCOMPARE(loaded.contains("file=libQt6Network.so"), network);
}

// Each failing row names a piece of text that tells its cause from the others, as they all share
// exit code 1. An empty text is a demand of its own: nothing may appear on stderr.
void tst_CliParts::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::newRow("nothing") << QStringList {} << 1 << "Usage: nerovia-cli COMMAND";
    QTest::newRow("unknown command") << QStringList {"frobnicate"} << 1 << "unknown command";
    QTest::newRow("unknown option") << QStringList {"check", "--frob"} << 1 << "Unknown option";
    QTest::newRow("check argument") << QStringList {"check", "extra"} << 1 << "no arguments";
    QTest::newRow("info without id") << QStringList {"info"} << 1 << "identifier ID is missing";
    // A password as an argument would be visible in the process list. The option must stay
    // unknown, also with a value after it.
    QTest::newRow("password on command line")
        << QStringList {"info", "NV0001", "--password", "secret"} << 1 << "Unknown option";
    QTest::newRow("info extra") << QStringList {"info", "NV0001", "more"} << 1 << "unexpected";
    QTest::newRow("bad timeout") << QStringList {"info", "NV0001", "--timeout", "soon"} << 1
                                 << "--timeout";
    QTest::newRow("zero timeout") << QStringList {"info", "NV0001", "--timeout", "0"} << 1
                                  << "--timeout";
    QTest::newRow("exec without command") << QStringList {"exec", "NV0001"} << 1 << "COMMAND";
    QTest::newRow("get without name") << QStringList {"get", "NV0001"} << 1 << "NAME is missing";
    QTest::newRow("put missing file")
        << QStringList {"put", "NV0001", "/nonexistent/file.ini"} << 1 << "cannot read";
    // The octal escape ends after three digits, so the name is a, the control character 1, and b.
    // A hexadecimal escape would have swallowed the b as a further digit. /dev/null can be read,
    // which leaves the name as the cause of the failure.
    QTest::newRow("put bad name") << QStringList {"put", "NV0001", "/dev/null", "--name", "a\001b"}
                                  << 1 << "printable";
    QTest::newRow("get into a directory")
        << QStringList {"get", "NV0001", "a.ini", "-o", "/tmp"} << 1 << "is a directory";
    QTest::newRow("get into a missing folder") << QStringList {"get", "NV0001", "a.ini", "-o",
        "/nonexistent/a.ini"} << 1 << "no folder /nonexistent";
    QTest::newRow("recover without image")
        << QStringList {"recover", "NV0001"} << 1 << "ID and IMAGE";
    QTest::newRow("recover bad image")
        << QStringList {"recover", "NV0001", "/dev/null"} << 1 << "cannot use /dev/null";
    QTest::newRow("list seconds") << QStringList {"list", "--seconds", "-3"} << 1 << "--seconds";
    QTest::newRow("password file unreadable") << QStringList {"info", "NV0001", "--password-file",
        "/nonexistent/pw"} << 1 << "cannot read /nonexistent/pw";
    QTest::newRow("help") << QStringList {"--help"} << 0 << "";
    QTest::newRow("help topic") << QStringList {"help", "check"} << 0 << "";
    QTest::newRow("version") << QStringList {"--version"} << 0 << "";
}

void tst_CliParts::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    const CliRun run = runCli({}, arguments, 20000);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.describe()));
    // Every string contains the empty one, so a plain contains() would accept any output for the
    // rows that must stay silent.
    if (stderrText.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.describe()));
    else
        QVERIFY2(QString::fromLocal8Bit(run.err).contains(stderrText), qPrintable(run.describe()));
}

// The lists give the codes that must be present. A code documented beyond them does not fail the
// test, so a code dropped from a command has to be removed here by hand.
void tst_CliParts::helpListsExitCodes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("check") << "check" << QStringList {"0", "1", "5", "130"};
    QTest::newRow("list") << "list" << QStringList {"0", "1", "2", "130"};
    QTest::newRow("info") << "info" << QStringList {"0", "1", "2", "3", "4", "130"};
    QTest::newRow("exec") << "exec" << QStringList {"0", "1", "2", "3", "4", "130"};
    QTest::newRow("get") << "get" << QStringList {"0", "1", "2", "3", "4", "130"};
    QTest::newRow("put") << "put" << QStringList {"0", "1", "2", "3", "4", "130"};
    QTest::newRow("recover") << "recover" << QStringList {"0", "1", "2", "4", "5", "130"};
}

void tst_CliParts::helpListsExitCodes()
{
    QFETCH(QString, command);
    QFETCH(QStringList, codes);
    const CliRun run = runCli({}, {command, "--help"}, 20000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QString text = QString::fromLocal8Bit(run.out);
    QVERIFY2(text.startsWith("Usage: nerovia-cli " + command), qPrintable(text));
    QVERIFY(text.contains("Exit codes:"));
    // A code counts only at the start of an indented line and with two blanks and a text behind
    // it. That way "1" is not found inside "130" or in a sentence of the help.
    for (const QString &code : codes)
        QVERIFY2(text.contains(QRegularExpression("\\n +" + code + "  \\S")),
            qPrintable(code + " missing in\n" + text));
    QVERIFY(text.contains("--json"));
}

// The guiless main creates a QCoreApplication, which gives the timers and polling macros an event
// loop without needing a display.
QTEST_GUILESS_MAIN(tst_CliParts)

void tst_CliParts::failureTextsNameNoWizard_data()
{
    QTest::addColumn<int>("error");
    // Walks the enumeration by number, so it relies on ErrorNone and ErrorGeneral being its first
    // and last values without gaps. An error added behind ErrorGeneral would not be covered. The
    // number serves as the row's name.
    for (int error = CNeroviaDev::ErrorNone; error <= CNeroviaDev::ErrorGeneral; ++error)
        QTest::addRow("%d", error) << error;
}

void tst_CliParts::failureTextsNameNoWizard()
{
    // A console user has no wizard to restart.
    QFETCH(int, error);
    // The details are left empty, so the text has to stand on its own for each error, ErrorNone
    // included, and fit on one line.
    const QString text = CDeviceCommand::failureText(CNeroviaDev::Error(error), QString());
    QVERIFY(!text.isEmpty());
    QVERIFY2(!text.contains(QLatin1String("wizard"), Qt::CaseInsensitive), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
}

// Three rows share ErrorDeviceDied and differ only in the details. A device that answered with a
// refusal must not be reported as silent; only exhausted retries mean that no answer came.
void tst_CliParts::failureTextsTellAnswersFromSilence_data()
{
    // Details as the device object gives them: the client's error name, then its details.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("silent");
    const QString invalid = CMdapClient::errorText(CMdapClient::InvalidArgument);
    const QString internal = CMdapClient::errorText(CMdapClient::DeviceInternal);
    const QString retries = CMdapClient::errorText(CMdapClient::RetriesExhausted);
    QTest::newRow("unknown command")
        << int(CNeroviaDev::ErrorDeviceDied) << invalid + "[no such command]" << QString()
        << "does not know the command" << false;
    QTest::newRow("device error") << int(CNeroviaDev::ErrorDeviceDied) << internal + "[DeviceError]"
                                  << QString() << "internal error" << false;
    QTest::newRow("silence") << int(CNeroviaDev::ErrorDeviceDied) << retries << QString()
                             << "not responding anymore" << true;
    QTest::newRow("missing file") << int(CNeroviaDev::ErrorConfigFile)
                                  << CMdapClient::errorText(CMdapClient::FileOpenFailed)
                                  << QString("missing.ini") << "\"missing.ini\"" << false;
}

void tst_CliParts::failureTextsTellAnswersFromSilence()
{
    QFETCH(int, error);
    QFETCH(QString, details);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QFETCH(bool, silent);
    const QString text = CDeviceCommand::failureText(CNeroviaDev::Error(error), details, fileName);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // Checked in both directions: the phrase must be there for silence and must be absent for the
    // other rows, even if these contain their expected text.
    QCOMPARE(text.contains(QLatin1String("not responding")), silent);
}

// Twelve hexadecimal digits are regrouped into upper-case pairs with colons, whatever separated
// them: "000e.504e.5601" becomes "00:0E:50:4E:56:01". Text that is no such address, with ten
// digits or a G, comes back unchanged, separators included, so nothing the device sent is lost.
void tst_CliParts::macNotation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("operational") << "00:0E:50:4E:56:01"
                                 << "00:0E:50:4E:56:01";
    QTest::newRow("bootloader") << "00-0E-50-4E-56-04"
                                << "00:0E:50:4E:56:04";
    QTest::newRow("lower case") << "00:0e:50:aa:bb:cc"
                                << "00:0E:50:AA:BB:CC";
    QTest::newRow("dots") << "000e.504e.5601"
                          << "00:0E:50:4E:56:01";
    QTest::newRow("too short") << "00-0E-50-4E-56"
                               << "00-0E-50-4E-56";
    QTest::newRow("not hex") << "00-0E-50-4E-56-0G"
                             << "00-0E-50-4E-56-0G";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_CliParts::macNotation()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CListCommand::macNotation(text), expected);
}

// JSON itself demands escapes only for control characters below U+0020. Delete, the C1 character
// and the bidi override are legal in raw form, so their rows check the additional escaping done
// for terminals.
void tst_CliParts::jsonEscapesControls_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("escape");
    QTest::newRow("escape") << QStringLiteral("NV\x1b[2JSIM") << QByteArray("\\u001b");
    QTest::newRow("line feed") << QStringLiteral("NV\nSIM") << QByteArray("\\n");
    QTest::newRow("tab") << QStringLiteral("NV\tSIM") << QByteArray("\\t");
    QTest::newRow("delete") << QStringLiteral("NV\x7fSIM") << QByteArray("\\u007f");
    QTest::newRow("C1 CSI") << QStringLiteral("NV\u009bSIM") << QByteArray("\\u009b");
    QTest::newRow("bidi override") << QStringLiteral("NV\u202eSIM") << QByteArray("\\u202e");
}

void tst_CliParts::jsonEscapesControls()
{
    // An identifier printed by --json must come back as it was, and reach a terminal
    // without a raw control character.
    QFETCH(QString, value);
    QFETCH(QByteArray, escape);
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    CCliOutput output(out, out);
    output.setJson(true);
    output.printJson({{QStringLiteral("id"), value}});
    const QByteArray text = fileContent(out);
    std::fclose(out);
    // One object is one line. A line feed inside the value has to be escaped, or the count would
    // be 2 and a reader working line by line would get broken JSON.
    QVERIFY2(text.endsWith('\n') && text.count('\n') == 1, text.constData());
    QVERIFY2(text.contains(escape), text.constData());
    // The final line feed is a control character itself and is taken off before the loop looks for
    // such characters.
    const QString decoded = QString::fromUtf8(text.chopped(1));
    // The categories cover more than the row's own character: Other_Control holds the C0 and C1
    // controls and delete, Other_Format the invisible ones such as U+202E.
    for (const QChar c : decoded)
        QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
            text.constData());
    QJsonParseError error;
    // Parsing the text again shows that the escapes are valid and lose nothing: the value must
    // come back identical, with its control character in place.
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QStringLiteral("id")).toString(), value);
}

// The wizard's page pauses between the steps so that each row is seen done; the console has
// no rows to show and goes on at once. Nobody watches its waits either: it looks for a
// restarting device more often than the wizard.
void tst_CliParts::consoleRunsTheStepsWithoutPauses()
{
    CFleetUpgrade fleet;
    CUpgradeCommand::setConsolePace(&fleet);
    QCOMPARE(fleet.stepDelay(), 0);
    // Fresh objects are checked after the pace was set on another one. They must still have the
    // default delay, so the setting belongs to the object and not to the class.
    QCOMPARE(CFleetUpgrade().stepDelay(), CUpgradeSession::StepDelayMs);
    QCOMPARE(CUpgradeSession().stepDelay(), CUpgradeSession::StepDelayMs);
    QCOMPARE(fleet.searchInterval(), CUpgradeCommand::SearchIntervalMs);
    // Compares the two constants themselves, so raising the console's interval to the other one or
    // beyond it fails here.
    QVERIFY(CUpgradeCommand::SearchIntervalMs < CNeroviaDev::SearchIntervalMs);
    QCOMPARE(CFleetUpgrade().searchInterval(), 0);
    QCOMPARE(CUpgradeSession().searchInterval(), 0);
}

#include "tst_cliparts.moc"
