/*
 * Saves backups below a temporary root, compares files, modes and manifest with what was given,
 * then damages them and expects a refusal. A backup follows one path: sample fills it in memory,
 * save writes its files and a manifest into a folder of its own under the device's folder, and
 * load or list builds it again from there, checking the files against the manifest. It starts as
 * pending, and newestPending finds it until update records that it was restored. The test
 * functions do not build on each other's folders.
 */
#include "configbackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Configuration backups on disk, in a temporary folder: what is written, with which modes,
// what is read back, and what is refused.
class tst_ConfigBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void defaultRootFollowsXdgDataHome();
    void savedFilesAndManifest();
    void loadChecksEveryFile();
    void stateChangesOnlyTheManifest();
    void keepsTheNewestFivePerDevice();
    void unwritableRootFails();
    void unusableNamesAreRefused_data();
    void unusableNamesAreRefused();
    void folderName_data();
    void folderName();

private:
    static CConfigBackup sample(const QString &antId);
    static int mode(const QString &path);

    QTemporaryDir dir;
    QString root;
};

void tst_ConfigBackup::init()
{
    // Runs before each test function and again before each data row. The function's name gives the
    // tests a root apiece inside the one temporary folder, so what one leaves behind is not listed
    // by another. The root itself is not created here.
    root = dir.filePath(QStringLiteral("backups-%1").arg(QTest::currentTestFunction()));
}

CConfigBackup tst_ConfigBackup::sample(const QString &antId)
{
    CConfigBackup backup;
    backup.antId = antId;
    backup.board = QStringLiteral("NVR4410B");
    backup.buildBefore = QStringLiteral("5.4.0.2.0");
    // The second content is binary: 17 bytes of text, then 01, ff and the literal's closing zero
    // make the 20 given as its length. Code that handled it as a C string or as UTF-8 would not
    // return it intact.
    backup.files = {{QStringLiteral("isp.def"), CConfigBackup::RoleIspDef,
                        QByteArray("[isp]\r\nuser=alice@isp\r\npassword=s3cret\r\n")},
        {QStringLiteral("wan.ini"), CConfigBackup::RoleConfig,
            QByteArray("[wan]\r\nmtu=1492\r\n\x01\xff", 20)}};
    backup.languages = {QStringLiteral("fr")};
    return backup;
}

int tst_ConfigBackup::mode(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky. The -1 of
    // a failed stat equals no mode, so a missing path fails the comparison.
    return int(st.st_mode & 07777);
}

void tst_ConfigBackup::defaultRootFollowsXdgDataHome()
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    QCOMPARE(CConfigBackup::defaultRoot(), dir.filePath("nerovia-upgrade-wizard/backups"));
    qputenv("XDG_DATA_HOME", old);
}

void tst_ConfigBackup::savedFilesAndManifest()
{
    CConfigBackup backup = sample(QStringLiteral("NV0001"));
    QVERIFY2(backup.save(root), qPrintable(backup.errorText()));
    QVERIFY(backup.isValid());
    // The device has a folder below the root and the backup one below that; folder names the inner
    // one.
    QCOMPARE(QFileInfo(backup.folder()).dir().absolutePath(), QDir(root).filePath("NV0001"));
    // Only the owner may enter the folders or read the files.
    QCOMPARE(mode(root), 0700);
    QCOMPARE(mode(QDir(root).filePath("NV0001")), 0700);
    QCOMPARE(mode(backup.folder()), 0700);
    for (const CConfigBackup::File &file : backup.files) {
        const QString path = backup.folder() + QLatin1Char('/') + file.name;
        QCOMPARE(mode(path), 0600);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file.content);
    }
    QCOMPARE(mode(backup.folder() + "/manifest.json"), 0600);
    // No temporary file is left behind.
    QCOMPARE(QDir(backup.folder()).entryList(QDir::Files),
        QStringList({"isp.def", "manifest.json", "wan.ini"}));

    QFile manifestFile(backup.folder() + "/manifest.json");
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QCOMPARE(manifest.value("device").toString(), QStringLiteral("NV0001"));
    QCOMPARE(manifest.value("board").toString(), QStringLiteral("NVR4410B"));
    QCOMPARE(manifest.value("buildBefore").toString(), QStringLiteral("5.4.0.2.0"));
    QCOMPARE(manifest.value("state").toString(), QStringLiteral("pending"));
    const QJsonArray files = manifest.value("files").toArray();
    QCOMPARE(files.size(), 2);
    // The manifest lists the files in the order of backup.files, each with the hash of its content
    // in lower-case hex.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject entry = files.at(i).toObject();
        QCOMPARE(entry.value("name").toString(), backup.files.at(i).name);
        QCOMPARE(entry.value("sha256").toString(),
            QString::fromLatin1(
                QCryptographicHash::hash(backup.files.at(i).content, QCryptographicHash::Sha256)
                    .toHex()));
    }
    QCOMPARE(files.at(0).toObject().value("role").toString(), QStringLiteral("isp.def"));
}

void tst_ConfigBackup::loadChecksEveryFile()
{
    CConfigBackup backup = sample(QStringLiteral("NV0002"));
    QVERIFY(backup.save(root));
    QString error;
    const CConfigBackup loaded = CConfigBackup::load(backup.folder(), &error);
    QVERIFY2(loaded.isValid(), qPrintable(error));
    QCOMPARE(loaded.antId, backup.antId);
    QCOMPARE(loaded.languages, backup.languages);
    QCOMPARE(loaded.files.size(), 2);
    QCOMPARE(loaded.files.at(0).role, CConfigBackup::RoleIspDef);
    QCOMPARE(loaded.files.at(1).content, backup.files.at(1).content);
    // Compared in whole seconds, so a fraction lost in the manifest does not count as a
    // difference.
    QCOMPARE(loaded.created.toSecsSinceEpoch(), backup.created.toSecsSinceEpoch());

    // A changed file is no backup any more: it is neither loaded nor listed.
    QFile f(backup.folder() + "/wan.ini");
    // Appending keeps the old bytes and adds one, so the file is still there and readable but no
    // longer matches its hash. It is closed before load so that the byte has reached the file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("x");
    f.close();
    QVERIFY(!CConfigBackup::load(backup.folder(), &error).isValid());
    QVERIFY2(error.contains("wan.ini"), qPrintable(error));
    QVERIFY(CConfigBackup::list(root, QStringLiteral("NV0002")).isEmpty());
    // A folder without its manifest (the writer died before the end) is skipped too.
    QVERIFY(QFile::remove(backup.folder() + "/manifest.json"));
    QVERIFY(!CConfigBackup::load(backup.folder(), &error).isValid());
}

void tst_ConfigBackup::stateChangesOnlyTheManifest()
{
    CConfigBackup backup = sample(QStringLiteral("NV0003"));
    QVERIFY(backup.save(root));
    QCOMPARE(CConfigBackup::newestPending(root, "NV0003").folder(), backup.folder());
    // Changing the members leaves the disk as it was until update writes them to the manifest. The
    // load that follows succeeds, so the files still agree with their hashes.
    backup.state = CConfigBackup::StateRestored;
    backup.buildAfter = QStringLiteral("6.0.1.4.0");
    QVERIFY2(backup.update(), qPrintable(backup.errorText()));
    const CConfigBackup loaded = CConfigBackup::load(backup.folder());
    QCOMPARE(loaded.state, CConfigBackup::StateRestored);
    QCOMPARE(loaded.buildAfter, QStringLiteral("6.0.1.4.0"));
    QCOMPARE(mode(backup.folder() + "/manifest.json"), 0600);
    QVERIFY(!CConfigBackup::newestPending(root, "NV0003").isValid());
    // A backup that was never saved has no folder to update, so the call reports failure.
    QVERIFY(!CConfigBackup().update());
}

void tst_ConfigBackup::keepsTheNewestFivePerDevice()
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    QStringList folders;
    for (int i = 0; i < 7; ++i) {
        CConfigBackup backup = sample(QStringLiteral("NV0004"));
        // Times a minute apart, all in the past, give the seven backups a clear order without
        // waiting.
        backup.created = start.addSecs(60 * i);
        QVERIFY(backup.save(root));
        folders.append(backup.folder());
    }
    CConfigBackup other = sample(QStringLiteral("NV0005"));
    QVERIFY(other.save(root));

    const QList<CConfigBackup> kept = CConfigBackup::list(root, QStringLiteral("NV0004"));
    QCOMPARE(kept.size(), CConfigBackup::KeptPerDevice);
    // Folders 0 and 1 were deleted as later ones were saved, so kept.at(0) is folders.at(6) and
    // kept.at(4) is folders.at(2).
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept.at(i).folder(), folders.at(6 - i)); // newest first
    QVERIFY(!QFileInfo::exists(folders.at(0)));
    QVERIFY(!QFileInfo::exists(folders.at(1)));
    // Without a device the list covers them all: five of NV0004 and the one of NV0005, which has a
    // limit of its own.
    QCOMPARE(CConfigBackup::list(root).size(), CConfigBackup::KeptPerDevice + 1);
    // Two backups in the same second get folders of their own.
    CConfigBackup a = sample(QStringLiteral("NV0006"));
    CConfigBackup b = sample(QStringLiteral("NV0006"));
    a.created = b.created = start;
    QVERIFY(a.save(root) && b.save(root));
    QVERIFY(a.folder() != b.folder());
}

void tst_ConfigBackup::unwritableRootFails()
{
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders; tst_wizardupgrade checks the refusal");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    CConfigBackup backup = sample(QStringLiteral("NV0007"));
    QVERIFY(!backup.save(root));
    QVERIFY(!backup.isValid());
    QVERIFY2(backup.errorText().contains(root), qPrintable(backup.errorText()));
}

void tst_ConfigBackup::unusableNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../isp.def");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("dots") << QStringLiteral("..");
    // This name would collide with the manifest that save writes next to the files.
    QTest::newRow("manifest") << QStringLiteral("manifest.json");
    QTest::newRow("empty") << QString();
}

void tst_ConfigBackup::unusableNamesAreRefused()
{
    QFETCH(QString, name);
    CConfigBackup backup = sample(QStringLiteral("NV0008"));
    // The bad name comes after two good ones, and it is enough to refuse the backup as a whole.
    backup.files.append({name, CConfigBackup::RoleConfig, QByteArray("x")});
    QVERIFY(!backup.save(root));
    QVERIFY(!backup.isValid());
    QVERIFY(!backup.errorText().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("etc")));
}

// ASCII letters, digits, '-', '_' and '.' stay, and other characters become '_' one for one. An
// empty name or one that starts with a dot gets a leading '_': ../../etc turns into .._.._etc and
// then into _.._.._etc, a single folder name that no longer leads upwards.
void tst_ConfigBackup::folderName_data()
{
    QTest::addColumn<QString>("antId");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "NV-0001_a.b"
                           << "NV-0001_a.b";
    QTest::newRow("slash") << "../../etc"
                           << "_.._.._etc";
    QTest::newRow("dot") << "."
                         << "_.";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("control") << "A\nB\tC"
                             << "A_B_C";
    QTest::newRow("non-ascii") << QStringLiteral("N\u00e9") << "N_";
}

void tst_ConfigBackup::folderName()
{
    QFETCH(QString, antId);
    QFETCH(QString, folder);
    QCOMPARE(CConfigBackup::folderName(antId), folder);
}

QTEST_GUILESS_MAIN(tst_ConfigBackup)
#include "tst_configbackup.moc"
