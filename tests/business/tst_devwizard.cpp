#include "devwizard.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSet>
#include <QTest>
#include <QTranslator>

class tst_DevWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyErrorHasItsOwnText();
    void errorTextSaysWhatFailed_data();
    void errorTextSaysWhatFailed();
    void reasons_data();
    void reasons();
    void everyFlagHasItsOwnReason();
    void copiesKeepTheirClassName();
    void textsAreTranslated();
};

namespace {

// The flags a bootloader device reports, in the order the catalogue tells their reasons.
const QStringList ReasonFlags {"_BOOTL_REQUEST_CLI", "_BOOTL_REQUEST_BUTTON",
    "_BOOTL_INVALID_DOWNLOAD", "_BOOTL_NO_OPER_SOFTWARE", "_BOOTL_FLASHING_FAILED",
    "_BOOTL_INVALID_RIP", "_BOOTL_OPER_STARTUP_FAILED"};

QString reasonsOf(const QStringList &flags, const QString &separator)
{
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("CP0001"), flags.isEmpty());
    for (const QString &key : flags)
        device.setProperty(key, QStringLiteral("1"));
    return CDevWizard(device).bootLoaderReasons(separator);
}

} // namespace

// Every error the device layer reports has a text of its own, which none of the others and
// no unknown number shares.
void tst_DevWizard::everyErrorHasItsOwnText()
{
    const QMetaEnum errors = QMetaEnum::fromType<CNeroviaDev::Error>();
    const QString unknown = CDevWizard::errorText(errors.keyCount() + 1);
    QVERIFY(!unknown.isEmpty());
    QSet<QString> texts;
    for (int i = 0; i < errors.keyCount(); ++i) {
        const QString text = CDevWizard::errorText(errors.value(i));
        QVERIFY2(!text.isEmpty() && text != unknown, errors.key(i));
        QVERIFY2(!texts.contains(text), errors.key(i));
        texts.insert(text);
    }
    for (const int number : {-1, 12, 99})
        QCOMPARE(CDevWizard::errorText(number), unknown);
}

// Each text speaks of what went wrong (the words a user needs to act on it), whatever its
// wording.
void tst_DevWizard::errorTextSaysWhatFailed_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("words");
    QTest::newRow("none") << int(CNeroviaDev::ErrorNone) << "no error";
    QTest::newRow("config file") << int(CNeroviaDev::ErrorConfigFile) << "configuration file";
    QTest::newRow("authentication") << int(CNeroviaDev::ErrorAuthentication) << "password";
    QTest::newRow("no free address") << int(CNeroviaDev::ErrorNoFreeAddress) << "ip address";
    QTest::newRow("upgrade mode") << int(CNeroviaDev::ErrorUpgradeMode) << "upgrade mode";
    QTest::newRow("startup") << int(CNeroviaDev::ErrorStartup) << "new system software";
    QTest::newRow("discovery timeout") << int(CNeroviaDev::ErrorDiscoveryTimeout) << "discovery";
    QTest::newRow("transfer timeout") << int(CNeroviaDev::ErrorTransferTimeout) << "not responding";
    QTest::newRow("image file") << int(CNeroviaDev::ErrorImageFile) << "system software file";
    QTest::newRow("transfer") << int(CNeroviaDev::ErrorTransfer) << "transfer";
    QTest::newRow("device died") << int(CNeroviaDev::ErrorDeviceDied) << "not responding";
    QTest::newRow("general") << int(CNeroviaDev::ErrorGeneral) << "general";
}

void tst_DevWizard::errorTextSaysWhatFailed()
{
    QFETCH(int, error);
    QFETCH(QString, words);
    const QString text = CDevWizard::errorText(error);
    QVERIFY2(text.contains(words, Qt::CaseInsensitive), qPrintable(text));
}

// A bootloader device's reasons: one sentence a set flag, in the catalogue's order whatever
// the order of the flags, joined by the separator and with none before the first; none for a
// device that runs its software.
void tst_DevWizard::reasons_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("separator");
    QTest::newRow("flags 0x24") << QStringList {"_BOOTL_OPER_STARTUP_FAILED",
        "_BOOTL_NO_OPER_SOFTWARE"}
                                << "<BR>";
    QTest::newRow("button only") << QStringList {"_BOOTL_REQUEST_BUTTON"} << " ";
    QTest::newRow("told in table order, not bit order") << QStringList {"_BOOTL_INVALID_RIP",
        "_BOOTL_REQUEST_BUTTON", "_BOOTL_REQUEST_CLI"} << "\r\n\t";
    QTest::newRow("all") << ReasonFlags << "|";
}

void tst_DevWizard::reasons()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, separator);
    QStringList told;
    for (const QString &flag : ReasonFlags) {
        if (flags.contains(flag))
            told.append(reasonsOf({flag}, separator));
    }
    QCOMPARE(reasonsOf(flags, separator), told.join(separator));
}

// Every flag has a sentence of its own, and a device that runs its software has none.
void tst_DevWizard::everyFlagHasItsOwnReason()
{
    QSet<QString> reasons;
    for (const QString &flag : ReasonFlags) {
        const QString reason = reasonsOf({flag}, QStringLiteral("|"));
        QVERIFY2(!reason.isEmpty() && !reason.contains(QLatin1Char('|')), qPrintable(flag));
        QVERIFY2(!reasons.contains(reason), qPrintable(flag));
        reasons.insert(reason);
    }
    QCOMPARE(reasonsOf({}, QStringLiteral("<BR>")), QString());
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
