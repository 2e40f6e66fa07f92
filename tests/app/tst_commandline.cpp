/*
 * Checks the command line at two levels. CCommandLine::check is called directly with lists of
 * arguments, and the built wizard is started as a child process whose output and ending are
 * examined. The verdict and withoutDisplay tests are driven by tables: QtTest runs the matching
 * _data function first and then the test once per row. The child processes get an altered copy of
 * the environment, so this process keeps its own.
 */
#include "commandline.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The command line is answered before any display is opened: the installed program prints its
// help or version in a terminal without a graphical session, and refuses what it does not know.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdict_data();
    void verdict();
    void withoutDisplay_data();
    void withoutDisplay();
    void pluginsNotFromTheWorkingFolder();

private:
    static QProcessEnvironment noDisplay();
};

void tst_CommandLine::verdict_data()
{
    // Column names and types must match the QFETCH calls in verdict(). The action travels as an
    // int, which spares the enum a metatype registration.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("rejected");

    QTest::newRow("nothing") << QStringList() << int(CCommandLine::Run) << QString();
    QTest::newRow("wizard options")
        << QStringList {"-f:0011", "-e", "-u", "-nb", "-log", "-guitest", "-l:de"}
        << int(CCommandLine::Run) << QString();
    // Case is ignored and extra characters after a known option are accepted: -LOG2 passes as -log
    // and -nbx as -nb. The value after -F: may be empty.
    QTest::newRow("prefixes in any case")
        << QStringList {"-E", "-expert", "-LOG2", "-nbx", "-GuiTestMode", "-F:", "-L:fr"}
        << int(CCommandLine::Run) << QString();
    // Here offscreen and 640x480 are values of the options before them, so they must not be
    // rejected as stray arguments.
    QTest::newRow("toolkit options") << QStringList {"-platform", "offscreen", "--style=Fusion",
        "-reverse", "-qwindowgeometry", "640x480"}
                                     << int(CCommandLine::Run) << QString();
    QTest::newRow("help") << QStringList {"--help"} << int(CCommandLine::ShowHelp) << QString();
    // Help wins even when an unknown option comes before it.
    QTest::newRow("help after an unknown option")
        << QStringList {"--bogus", "-h"} << int(CCommandLine::ShowHelp) << QString();
    QTest::newRow("version") << QStringList {"-e", "--version"} << int(CCommandLine::ShowVersion)
                             << QString();
    // The first unknown option is the one reported, so the expected text is --bogus and not -x.
    QTest::newRow("unknown option") << QStringList {"-e", "--bogus", "-x"}
                                    << int(CCommandLine::Reject) << QStringLiteral("--bogus");
    QTest::newRow("stray argument")
        << QStringList {"image.bin"} << int(CCommandLine::Reject) << QStringLiteral("image.bin");
    // The colon is part of this option, so -filter does not pass as -f in the way that -expert
    // passes as -e.
    QTest::newRow("-f without colon")
        << QStringList {"-filter"} << int(CCommandLine::Reject) << QStringLiteral("-filter");
    QTest::newRow("-l without colon")
        << QStringList {"-lang"} << int(CCommandLine::Reject) << QStringLiteral("-lang");
}

void tst_CommandLine::verdict()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, rejected);
    // The list starts with the program's path, as an application's argument list does; the table
    // rows leave it out.
    arguments.prepend(QStringLiteral("/usr/bin/nerovia-upgrade-wizard"));
    const CCommandLine::Verdict verdict = CCommandLine::check(arguments);
    QCOMPARE(int(verdict.action), action);
    QCOMPARE(verdict.argument, rejected);
}

// Also removes QT_QPA_PLATFORM, because an offscreen setting inherited from the test run would let
// the wizard start without a display and hide a failure.
QProcessEnvironment tst_CommandLine::noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    // Keeps the messages untranslated, so the English texts in the table match.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

void tst_CommandLine::withoutDisplay_data()
{
    // The expected texts are fragments to be found in the output, while an empty one demands that
    // the stream stay empty. The unknown option must therefore print nothing to standard output.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");

    // The version macro is joined to the literals around it at compile time, so it has to be a
    // string literal itself.
    const QString version = QStringLiteral("nerovia-upgrade-wizard " NEROVIA_VERSION "\n");
    QTest::newRow("--help") << QStringList {"--help"} << 0
                            << QStringLiteral("Usage: nerovia-upgrade-wizard [options]")
                            << QString();
    QTest::newRow("-h with options")
        << QStringList {"-e", "-h"} << 0 << QStringLiteral("-l:CODE") << QString();
    QTest::newRow("--version") << QStringList {"--version"} << 0 << version << QString();
    QTest::newRow("unknown") << QStringList {"--frobnicate"} << 1 << QString()
                             << QStringLiteral("unknown option \"--frobnicate\"");
}

void tst_CommandLine::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);

    QProcess wizard;
    wizard.setProcessEnvironment(noDisplay());
    wizard.start(QStringLiteral(NEROVIA_WIZARD_PATH), arguments);
    // Fails as well when the program cannot be started at all.
    QVERIFY2(wizard.waitForFinished(60000), "the wizard did not end by itself");
    const QString out = QString::fromLocal8Bit(wizard.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(wizard.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(wizard.exitStatus(), QProcess::NormalExit);
    // Used in place of QCOMPARE so that a failure shows what the program printed.
    QVERIFY2(wizard.exitCode() == exitCode, qPrintable(out + err));
    if (standardOutput.isEmpty())
        QVERIFY2(out.isEmpty(), qPrintable(out));
    else
        QVERIFY2(out.contains(standardOutput), qPrintable(out));
    if (standardError.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.contains(standardError), qPrintable(err));
}

// Runs the tests under a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(tst_CommandLine)
// Toolkit plug-ins come from the toolkit and from the program's own folder, never from the
// folder the user happens to start the wizard in (a download folder holds anybody's files).
void tst_CommandLine::pluginsNotFromTheWorkingFolder()
{
    QTemporaryDir work;
    // Gives the working folder a platforms subfolder, the name under which Qt looks for platform
    // plug-ins, so a search there would have something to find.
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("platforms")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes Qt print each folder it searches for plug-ins; the checks below read that listing.
    env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    // No such platform: the program lists where it looked and ends before it opens anything.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nosuchplatform"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    // Qt's debug messages normally go to standard error, so both streams are joined and read as
    // one.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(NEROVIA_WIZARD_PATH), QStringList());
    // Only the ending is required, not its kind, since Qt aborts when it can load no platform
    // plug-in.
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    // Symbolic links are resolved, so that the path can match the program's real folder in the
    // listing.
    const QString programDir = QFileInfo(QStringLiteral(NEROVIA_WIZARD_PATH)).canonicalPath();
    // Proves that the listing was printed at all; without this, empty output would pass the next
    // check.
    QVERIFY2(out.contains(programDir + QStringLiteral("/platforms")), qPrintable(out));
    QVERIFY2(!out.contains(work.path() + QStringLiteral("/platforms")), qPrintable(out));
}

#include "tst_commandline.moc"
