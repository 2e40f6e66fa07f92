#include "modversioninfo.h"

#include <QTemporaryFile>
#include <QTest>

class tst_ModVersionInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionText_data();
    void versionText();
    void fileWithoutRecordIsUnknown();
    void strayCopyOfTheSignatureIsIgnored();
    void builtExecutableCarriesTheProjectVersion();
    void testProgramHasNoVersion();
};

namespace {

QString writeModule(const QByteArray &contents)
{
    QTemporaryFile file;
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.write(contents);
    return file.fileName();
}

} // namespace

void tst_ModVersionInfo::versionText_data()
{
    QTest::addColumn<QList<quint32>>("fields");
    QTest::addColumn<bool>("prerelease");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QList<quint32> {1, 2, 3, 4} << false << "1.2.3.4";
    QTest::newRow("fourth field 300 keeps its low 8 bits")
        << QList<quint32> {1, 2, 3, 300} << false << "1.2.3.44";
    QTest::newRow("every field reduced")
        << QList<quint32> {256, 511, 0x1234, 255} << true << "0.255.52.255";
}

void tst_ModVersionInfo::versionText()
{
    QFETCH(QList<quint32>, fields);
    QFETCH(bool, prerelease);
    QFETCH(QString, text);
    const QByteArray module = QByteArray(1000, 'x')
        + CModVersionInfo::makeRecord(fields[0], fields[1], fields[2], fields[3], prerelease)
        + QByteArray(100, 'y');
    const QString path = writeModule(module);
    CModVersionInfo info(path);
    QFile::remove(path);
    QVERIFY(info.hasVersion());
    QCOMPARE(info.versionText(), text);
    QCOMPARE(info.isPrerelease(), prerelease);
    QCOMPARE(info.field(3), fields[3]);
}

void tst_ModVersionInfo::fileWithoutRecordIsUnknown()
{
    const QString path = writeModule(QByteArray(4096, '\0'));
    CModVersionInfo info(path);
    QFile::remove(path);
    QVERIFY(!info.hasVersion());
    QCOMPARE(info.versionText(), QStringLiteral("Unknown"));
    QVERIFY(!info.isPrerelease());

    CModVersionInfo missing(QStringLiteral("/nonexistent/module"));
    QCOMPARE(missing.versionText(), QStringLiteral("Unknown"));
}

void tst_ModVersionInfo::strayCopyOfTheSignatureIsIgnored()
{
    QByteArray record = CModVersionInfo::makeRecord(9, 8, 7, 6, false);
    QByteArray broken = record;
    broken[20] = char(broken[20] + 1); // a field changed: the check word no longer fits
    const QString path = writeModule(broken + record.left(16) + record);
    CModVersionInfo info(path);
    QFile::remove(path);
    QCOMPARE(info.versionText(), QStringLiteral("9.8.7.6"));
}

void tst_ModVersionInfo::builtExecutableCarriesTheProjectVersion()
{
    CModVersionInfo info(QStringLiteral(WIZARD_EXECUTABLE));
    QVERIFY2(info.hasVersion(), WIZARD_EXECUTABLE);
    QCOMPARE(info.versionText(), QStringLiteral(WIZARD_VERSION));
    QCOMPARE(info.isPrerelease(), bool(WIZARD_PRERELEASE));
}

void tst_ModVersionInfo::testProgramHasNoVersion()
{
    // The test program links the reader, whose copy of the signature is not a record.
    CModVersionInfo info;
    QCOMPARE(info.versionText(), QStringLiteral("Unknown"));
}

QTEST_MAIN(tst_ModVersionInfo)
#include "tst_modversioninfo.moc"
