/*
 * Checks the application class against real configuration files, real modal dialogs and real
 * second processes. One CApplication, built in main, serves the whole run, so init gives each test
 * a new temporary folder and an empty language, while titles and properties set by one test stay
 * for the next. Tests that meet a dialog schedule the answer first, because the call that opens it
 * blocks until it is closed. The single-instance tests start the peer program in a private runtime
 * folder and judge it by the words it prints and its exit code.
 */
#include "application.h"
#include "application_p.h"
#include "configuration.h"
#include "languagecode.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <unistd.h>

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot ending in _data supplies the rows for the slot of the same name. The helpers in the
// plain private section are not slots, so they are not run as tests.
class tst_Application : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void identity();
    void resourceFolder_data();
    void resourceFolder();
    void propertiesIgnoreCase();
    void commandLineLanguage_data();
    void commandLineLanguage();
    void initializeWithoutAsking();
    void languageFromConfiguration_data();
    void languageFromConfiguration();
    void cancelledLanguageDialogStopsStartUp();
    void titleAndIconFromConfiguration();
    void brokenConfigurationSkipsInitialize();
    void translatorsFromTheResourceFolder();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void messageBoxShowsMarkupAsText();
    void configurationDirsOfAnInstalledProgram();
    void secondInstanceBringsTheFirstForward();
    void leftoverLockDoesNotStopAStart_data();
    void leftoverLockDoesNotStopAStart();

private:
    void loadConfig(const QByteArray &contents);
    // Answers the next modal dialog: clicks the button of that object name or text.
    void answerNextDialog(const QString &button, const QString &language = QString());
    // The single-instance peers: a runtime folder of their own, no display.
    static QProcessEnvironment instanceEnvironment(const QTemporaryDir &runtime);
    // Starts an instance of the wizard's title; true once it holds the instance.
    static bool startInstance(QProcess &peer, const QProcessEnvironment &env);
    // Starts a second instance and returns what it printed when it ended.
    static QByteArray secondInstance(const QProcessEnvironment &env);

    // Holds the files of the current test. Replacing or destroying the object deletes the folder
    // with its contents.
    std::unique_ptr<QTemporaryDir> dir;
    // Set only by the timer in answerNextDialog; the message box tests use timers of their own and
    // leave it alone.
    bool dialogSeen = false;
};

// Runs before each test function and before each row of a data-driven one, so the rows do not see
// each other's language or files.
void tst_Application::init()
{
    dir = std::make_unique<QTemporaryDir>();
    dialogSeen = false;
    CApplication::instance()->setLanguage(QString());
}

// Also counts hidden windows: a dialog that was closed but not destroyed fails the test that left
// it.
void tst_Application::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A QVERIFY that fails here leaves only this helper; the test is marked as failed, but its caller
// carries on.
void tst_Application::loadConfig(const QByteArray &contents)
{
    QFile file(dir->filePath(QStringLiteral("test.config")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing writes out the buffered contents, so the loader, which opens the file by name, reads
    // all of it.
    file.close();
    CApplication::instance()->loadConfiguration(file.fileName());
}

// Call this before the call that opens the dialog: the timer then fires inside the dialog's own
// event loop. Call it only where a dialog is expected, since it keeps waiting for one and would
// answer the dialog of a later test.
void tst_Application::answerNextDialog(const QString &button, const QString &language)
{
    QTimer::singleShot(50, this, [this, button, language] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // No dialog is up yet, so try again in another 50 ms.
            answerNextDialog(button, language);
            return;
        }
        dialogSeen = true;
        if (!language.isEmpty()) {
            if (auto *list = modal->findChild<QComboBox *>(QStringLiteral("langList")))
                list->setCurrentIndex(list->findText(language));
        }
        const QList<QAbstractButton *> buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *candidate : buttons) {
            // The text is compared without its mnemonic marks, so "&OK" matches "OK". text()
            // returns a copy, and the button keeps its label.
            if (candidate->objectName() == button
                || candidate->text().remove(QLatin1Char('&')) == button) {
                candidate->click();
                return;
            }
        }
        // No button matched. Closing the dialog lets the blocked call return, so the test goes on
        // to its checks instead of hanging.
        modal->close();
    });
}

void tst_Application::identity()
{
    CApplication *app = CApplication::instance();
    QVERIFY(app);
    QCOMPARE(app->appName(), QStringLiteral("tst_application"));
    QCOMPARE(app->exeDir(), QCoreApplication::applicationDirPath());
    // A "Resources" folder beside the program holds its resources.
    QCOMPARE(app->resourceDir(), QDir(app->exeDir()).absoluteFilePath(QStringLiteral("Resources")));
    // This program sets no version, and the application then reports "Unknown" and no prerelease.
    QCOMPARE(app->version(), QStringLiteral("Unknown"));
    QVERIFY(!app->isPrerelease());
}

void tst_Application::resourceFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("resourceDir");
    // app/../share/wizard exists as well, so this row shows that a Resources folder beside the
    // program comes first.
    QTest::newRow("Resources beside the program")
        << QStringList {"app/Resources", "share/wizard"} << "app"
        << "app/Resources";
    QTest::newRow("installed program")
        << QStringList {"prefix/bin", "prefix/share/wizard"} << "prefix/bin"
        << "prefix/share/wizard";
    // With neither folder there, the program's own folder is the fallback.
    QTest::newRow("installed program without data") << QStringList {"prefix/bin"} << "prefix/bin"
                                                    << "prefix/bin";
    // The share/wizard folder is in the right place, but it counts only for a program in a folder
    // named "bin", and "bin2" is not one.
    QTest::newRow("build tree") << QStringList {"build/bin2", "build/share/wizard"} << "build/bin2"
                                << "build/bin2";
}

void tst_Application::resourceFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, exeDir);
    QFETCH(QString, resourceDir);
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(dir->filePath(folder)));
    const QString found
        = CApplicationPrivate::findResourceDir(dir->filePath(exeDir), QStringLiteral("wizard"));
    // Canonical paths make "prefix/bin/../share/wizard" equal to "prefix/share/wizard". They would
    // also turn a relative result into an absolute one, so the next line checks the raw path.
    QCOMPARE(QDir(found).canonicalPath(), QDir(dir->filePath(resourceDir)).canonicalPath());
    QVERIFY(QDir::isAbsolutePath(found));
}

void tst_Application::propertiesIgnoreCase()
{
    CApplication *app = CApplication::instance();
    app->setProperty(QStringLiteral("guiTest"), QStringLiteral("1"));
    QVERIFY(app->hasProperty(QStringLiteral("GUITEST")));
    QCOMPARE(app->property(QStringLiteral("guitest")), QStringLiteral("1"));
    app->setProperty(QStringLiteral("AutoRunCnt"), 0);
    QVERIFY2(app->hasProperty(QStringLiteral("autoruncnt")), "a property set to 0 exists");
    // Numbers are kept as text: 0 reads back as "0", while an unknown name gives a null string.
    QCOMPARE(app->property(QStringLiteral("AUTORUNCNT")), QStringLiteral("0"));
    QVERIFY(!app->hasProperty(QStringLiteral("noSuchKey")));
    QVERIFY(app->property(QStringLiteral("noSuchKey")).isNull());
    // Set as "guiTest", the name is listed in upper case.
    QVERIFY(app->propertyNames().contains(QStringLiteral("GUITEST")));
}

// The expected output is the peer's "language|forced" line. Without the option the forced part is
// empty, so the line ends in the bar.
void tst_Application::commandLineLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::newRow("-l:de") << QStringList {"-l:de"} << "de|true";
    QTest::newRow("upper-case option, last wins") << QStringList {"-l:fr", "-L:sv"} << "sv|true";
    QTest::newRow("no option: the system's language")
        << QStringList {"-x"} << QStringLiteral("%1|").arg(CLanguageCode::systemLanguageCode());
}

void tst_Application::commandLineLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QProcess peer;
    // "language" has to come first because the peer takes its mode from argument 1. INSTANCE_PEER
    // must be a string literal supplied by the build.
    peer.start(QStringLiteral(INSTANCE_PEER), QStringList {QStringLiteral("language")} + arguments);
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(QString::fromLocal8Bit(peer.readAllStandardOutput()).trimmed(), output);
}

void tst_Application::initializeWithoutAsking()
{
    loadConfig("<configuration><language>fr,de</language><apptitle>X</apptitle></configuration>");
    QVERIFY(CApplication::instance()->initialize(false));
    // With asking turned off, a list of two codes chooses neither, and the empty language from
    // init stays.
    QCOMPARE(CApplication::instance()->language(), QString());
}

void tst_Application::languageFromConfiguration_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("language");
    QTest::newRow("one code, no question") << "en" << false << ""
                                           << "en";
    QTest::newRow("comma asks") << "fr,de" << true << "Deutsch"
                                << "de";
    QTest::newRow("semicolon asks") << "fr;de" << true << QString::fromUtf8("Français") << "fr";
    QTest::newRow("space asks") << "fr de" << true << "Deutsch"
                                << "de";
    // The expected "it" comes from the LANG value that the test function sets.
    QTest::newRow("locale is the user's language") << "locale" << false << ""
                                                   << "it";
    QTest::newRow("default leaves the language") << "default" << false << ""
                                                 << "";
}

void tst_Application::languageFromConfiguration()
{
    QFETCH(QString, value);
    QFETCH(bool, asks);
    QFETCH(QString, choice);
    QFETCH(QString, language);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both must go before it_IT can decide.
    // The changes last for the rest of the run.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "it_IT.UTF-8");
    loadConfig("<configuration><language>" + value.toUtf8() + "</language></configuration>");
    if (asks)
        answerNextDialog(QStringLiteral("btnOK"), choice);
    QVERIFY(CApplication::instance()->initialize(true));
    QCOMPARE(dialogSeen, asks);
    QCOMPARE(CApplication::instance()->language(), language);
    QVERIFY(CApplication::instance()->isInitialized());
}

void tst_Application::cancelledLanguageDialogStopsStartUp()
{
    loadConfig("<configuration><language>fr,de</language></configuration>");
    answerNextDialog(QStringLiteral("btnCancel"));
    QVERIFY(!CApplication::instance()->initialize(true));
    // Shows that start-up stopped at the dialog and not before it.
    QVERIFY(dialogSeen);
}

void tst_Application::titleAndIconFromConfiguration()
{
    CApplication *app = CApplication::instance();
    app->setTitle(QStringLiteral("Before"));
    loadConfig("<configuration><apptitle>Lab Flasher</apptitle><appicon>lab.png</appicon>"
               "</configuration>");
    QVERIFY(app->initialize(true));
    QCOMPARE(app->title(), QStringLiteral("Lab Flasher"));
    // A bare icon name is resolved against the program's folder, not against the temporary folder
    // that holds the configuration.
    QCOMPARE(app->iconName(), app->exeDir() + QStringLiteral("/lab.png"));
}

void tst_Application::brokenConfigurationSkipsInitialize()
{
    CApplication *app = CApplication::instance();
    app->setTitle(QStringLiteral("Kept"));
    // The closing configuration tag is left out on purpose. The title element is complete, yet
    // nothing from a file with an XML error is applied, and start-up still succeeds.
    loadConfig("<configuration><apptitle>Changed</apptitle>");
    QCOMPARE(app->configuration().state(), CConfiguration::XmlError);
    QVERIFY(app->initialize(true));
    QCOMPARE(app->title(), QStringLiteral("Kept"));
}

void tst_Application::translatorsFromTheResourceFolder()
{
    CApplication *app = CApplication::instance();
    app->setLanguage(QStringLiteral("de"));
    app->loadTranslators();
    QStringList files = app->translatorFiles();
    // Qt's own German messages come from the system when the resource folder has none.
    const QString qtGerman
        = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qt_de.qm");
    // Taking Qt's file off the front leaves the same two files to check whether or not the system
    // has it.
    if (QFile::exists(qtGerman))
        QCOMPARE(files.takeFirst(), qtGerman);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.at(0).endsWith(QLatin1String("/Resources/tst_application_de.qm")));
    QVERIFY(files.at(1).endsWith(QLatin1String("/Resources/comwidgets_de.qm")));
    // tr looks in the context of this class, so the German file needs the entry under
    // tst_Application.
    QCOMPARE(tr("Upgrade"), QStringLiteral("Aktualisieren"));
    QCOMPARE(QCoreApplication::translate("CLanguageSelectionDlg", "Choose Language"),
        QString::fromUtf8("Sprache wählen"));
}

// The codes are plain numbers, so a change in what messageBox returns shows up here: pressing Yes
// must give 3.
void tst_Application::messageBoxButtons_data()
{
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("code");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << 3;
    QTest::newRow("No") << int(QMessageBox::No) << 4;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 2;
}

void tst_Application::messageBoxButtons()
{
    QFETCH(int, press);
    QFETCH(int, code);
    CApplication::instance()->setTitle(QStringLiteral("Box Title"));
    QString caption;
    QString name;
    // -1 is no QMessageBox icon, so the last check fails if the timer never saw the box.
    int icon = -1;
    // The timer fires while messageBox blocks below, so the locals captured by reference are still
    // alive.
    QTimer::singleShot(50, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        name = box->objectName();
        icon = box->icon();
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(press)))
            button->click();
        else
            box->close();
    });
    const int result = CApplication::messageBox(nullptr, QStringLiteral("Continue?"),
        CApplication::Warning, CApplication::Yes, CApplication::No, CApplication::Cancel);
    QCOMPARE(result, code);
    QCOMPARE(caption, QStringLiteral("Box Title"));
    QCOMPARE(name, QStringLiteral("msgbox"));
    QCOMPARE(icon, int(QMessageBox::Warning));
}

// Messages name things from outside (a device's identifier, another program's name): markup
// in them is shown as it is, never rendered.
void tst_Application::messageBoxShowsMarkupAsText()
{
    // Starts as something other than the expected value, so the test passes only if the box was
    // really inspected.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(50, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        box->close();
    });
    CApplication::messageBox(nullptr, QStringLiteral("<h1><font color=red>NV0001</font></h1>"),
        CApplication::Information, CApplication::Ok);
    QCOMPARE(format, Qt::PlainText);
}

// An installed program reads the user's configuration, then the administrator's in
// <prefix>/etc, before its resource folder; one run from its build tree reads neither.
void tst_Application::configurationDirsOfAnInstalledProgram()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    // Without share/<name> beside it, a bin folder does not count as an installation. Creating
    // that folder below is all that changes the answer.
    QCOMPARE(CApplication::configurationDirs(bin, QStringLiteral("nerovia-upgrade-wizard")),
        QStringList());
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/nerovia-upgrade-wizard")));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", prefix.filePath(QStringLiteral("home/.config")).toLocal8Bit());
    const QStringList dirs
        = CApplication::configurationDirs(bin, QStringLiteral("nerovia-upgrade-wizard"));
    // Restored before the comparison, because a failing QCOMPARE returns at once. Neither expected
    // folder was created, so the list does not depend on their existence.
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(dirs,
        QStringList({prefix.filePath(QStringLiteral("home/.config/nerovia-upgrade-wizard")),
            QDir::cleanPath(prefix.path()) + QStringLiteral("/etc/nerovia-upgrade-wizard")}));
}

// The environment holds only the folder's path, so the caller must keep the temporary folder alive
// while peers run. A runtime folder has to be open to its owner alone.
QProcessEnvironment tst_Application::instanceEnvironment(const QTemporaryDir &runtime)
{
    QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool tst_Application::startInstance(QProcess &peer, const QProcessEnvironment &env)
{
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(INSTANCE_PEER),
        {QStringLiteral("instance"), QStringLiteral("Nerovia Upgrade Wizard")});
    // The peer prints "ready" only after it has taken the instance; a forwarded start prints
    // another word and gives false. Reading that line here leaves only "activated" for later
    // reads.
    return peer.waitForReadyRead(10000) && peer.readLine().trimmed() == "ready";
}

QByteArray tst_Application::secondInstance(const QProcessEnvironment &env)
{
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(INSTANCE_PEER),
        {QStringLiteral("instance"), QStringLiteral("Nerovia Upgrade Wizard")});
    // A peer that wrongly became the first instance would wait 20 seconds to be activated, so it
    // runs into this 10-second limit. The error text is returned so that the failed comparison
    // shows it.
    if (!second.waitForFinished(10000) || second.exitCode() != 0)
        return "no clean exit: " + second.readAllStandardError();
    return second.readAllStandardOutput().trimmed();
}

void tst_Application::secondInstanceBringsTheFirstForward()
{
    QTemporaryDir runtime;
    const QProcessEnvironment env = instanceEnvironment(runtime);

    QProcess first;
    QVERIFY(startInstance(first, env));

    QCOMPARE(secondInstance(env), QByteArray("forwarded"));

    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("activated"));
    // 0 means that it quit on activation; its own 20-second timeout would give 3.
    QCOMPARE(first.exitCode(), 0);

    // With the first one gone, a new start runs on its own.
    QProcess third;
    QVERIFY(startInstance(third, env));
    // Nobody will activate this one, so it is ended here.
    third.kill();
    third.waitForFinished(5000);
}

void tst_Application::leftoverLockDoesNotStopAStart_data()
{
    QTest::addColumn<QByteArray>("leftover");
    // "crash": the lock of an instance that was killed; otherwise the lock file's contents.
    QTest::newRow("instance killed") << QByteArray("crash");
    QTest::newRow("empty file, written by nobody") << QByteArray("");
    QTest::newRow("another host's lock") << QByteArray("1\nnerovia-upgrade-wizard\nelsewhere\n");
    // This test's own process number surely belongs to a running process, but not to one that
    // holds the lock. A live number alone must not block the start.
    QTest::newRow("a running process's number")
        << QByteArray::number(getpid()) + "\ninstancepeer\n";
}

// A lock that no running instance holds, however it was left behind, is taken over by the
// next start, which then runs on its own.
void tst_Application::leftoverLockDoesNotStopAStart()
{
    QFETCH(QByteArray, leftover);
    QTemporaryDir runtime;
    const QProcessEnvironment env = instanceEnvironment(runtime);
    // Has to match the name the application builds: the title with underscores for spaces, then
    // the user id, so user 1000 gets "-1000.lock" at the end. Otherwise the rows that write a file
    // would test nothing.
    const QString lockFile
        = runtime.filePath(QStringLiteral("Nerovia_Upgrade_Wizard-%1.lock").arg(getuid()));

    if (leftover == "crash") {
        QProcess first;
        QVERIFY(startInstance(first, env));
        // SIGKILL gives the peer no chance to tidy up, so the file seen here is what the next
        // start finds.
        QVERIFY(QFile::exists(lockFile));
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    } else {
        QFile file(lockFile);
        // Opening creates the file, which is all the empty row needs. It is closed at the end of
        // this block, before the next instance starts.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(leftover), leftover.size());
    }

    QProcess next;
    QVERIFY(startInstance(next, env));

    // And it holds the lock now: a start beside it is sent to it.
    QCOMPARE(secondInstance(env), QByteArray("forwarded"));
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.readAllStandardOutput().trimmed(), QByteArray("activated"));
}

// Written out because the tests need a CApplication as the application object, and it must exist
// before the first CApplication::instance(). The exit code is the number of failed checks, so 0
// means success.
int main(int argc, char **argv)
{
    CApplication app(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
