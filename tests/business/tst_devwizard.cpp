/*
 * Checks the texts that CDevWizard produces for error codes and for the reasons why a device is in
 * boot loader mode. Both tables are data driven and compare the complete wording, so a changed
 * message has to be changed here as well. The remaining tests cover copying from a plain
 * CNeroviaDev, on which the reasons test also relies, and the lookup of translations. No window or
 * device is needed.
 */
#include "devwizard.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

class tst_DevWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorText_data();
    void errorText();
    void reasons_data();
    void reasons();
    void copiesKeepTheirClassName();
    void textsAreTranslated();
};

void tst_DevWizard::errorText_data()
{
    // The code is carried as an int, not as the enum, so values without an enumerator can be tried
    // too: 12 and -1 must both give "Unknown error".
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << int(CNeroviaDev::ErrorNone) << "No error";
    QTest::newRow("config file") << int(CNeroviaDev::ErrorConfigFile)
                                 << "Unable to open, read or write the configuration file.";
    QTest::newRow("authentication")
        << int(CNeroviaDev::ErrorAuthentication)
        << "Authentication failed!\n\nPlease restart the wizard and enter user name and password.";
    QTest::newRow("no free address")
        << int(CNeroviaDev::ErrorNoFreeAddress)
        << "Unable to find any free IP address on your network!\n\nPlease free some addresses or "
           "change your subnet mask.";
    QTest::newRow("upgrade mode") << int(CNeroviaDev::ErrorUpgradeMode)
                                  << "System Error: Failed to startup upgrade mode.";
    QTest::newRow("startup") << int(CNeroviaDev::ErrorStartup)
                             << "Failed to startup new system software.";
    QTest::newRow("discovery timeout")
        << int(CNeroviaDev::ErrorDiscoveryTimeout)
        << "The device is not responding during discovery!\n\nCheck that the device is connected "
           "correctly and up and running.";
    QTest::newRow("transfer timeout")
        << int(CNeroviaDev::ErrorTransferTimeout)
        << "Failed to transfer system software, the device is not responding anymore!\n\nCheck "
           "that the device is connected correctly and up and running.";
    QTest::newRow("image file")
        << int(CNeroviaDev::ErrorImageFile)
        << "Unable to open/read system software file!\n\nMake sure the file is not locked by "
           "another program and the length of the full path name is less then 128 characters.";
    QTest::newRow("transfer") << int(CNeroviaDev::ErrorTransfer)
                              << "Failed to transfer system software.";
    QTest::newRow("device died")
        << int(CNeroviaDev::ErrorDeviceDied)
        << "The device is not responding anymore!\n\nCheck that the device is connected correctly "
           "and up and running.";
    QTest::newRow("general") << int(CNeroviaDev::ErrorGeneral) << "General system error.";
    QTest::newRow("12") << 12 << "Unknown error";
    QTest::newRow("-1") << -1 << "Unknown error";
}

void tst_DevWizard::errorText()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    // Called without an object, so the text depends on the number alone.
    QCOMPARE(CDevWizard::errorText(error), text);
}

void tst_DevWizard::reasons_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    // The properties are set with the startup failure first, yet its sentence comes last: the
    // order of the text does not follow the order of setting.
    QTest::newRow("flags 0x24") << QStringList {"_BOOTL_OPER_STARTUP_FAILED",
        "_BOOTL_NO_OPER_SOFTWARE"}
                                << "<BR>"
                                << "No system software.<BR>Failed to startup system software.";
    QTest::newRow("button only, no leading separator")
        << QStringList {"_BOOTL_REQUEST_BUTTON"} << " "
        << "Kernel mode requested by push button.";
    // Three reasons are joined by two separators, with none at the start or the end. Set as remote
    // inventory, button, system, they are told as system, button, remote inventory.
    QTest::newRow("told in table order, not bit order")
        << QStringList {"_BOOTL_INVALID_RIP", "_BOOTL_REQUEST_BUTTON", "_BOOTL_REQUEST_CLI"}
        << "\r\n\t"
        << "Kernel mode requested by system.\r\n\tKernel mode requested by push button.\r\n\t"
           "Invalid remote inventory content.";
    // With all seven properties set, the whole order becomes visible; a new reason belongs in this
    // row too.
    QTest::newRow("all") << QStringList {"_BOOTL_REQUEST_CLI", "_BOOTL_REQUEST_BUTTON",
        "_BOOTL_INVALID_DOWNLOAD", "_BOOTL_NO_OPER_SOFTWARE", "_BOOTL_FLASHING_FAILED",
        "_BOOTL_INVALID_RIP", "_BOOTL_OPER_STARTUP_FAILED"}
                         << "|"
                         << "Kernel mode requested by system.|Kernel mode requested by push "
                            "button.|Invalid system software transferred.|No system software.|"
                            "Failed to flash system software.|Invalid remote inventory content.|"
                            "Failed to startup system software.";
    QTest::newRow("operational device") << QStringList {} << "<BR>"
                                        << "";
}

void tst_DevWizard::reasons()
{
    QFETCH(QStringList, properties);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    // An empty property list makes the device an operational one, which is the last data row; the
    // others create a boot loader device.
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("CP0001"), properties.isEmpty());
    for (const QString &key : properties)
        device.setProperty(key, QStringLiteral("1"));
    // The wizard object is copied from the device after the properties are set, so the copy must
    // bring them along or no reason would be found.
    const CDevWizard wizardDevice(device);
    QCOMPARE(wizardDevice.bootLoaderReasons(separator), text);
}

void tst_DevWizard::copiesKeepTheirClassName()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP0002"), true);
    CDevWizard copy(device);
    // className gives the subclass only if that class carries its own Q_OBJECT; without it the
    // name of the base class would appear here.
    QCOMPARE(copy.metaObject()->className(), "CDevWizard");
    QCOMPARE(copy.antId(), QStringLiteral("CP0002"));
    CDevWizard assigned;
    // Assigning a plain device to a default-made wizard object must take over its data as well.
    assigned = device;
    QCOMPARE(assigned.name(), QStringLiteral("Router"));
}

void tst_DevWizard::textsAreTranslated()
{
    // A translator made on the fly: every text of the catalogue comes out translated.
    class Shouting : public QTranslator
    {
    public:
        // With no file loaded the base class calls itself empty, and installTranslator treats that
        // as a failed install.
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            // A null string means "no translation", so texts of other contexts fall back to their
            // source wording.
            if (qstrcmp(context, "CDevWizard") != 0)
                return QString();
            return QString::fromLatin1(source).toUpper();
        }
    } translator;
    QCoreApplication::installTranslator(&translator);
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("CP0003"), false);
    device.setProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE"), QStringLiteral("1"));
    // The texts are fetched while the translator is installed, so they must be translated at the
    // time of the call. A text fixed earlier would come out in its original case.
    const QString reason = CDevWizard(device).bootLoaderReasons(QStringLiteral(" "));
    const QString error = CDevWizard::errorText(CNeroviaDev::ErrorGeneral);
    const QString unknown = CDevWizard::errorText(99);
    // Removed before the comparisons, since a failing QCOMPARE leaves the function at once. The
    // fallback for the unknown code 99 has to be translated like the listed texts.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(reason, QStringLiteral("NO SYSTEM SOFTWARE."));
    QCOMPARE(error, QStringLiteral("GENERAL SYSTEM ERROR."));
    QCOMPARE(unknown, QStringLiteral("UNKNOWN ERROR"));
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DevWizard)
#include "tst_devwizard.moc"
