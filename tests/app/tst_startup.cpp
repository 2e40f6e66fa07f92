/*
 * Checks the start-up code of CStartup, piece by piece and as one run, against the single
 * CApplication that main builds. Command-line options and configuration keys both end up as string
 * properties of that application, and the tests read most of their results there. Since the
 * application outlives each test, init empties its properties and removes the configuration file
 * before every data row. A test that needs a configuration writes the file first, then loads and
 * applies it or lets CStartup::run do the whole sequence.
 */
#include "application.h"
#include "appproperties.h"
#include "configuration.h"
#include "diagnosticlog.h"
#include "startup.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_Startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void options_data();
    void options();
    void autoRunTimeout_data();
    void autoRunTimeout();
    void configurationKeys_data();
    void configurationKeys();
    void zeroInConfigurationKeepsAnOption();
    void sequence();
    void brokenConfigurationMessage_data();
    void brokenConfigurationMessage();
    void logRules_data();
    void logRules();

private:
    void writeConfig(const QByteArray &contents);
    void clearProperties();
    QString configPath() const;
};

namespace {

// options() checks every name here in each row, so an option that sets a listed property it should
// not fails as well as one that sets nothing. The strings must match the names in the data rows
// exactly.
const char *const knownProperties[] = {
    "expertMode",
    "forceUpgrade",
    "noBackup",
    "log2File",
    "guiTest",
    "AutoRun",
    "AutoRunCnt",
    "AutoRunTimeout",
    "AutoStartBOOTP",
};

} // namespace

QString tst_Startup::configPath() const
{
    // The tests call loadConfiguration without a file name, so this has to be the path the
    // application looks at by itself.
    CApplication *app = CApplication::instance();
    return app->resourceDir() + QLatin1Char('/') + app->appName() + QLatin1String(".config");
}

void tst_Startup::writeConfig(const QByteArray &contents)
{
    // WriteOnly truncates an older file, and the destructor closes this one on return, so the
    // contents are written out before the caller loads them. A failed QVERIFY leaves only this
    // helper; the calling test goes on with the failure recorded.
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void tst_Startup::clearProperties()
{
    CApplication *app = CApplication::instance();
    // Asks the application for its names instead of using knownProperties, so properties outside
    // that list go too.
    for (const QString &name : app->propertyNames())
        app->removeProperty(name);
}

void tst_Startup::init()
{
    clearProperties();
    QFile::remove(configPath());
}

void tst_Startup::cleanup()
{
    QFile::remove(configPath());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_Startup::options_data()
{
    // The first argument stands for the program name, as in argv. The rows expect an option to
    // match by its beginning and in either case: "-expert" and "-ex" both count as -e.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("filter");
    QTest::newRow("nothing") << QStringList {"wizard"} << QStringList {} << "";
    QTest::newRow("-E") << QStringList {"wizard", "-E"} << QStringList {"expertMode"} << "";
    QTest::newRow("-expert") << QStringList {"wizard", "-expert"} << QStringList {"expertMode"}
                             << "";
    QTest::newRow("-log2 sets log2File")
        << QStringList {"wizard", "-log2"} << QStringList {"log2File"} << "";
    QTest::newRow("-nbx sets noBackup")
        << QStringList {"wizard", "-nbx"} << QStringList {"noBackup"} << "";
    QTest::newRow("-u") << QStringList {"wizard", "-U"} << QStringList {"forceUpgrade"} << "";
    QTest::newRow("-guitest") << QStringList {"wizard", "-GuiTest"} << QStringList {"guiTest"}
                              << "";
    QTest::newRow("-f: with filter") << QStringList {"wizard", "-f:CP0"} << QStringList {} << "CP0";
    QTest::newRow("-F: last wins")
        << QStringList {"wizard", "-f:CP0", "-F:AB12"} << QStringList {} << "AB12";
    QTest::newRow("-f: empty") << QStringList {"wizard", "-f:"} << QStringList {} << "";
    QTest::newRow("several") << QStringList {"wizard", "-e", "-nb", "-log"}
                             << QStringList {"expertMode", "noBackup", "log2File"} << "";
    QTest::newRow("-ex is -e, not -nb")
        << QStringList {"wizard", "-ex"} << QStringList {"expertMode"} << "";
}

void tst_Startup::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, set);
    QFETCH(QString, filter);
    CApplication *app = CApplication::instance();
    QCOMPARE(CStartup::applyOptions(*app, arguments), filter);
    for (const char *name : knownProperties) {
        const QString key = QLatin1String(name);
        const bool expected = set.contains(key);
        // Comparing two truth values catches both directions. For "several", expertMode, noBackup
        // and log2File must be "1" and the other six names must not be.
        QVERIFY2((app->property(key) == QLatin1String("1")) == expected, name);
    }
}

void tst_Startup::autoRunTimeout_data()
{
    // The number counts only at the end of the text, after a separator. With the word present but
    // no number in last place, 0 is expected; without the word, the default of 1000.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("timeout");
    QTest::newRow("time-out at the end") << "yes timeout=2500" << 2500;
    QTest::newRow("followed by a word") << "yes timeout=2500 continue" << 0;
    QTest::newRow("word at the very end") << "yes timeout" << 0;
    QTest::newRow("no time-out") << "yes" << 1000;
    QTest::newRow("other separator") << "timeout:300" << 300;
}

void tst_Startup::autoRunTimeout()
{
    QFETCH(QString, text);
    QFETCH(int, timeout);
    QCOMPARE(CStartup::autoRunTimeout(text), timeout);
}

void tst_Startup::configurationKeys_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("expected"); // key=value, "key" alone for absent
    // Even with no keys at all AutoStartBOOTP is set, to "0", while the auto-run properties stay
    // absent rather than empty.
    QTest::newRow("empty configuration") << QByteArray("<configuration/>")
                                         << QStringList {"expertMode", "AutoRun", "AutoRunCnt",
                                                "AutoRunTimeout", "AutoStartBOOTP=0"};
    // A number other than zero becomes "1", so 2 does too. Zero, and text that is no number such
    // as "yes", leave the property absent.
    QTest::newRow("flags") << QByteArray(
        "<configuration><Expert>1</Expert><NoBackup>2</NoBackup>"
        "<ForceUpgrade>0</ForceUpgrade><Log2File>yes</Log2File></configuration>")
                           << QStringList {
                                  "expertMode=1", "noBackup=1", "forceUpgrade", "log2File"};
    QTest::newRow("auto-run with time-out")
        << QByteArray("<configuration><AutoRun>next timeout=2500</AutoRun>"
                      "<AutoStartBOOTP>1</AutoStartBOOTP></configuration>")
        << QStringList {"AutoRun=next timeout=2500", "AutoRunCnt=0", "AutoRunTimeout=2500",
               "AutoStartBOOTP=1"};
    QTest::newRow("auto-run without time-out")
        << QByteArray("<configuration><AutoRun>go</AutoRun></configuration>")
        << QStringList {"AutoRun=go", "AutoRunCnt=0", "AutoRunTimeout=1000"};
}

void tst_Startup::configurationKeys()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, expected);
    writeConfig(contents);
    CApplication *app = CApplication::instance();
    QVERIFY(app->loadConfiguration(QString()));
    CStartup::applyConfiguration(*app);
    for (const QString &item : expected) {
        // Only the first '=' splits the item: "AutoRun=next timeout=2500" gives the key AutoRun
        // and the value "next timeout=2500". An item without '=' asserts that the property does
        // not exist.
        const QString key = item.section(QLatin1Char('='), 0, 0);
        if (item.contains(QLatin1Char('=')))
            QCOMPARE(app->property(key), item.section(QLatin1Char('='), 1));
        else
            QVERIFY2(!app->hasProperty(key), qPrintable(key));
    }
}

void tst_Startup::zeroInConfigurationKeepsAnOption()
{
    writeConfig("<configuration><Expert>0</Expert></configuration>");
    CApplication *app = CApplication::instance();
    // The option comes first, because the configuration value 0 must meet a property that is
    // already "1". A zero in the file does not switch off what the command line asked for.
    CStartup::applyOptions(*app, {QStringLiteral("wizard"), QStringLiteral("-e")});
    QVERIFY(app->loadConfiguration(QString()));
    CStartup::applyConfiguration(*app);
    QCOMPARE(app->property(AppProperty::ExpertMode), QStringLiteral("1"));
}

void tst_Startup::sequence()
{
    writeConfig("<configuration><language>de</language><AutoRun>go</AutoRun></configuration>");
    CApplication *app = CApplication::instance();
    const CStartup::Result result = CStartup::run(
        *app, {QStringLiteral("wizard"), QStringLiteral("-f:CP12"), QStringLiteral("-nb")});
    QVERIFY(result.launch);
    QCOMPARE(result.deviceFilter, QStringLiteral("CP12"));
    // The title, named before the translators were loaded, is in the chosen language: the
    // window's and every message box's caption.
    QCOMPARE(app->title(), QStringLiteral("Nerovia-Upgrade-Assistent"));
    QCOMPARE(app->settingsPath(), QStringLiteral("/Nerovia/UpgradeWizard/"));
    QCOMPARE(app->iconName(), QStringLiteral("neroviaIcon16x16.png"));
    // The menu entry's name, for docks and Wayland shells (the window's app id).
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.nerovia.UpgradeWizard"));
    QCOMPARE(app->language(), QStringLiteral("de"));
    QCOMPARE(app->property(AppProperty::NoBackup), QStringLiteral("1"));
    // 1000 is the default for "go", which names no time-out, and the "0" on the next line comes
    // from a configuration without AutoStartBOOTP.
    QCOMPARE(app->property(AppProperty::AutoRunTimeout), QStringLiteral("1000"));
    QCOMPARE(app->property(AppProperty::AutoStartBootp), QStringLiteral("0"));
    QVERIFY(app->isInitialized());
}

void tst_Startup::brokenConfigurationMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Expert in the broken file shows nothing") << QStringList {"wizard"} << false;
    QTest::newRow("-e shows the message") << QStringList {"wizard", "-e"} << true;
}

void tst_Startup::brokenConfigurationMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    // The oops element is never closed, so the closing configuration tag does not match and the
    // XML is not well-formed.
    writeConfig("<configuration>\n<Expert>1</Expert>\n<oops>\n</configuration>\n");
    QString text;
    QTimer poll;
    // The message box runs its own event loop inside CStartup::run, so the test can only reach it
    // from a timer. Each tick looks for the active modal box, keeps its text and accepts it;
    // without that, run would not return in the row that shows the message.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            QVERIFY(box->icon() == QMessageBox::Information);
            box->accept();
        }
    });
    poll.start(20);
    CApplication *app = CApplication::instance();
    const CStartup::Result result = CStartup::run(*app, arguments);
    poll.stop();
    QVERIFY2(result.launch, "a broken configuration must not stop the start-up");
    QCOMPARE(!text.isEmpty(), shown);
    if (shown) {
        const CConfiguration &config = app->configuration();
        // The first check ties the box to the error the configuration stored; the next two fix the
        // wording itself, which could otherwise change in configurationMessage unnoticed.
        QCOMPARE(text, CStartup::configurationMessage(config.errorText(), config.errorLine()));
        QVERIFY(
            text.startsWith(QLatin1String("Failed to load/parse configuration: \r\nProblem: ")));
        QVERIFY(text.endsWith(QStringLiteral(", line: %1\r\n\r\nThe configuration file is ignored!")
                                  .arg(config.errorLine())));
    }
    // The file is ignored: its Expert key does not count.
    QCOMPARE(app->hasProperty(AppProperty::ExpertMode), shown);
}

void tst_Startup::logRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("notes");
    QTest::newRow("plain start") << QStringList {"wizard"} << false;
    QTest::newRow("-log") << QStringList {"wizard", "-log"} << true;
    QTest::newRow("-e") << QStringList {"wizard", "-e"} << true;
}

// Debug and info messages only where asked for: the diagnostic log takes them all, a plain
// start none (warnings stay on).
void tst_Startup::logRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, notes);
    // Logging rules hold for the whole process, so each row begins from the quiet state. The relay
    // object stays alive across run and picks up changed rules, so it can be asked before and
    // after.
    CStartup::setLogRules(false);
    const QLoggingCategory relay("nerovia.business.usb.relay");
    QVERIFY(!relay.isDebugEnabled());
    QVERIFY(!relay.isInfoEnabled());
    QVERIFY(relay.isWarningEnabled());
    CApplication *app = CApplication::instance();
    QVERIFY(CStartup::run(*app, arguments).launch);
    QCOMPARE(relay.isDebugEnabled(), notes);
    QCOMPARE(QLoggingCategory("nerovia.app.wizard").isInfoEnabled(), notes);
    QVERIFY(QLoggingCategory("nerovia.net.udp").isWarningEnabled());
    if (notes)
        QVERIFY2(CDiagnosticLog::filePath().startsWith(qEnvironmentVariable("XDG_STATE_HOME")),
            qPrintable(CDiagnosticLog::filePath()));
    CDiagnosticLog::close();
    CDiagnosticLog::setConsoleLevel(3);
    CStartup::setLogRules(false);
}

int main(int argc, char **argv)
{
    // The folders are declared before the application, so they are removed only after it is gone,
    // and the variables are set before it is constructed.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The diagnostic log of -log and -e goes to a state folder of the test's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    CApplication app(argc, argv);
    tst_Startup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
