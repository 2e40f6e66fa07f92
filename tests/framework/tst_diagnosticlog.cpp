/*
 * Exercises CDiagnosticLog's static functions through ordinary Qt logging calls, then reads the
 * written files back from disk. The full log is set up by setFileName() followed by setLevel(),
 * and cleanup() closes and removes it; tests of the warning log open and close it themselves in a
 * temporary folder. The logger's settings and the environment belong to the whole process, so a
 * limit, console level, message handler or XDG_STATE_HOME changed in one test would carry over
 * into the next unless it is put back.
 */
#include "diagnosticlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_LOGGING_CATEGORY(lcTest, "nerovia.test")

class tst_DiagnosticLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void redact_data();
    void redact();
    void writesTimeStampedLinesWithCategory();
    void levelFilters_data();
    void levelFilters();
    void warningLogKeepsWarningsAndErrors();
    void deviceTextMakesNoLineOfItsOwn();
    void warningLogRotates();
    void warningLogFollowsXdgStateHome();
    void diagnosticLogIsPrivateInTheStateFolder();
    void rotatedWarningLogStaysPrivate();
    void consoleLevelKeepsNotesInTheFile();

private:
    QString readLog() const;
    QTemporaryDir m_state;
};

void tst_DiagnosticLog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_diagnosticlog"));
    // The logs go to a state folder of the test's own.
    QVERIFY(m_state.isValid());
    // Log paths follow this variable, so it must be set before a log is opened. m_state lives as
    // long as the test object, and its folder goes with it.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
}

void tst_DiagnosticLog::cleanup()
{
    // The path is taken while the log is still open, so the removal does not depend on what
    // filePath() returns after close().
    const QString path = CDiagnosticLog::filePath();
    CDiagnosticLog::close();
    // Empty when the test opened no full log. Qt Test also calls cleanup() after each data row, so
    // every row of levelFilters() starts without the lines of the row before.
    if (!path.isEmpty())
        QFile::remove(path);
}

QString tst_DiagnosticLog::readLog() const
{
    // This is a second handle on a file the logger still holds open, so the tests count on each
    // message reaching the file without a close().
    QFile file(CDiagnosticLog::filePath());
    // A file that cannot be opened reads as empty text. A check that something is absent would
    // then pass, so pair it with one for text that must be there.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void tst_DiagnosticLog::redact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redacted");
    // A header's value runs to the end of its line: the password with a space in it is blanked
    // whole, and the SEQ-NR line after it stays.
    QTest::newRow("protocol header")
        << "TO-ANT:CP1\r\nUSER-ID:admin\r\nUSER-PWD:s3cr et\r\nSEQ-NR:1"
        << "TO-ANT:CP1\r\nUSER-ID:admin\r\nUSER-PWD:***\r\nSEQ-NR:1";
    // The key is matched in either case and keeps its spelling; the space after the colon goes
    // with the value.
    QTest::newRow("header in lower case") << "user-pwd: hunter2"
                                          << "user-pwd:***";
    // After an equals sign the value ends at the next space, so "ok" survives.
    QTest::newRow("assignment") << "login password=hunter2 ok"
                                << "login password=*** ok";
    QTest::newRow("nothing secret") << "INFO of CP0123 done"
                                    << "INFO of CP0123 done";
}

void tst_DiagnosticLog::redact()
{
    QFETCH(QString, text);
    QFETCH(QString, redacted);
    QCOMPARE(CDiagnosticLog::redact(text), redacted);
}

void tst_DiagnosticLog::writesTimeStampedLinesWithCategory()
{
    CDiagnosticLog::setFileName(QStringLiteral("upgradeNV.log"));
    CDiagnosticLog::setLevel(3);
    QVERIFY2(!CDiagnosticLog::filePath().isEmpty(), "no log file was opened");
    QVERIFY(CDiagnosticLog::filePath().endsWith(QLatin1String("/upgradeNV.log")));

    // The key and its value are streamed apart from the word before them; the password has to be
    // gone from the assembled message.
    qCInfo(lcTest) << "sending"
                   << "USER-PWD:topsecret";
    qCWarning(lcTest, "device %s did not answer", "CP0123");
    const QString log = readLog();
    QVERIFY2(!log.contains(QLatin1String("topsecret")), qPrintable(log));
    // The multiline option lets the anchors match at each line of the log, so the whole warning
    // line is checked: local date and time with milliseconds, category, level and text.
    const QRegularExpression line(
        QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[nerovia\\.test\\] warning: "
            "device CP0123 did not answer$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(line.match(log).hasMatch(), qPrintable(log));
    QVERIFY(log.contains(QLatin1String("[nerovia.test] info:")));
}

void tst_DiagnosticLog::levelFilters_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("critical");
    // The level is a threshold: each step up adds a less severe kind of message and keeps the ones
    // before.
    QTest::newRow("1 critical only") << 1 << false << false << true;
    QTest::newRow("2 warnings too") << 2 << false << true << true;
    QTest::newRow("3 everything") << 3 << true << true << true;
}

void tst_DiagnosticLog::levelFilters()
{
    QFETCH(int, level);
    QFETCH(bool, info);
    QFETCH(bool, warning);
    QFETCH(bool, critical);
    CDiagnosticLog::setFileName(QStringLiteral("level.log"));
    CDiagnosticLog::setLevel(level);
    qCInfo(lcTest, "an-info-line");
    qCWarning(lcTest, "a-warning-line");
    qCCritical(lcTest, "a-critical-line");
    const QString log = readLog();
    QCOMPARE(log.contains(QLatin1String("an-info-line")), info);
    QCOMPARE(log.contains(QLatin1String("a-warning-line")), warning);
    QCOMPARE(log.contains(QLatin1String("a-critical-line")), critical);
}

// A device's file name with a line break and terminal controls stays on its message's line.
void tst_DiagnosticLog::deviceTextMakesNoLineOfItsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("warnings.log"));
    QVERIFY(CDiagnosticLog::openWarningLog(path));
    // The text holds a line break followed by what looks like a log line, a carriage return, an
    // escape sequence that clears the screen, and the three UTF-8 bytes of U+202E, which reverses
    // the reading direction.
    qCWarning(lcTest, "cannot read %s",
        "a.ini\n2027-01-01T00:00:00.000 [nerovia.business] critical: forged\r\x1b[2J\xe2\x80\xae");
    CDiagnosticLog::closeWarningLog();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 2); // one line and the end
    QVERIFY(lines.last().isEmpty());
    QVERIFY2(lines.first().contains("a.ini\\n2027-01-01"), lines.first().constData());
    QVERIFY(!lines.first().contains('\r') && !lines.first().contains('\x1b'));
    QVERIFY2(lines.first().contains("\\u001b[2J\\u202e"), lines.first().constData());
}

// Warnings and errors reach the warning log whatever the level; notes do not, and passwords
// are blanked as in the full log.
void tst_DiagnosticLog::warningLogKeepsWarningsAndErrors()
{
    QTemporaryDir dir;
    // The "state" folder does not exist yet, so openWarningLog() has to create it.
    const QString path = dir.filePath(QStringLiteral("state/warnings.log"));
    CDiagnosticLog::setLevel(0); // no full log
    QVERIFY(CDiagnosticLog::openWarningLog(path));
    QCOMPARE(CDiagnosticLog::warningLogPath(), path);
    qCDebug(lcTest, "a note nobody needs");
    qCInfo(lcTest, "an information");
    qCWarning(lcTest, "device answered late, USER-PWD:hunter2");
    qCCritical(lcTest, "transfer failed password=hunter2");
    CDiagnosticLog::closeWarningLog();
    QVERIFY(CDiagnosticLog::warningLogPath().isEmpty());
    qCWarning(lcTest, "after closing");

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines
        = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four messages were sent while the log was open and one after it closed; only the warning and
    // the critical one may be here.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QLatin1String("[nerovia.test] warning: device answered late, "
                                                "USER-PWD:***")),
        qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(
                 QLatin1String("[nerovia.test] critical: transfer failed password=***")),
        qPrintable(lines.at(1)));
    // The mask leaves just the read bits of group and others, and none of them may be set.
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions());
}

// The log stays small: past its limit it becomes the ".1" copy and a new file starts; only
// one copy is kept.
void tst_DiagnosticLog::warningLogRotates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("warnings.log"));
    CDiagnosticLog::setWarningLogLimit(2000);
    QVERIFY(CDiagnosticLog::openWarningLog(path));
    // Each line has more than 50 characters, so 200 lines pass 10000 and cross the limit of 2000
    // several times, yet only two files may remain.
    for (int i = 0; i < 200; ++i)
        qCWarning(lcTest, "warning number %d of a long run", i);
    CDiagnosticLog::closeWarningLog();
    CDiagnosticLog::setWarningLogLimit(256 * 1024);

    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(
        files, (QStringList {QStringLiteral("warnings.log"), QStringLiteral("warnings.log.1")}));
    QVERIFY2(QFileInfo(path).size() < 2000, qPrintable(QString::number(QFileInfo(path).size())));
    // The copy is at least as large as the limit: a file is moved away once it has reached the
    // limit, not before.
    QVERIFY(QFileInfo(path + QLatin1String(".1")).size() >= 2000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray last = file.readAll();
    // The newest line must be in the current file. Another line text, count or limit could let the
    // run end right at a switch, with that line in the copy.
    QVERIFY2(last.trimmed().endsWith("warning number 199 of a long run"), last.constData());
}

void tst_DiagnosticLog::warningLogFollowsXdgStateHome()
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", dir.path().toLocal8Bit());
    const bool opened = CDiagnosticLog::openWarningLog();
    const QString path = CDiagnosticLog::warningLogPath();
    CDiagnosticLog::closeWarningLog();
    // Closed and restored before the checks, because a failing QVERIFY returns from the test at
    // once.
    qputenv("XDG_STATE_HOME", saved);
    QVERIFY(opened);
    QCOMPARE(
        path, dir.path() + QLatin1String("/nerovia-upgrade-wizard/nerovia-upgrade-wizard.log"));
    // Nothing was logged here, so opening alone must create the file.
    QVERIFY(QFileInfo::exists(path));
}

// -log writes where the warning log is, in the user's state folder, readable by the user alone;
// a file name never leads into another folder.
void tst_DiagnosticLog::diagnosticLogIsPrivateInTheStateFolder()
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    CDiagnosticLog::setFileName(QStringLiteral("../upgradeNV.log"));
    CDiagnosticLog::setLevel(3);
    const QString path = CDiagnosticLog::filePath();
    qputenv("XDG_STATE_HOME", saved);
    // The "../" is dropped from the name; kept, it would have put the log directly into "state".
    QCOMPARE(path, dir.filePath(QStringLiteral("state/nerovia-upgrade-wizard/upgradeNV.log")));
    // Compared in full, unlike the masked checks of the warning log. Qt reports the rights of the
    // owner and of the current user separately, so both sets are listed.
    QCOMPARE(QFile::permissions(path),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    QCOMPARE(QFile::permissions(QFileInfo(path).absolutePath()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

void tst_DiagnosticLog::rotatedWarningLogStaysPrivate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("warnings.log"));
    CDiagnosticLog::setWarningLogLimit(500);
    QVERIFY(CDiagnosticLog::openWarningLog(path));
    for (int i = 0; i < 50; ++i)
        qCWarning(lcTest, "warning number %d of a long run", i);
    CDiagnosticLog::closeWarningLog();
    CDiagnosticLog::setWarningLogLimit(256 * 1024);
    // The copy proves that a switch took place, so the file checked next was created by the
    // rotation and not by openWarningLog().
    QVERIFY(QFileInfo::exists(path + QLatin1String(".1")));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions());
}

namespace {

// At file scope because a Qt message handler is a plain function and carries no object to store
// the lines in.
QStringList consoleLines;

void keepConsoleLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    consoleLines.append(text);
}

} // namespace

// A diagnostic log wants the notes; standard error gets the warnings alone.
void tst_DiagnosticLog::consoleLevelKeepsNotesInTheFile()
{
    consoleLines.clear();
    // Installed before the log is opened; the lines meant for the console are expected to arrive
    // here.
    const QtMessageHandler before = qInstallMessageHandler(keepConsoleLine);
    CDiagnosticLog::setFileName(QStringLiteral("console.log"));
    CDiagnosticLog::setLevel(3);
    CDiagnosticLog::setConsoleLevel(2);
    qCInfo(lcTest, "a note for the file");
    qCWarning(lcTest, "a warning for both");
    const QString log = readLog();
    const QString path = CDiagnosticLog::filePath();
    // Everything is undone before the first check, so a failure leaves neither the console level
    // nor the handler behind.
    CDiagnosticLog::setConsoleLevel(3);
    CDiagnosticLog::close();
    QFile::remove(path);
    qInstallMessageHandler(before);
    QVERIFY(log.contains(QLatin1String("a note for the file")));
    QVERIFY(log.contains(QLatin1String("a warning for both")));
    // The exact list shows that the note stayed away and that the console gets the bare text,
    // without time or category.
    QCOMPARE(consoleLines, QStringList {QStringLiteral("a warning for both")});
}

QTEST_GUILESS_MAIN(tst_DiagnosticLog)
#include "tst_diagnosticlog.moc"
