/*
 * Runs a configuration backup through its life on a real file system: saving, loading, listing,
 * updating, pruning and refusing. Each test fills a CConfigBackup from sample(), saves it below
 * root, then checks what the class reports and also what lies on disk, with raw reads and stat().
 * The tests share one temporary folder, but init() gives each test function its own root in it, so
 * no test depends on another's backups. The rows of a data-driven test share that root, and where
 * a row's result depends on its device's folder, the device id carries the row's tag.
 */
#include "configbackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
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
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row it added.
    void unusableNamesAreRefused_data();
    void unusableNamesAreRefused();
    void hostileNamesAreStoredSafely_data();
    void hostileNamesAreStoredSafely();
    void boundsAreKept_data();
    void boundsAreKept();
    void listReadsTheManifestsOnly();
    void plantedLinksAndFifosAreRefused();
    void sharedRootIsLeftAsItIs();
    void folderName_data();
    void folderName();

private:
    static CConfigBackup sample(const QString &antId);
    static int mode(const QString &path);

    // Lives as long as the test object and is removed with all its content when that object is
    // destroyed.
    QTemporaryDir dir;
    // Set anew by init(). The folder is not created there, so a test that needs it to exist before
    // save() makes it with mkpath().
    QString root;
};

// Called before each test function and again before each data row. The name comes from the
// function alone, so for boundsAreKept every row gets the same "backups-boundsAreKept".
void tst_ConfigBackup::init()
{
    root = dir.filePath(QStringLiteral("backups-%1").arg(QTest::currentTestFunction()));
}

CConfigBackup tst_ConfigBackup::sample(const QString &antId)
{
    CConfigBackup backup;
    backup.antId = antId;
    backup.board = QStringLiteral("NVR4410B");
    backup.buildBefore = QStringLiteral("5.4.0.2.0");
    // The wan.ini text has 17 characters up to its last line end, then 0x01 and 0xff. The explicit
    // length of 20 also takes in the literal's closing zero byte, so content that is cut at a zero
    // or converted as text would not compare equal.
    backup.files = {{QStringLiteral("isp.def"), CConfigBackup::RoleIspDef,
                        QByteArray("[isp]\r\nuser=alice@isp\r\npassword=s3cret\r\n")},
        {QStringLiteral("wan.ini"), CConfigBackup::RoleConfig,
            QByteArray("[wan]\r\nmtu=1492\r\n\x01\xff", 20)}};
    backup.languages = {QStringLiteral("fr")};
    return backup;
}

// Permission bits including set-uid, set-gid and sticky, which is why the mask is 07777 and not
// 0777. stat() follows links, so a link gives its target's mode. A missing path gives -1, which
// equals no expected mode.
int tst_ConfigBackup::mode(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void tst_ConfigBackup::defaultRootFollowsXdgDataHome()
{
    // The variable belongs to the whole process, so its old value is kept and put back for the
    // tests that follow.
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
    // The backup's own folder sits one level below the device folder, root/NV0001/<backup>, so its
    // parent is what is compared here.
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

    // The manifest is parsed as plain JSON and not through load(), so a mistake made alike in
    // writing and reading would still show.
    QFile manifestFile(backup.folder() + "/manifest.json");
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QCOMPARE(manifest.value("device").toString(), QStringLiteral("NV0001"));
    QCOMPARE(manifest.value("board").toString(), QStringLiteral("NVR4410B"));
    QCOMPARE(manifest.value("buildBefore").toString(), QStringLiteral("5.4.0.2.0"));
    QCOMPARE(manifest.value("state").toString(), QStringLiteral("pending"));
    const QJsonArray files = manifest.value("files").toArray();
    QCOMPARE(files.size(), 2);
    // Entries must stand in the order of backup.files, with the digest as lowercase hex, which is
    // what toHex() gives.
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
    // Compared in whole seconds, so a fraction of a second lost in the manifest does not matter.
    QCOMPARE(loaded.created.toSecsSinceEpoch(), backup.created.toSecsSinceEpoch());

    // A changed file is no backup any more: it is neither loaded nor listed.
    QFile f(backup.folder() + "/wan.ini");
    // Append makes wan.ini 21 bytes long instead of 20. The changed size is what lets list() drop
    // the backup below; a change that keeps the size is seen by load() alone, as
    // listReadsTheManifestsOnly shows.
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

// update() writes into the folder that save() made, so it needs a saved backup. Once the state is
// no longer pending, newestPending() has nothing to return for this device and gives an invalid
// backup.
void tst_ConfigBackup::stateChangesOnlyTheManifest()
{
    CConfigBackup backup = sample(QStringLiteral("NV0003"));
    QVERIFY(backup.save(root));
    QCOMPARE(CConfigBackup::newestPending(root, "NV0003").folder(), backup.folder());
    backup.state = CConfigBackup::StateRestored;
    backup.buildAfter = QStringLiteral("6.0.1.4.0");
    QVERIFY2(backup.update(), qPrintable(backup.errorText()));
    const CConfigBackup loaded = CConfigBackup::load(backup.folder());
    QCOMPARE(loaded.state, CConfigBackup::StateRestored);
    QCOMPARE(loaded.buildAfter, QStringLiteral("6.0.1.4.0"));
    // Checked again after update(), since a rewritten manifest could come out with wider
    // permissions than the first one.
    QCOMPARE(mode(backup.folder() + "/manifest.json"), 0600);
    QVERIFY(!CConfigBackup::newestPending(root, "NV0003").isValid());
    // A backup that was never saved has no folder to update, so the call has to report failure.
    QVERIFY(!CConfigBackup().update());
}

// Seven saves for one device, each with a set time one minute after the last, so the order is
// known without waiting. Saves 0 and 1 must go and saves 2 to 6 stay.
void tst_ConfigBackup::keepsTheNewestFivePerDevice()
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    QStringList folders;
    for (int i = 0; i < 7; ++i) {
        CConfigBackup backup = sample(QStringLiteral("NV0004"));
        backup.created = start.addSecs(60 * i);
        QVERIFY(backup.save(root));
        folders.append(backup.folder());
    }
    CConfigBackup other = sample(QStringLiteral("NV0005"));
    QVERIFY(other.save(root));

    const QList<CConfigBackup> kept = CConfigBackup::list(root, QStringLiteral("NV0004"));
    QCOMPARE(kept.size(), CConfigBackup::KeptPerDevice);
    // The list runs against the order of saving: kept 0 is folder 6, and kept 4 is folder 2.
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept.at(i).folder(), folders.at(6 - i)); // newest first
    QVERIFY(!QFileInfo::exists(folders.at(0)));
    QVERIFY(!QFileInfo::exists(folders.at(1)));
    // The one extra entry is NV0005: pruning counts per device, so seven saves for NV0004 must not
    // push out another device's backup.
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
    // Permission bits do not stop root, so save() would succeed and the test would fail for no
    // good reason.
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders; tst_wizardupgrade checks the refusal");
    QVERIFY(QDir().mkpath(root));
    // Read and enter, but no write: the folder can be looked into while nothing can be created in
    // it.
    QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    CConfigBackup backup = sample(QStringLiteral("NV0007"));
    QVERIFY(!backup.save(root));
    QVERIFY(!backup.isValid());
    QVERIFY2(backup.errorText().contains(root), qPrintable(backup.errorText()));
}

void tst_ConfigBackup::unusableNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // sample() already holds a wan.ini, so this row makes two files with one name.
    QTest::newRow("twice") << QStringLiteral("wan.ini");
}

// These names are refused outright, unlike those of hostileNamesAreStoredSafely, which are stored
// under a changed name. A failed save must leave the object invalid and with an error text.
void tst_ConfigBackup::unusableNamesAreRefused()
{
    QFETCH(QString, name);
    CConfigBackup backup = sample(QStringLiteral("NV0008"));
    backup.files.append({name, CConfigBackup::RoleConfig, QByteArray("x")});
    QVERIFY(!backup.save(root));
    QVERIFY(!backup.isValid());
    QVERIFY(!backup.errorText().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("etc")));
}

void tst_ConfigBackup::hostileNamesAreStoredSafely_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../../evil.ini");
    QTest::newRow("absolute") << QStringLiteral("/tmp/x.ini");
    QTest::newRow("backslash") << QStringLiteral("..\\..\\x.ini");
    QTest::newRow("dots") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("hidden") << QStringLiteral(".profile");
    // Stored unchanged, this would collide with the backup's own manifest.
    QTest::newRow("manifest") << QStringLiteral("manifest.json");
    // Already looks like a percent escape: it must come back as 100%25.ini and not be decoded to
    // 100%.ini.
    QTest::newRow("percent") << QStringLiteral("100%25.ini");
    QTest::newRow("line feed") << QStringLiteral("a\nb.ini");
    // Mixes a letter outside ASCII, a slash and the right-to-left override character, which can
    // make a name display misleadingly.
    QTest::newRow("non-ascii") << QStringLiteral("caf\u00e9/\u202e.ini");
    // 300 characters, more than the 255 bytes common file systems allow for one name, even before
    // any of them is replaced by something longer.
    QTest::newRow("long") << QString(300, QLatin1Char('/'));
}

// The name from the device and the name on disk are kept apart: storedName() gives one harmless
// path component, while the manifest keeps the original. Both directions are checked, as a restore
// needs the device's own name.
void tst_ConfigBackup::hostileNamesAreStoredSafely()
{
    QFETCH(QString, name);
    // A device of its own for each name.
    const QString antId = QStringLiteral("NV0009-") + QString::fromLatin1(QTest::currentDataTag());
    CConfigBackup backup = sample(antId);
    const QByteArray content("[evil]\r\nx=1\r\n");
    backup.files.append({name, CConfigBackup::RoleConfig, content});
    QVERIFY2(backup.save(root), qPrintable(backup.errorText()));

    // One plain file in the folder for it, no way out of it, nothing else touched.
    const QString stored = CConfigBackup::storedName(name);
    QVERIFY2(!stored.contains(QLatin1Char('/')) && stored != "." && stored != ".."
            && stored != "manifest.json" && !stored.startsWith(QLatin1Char('.'))
            && stored.toUtf8().size() < 255,
        qPrintable(stored));
    // QDir::Name without IgnoreCase sorts by case, as QStringList::sort() does, so the two lists
    // can be compared directly. Hidden and System are asked for so that a stray dot file or
    // special file would show up too.
    QStringList expected {stored, "isp.def", "manifest.json", "wan.ini"};
    expected.sort();
    QCOMPARE(QDir(backup.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
        expected);
    QFile onDisk(backup.folder() + QLatin1Char('/') + stored);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QCOMPARE(onDisk.readAll(), content);
    QCOMPARE(mode(onDisk.fileName()), 0600);
    QVERIFY(!QFileInfo::exists(dir.filePath("evil.ini")));
    // Only short names must be recoverable from the stored name itself. The 300-character row
    // cannot fit below 255 bytes, so its name comes back through the manifest alone.
    if (name.size() < 40)
        QCOMPARE(CConfigBackup::nameFromStored(stored), name);

    // The manifest gives the device's name back, for the restore.
    QString error;
    const CConfigBackup loaded = CConfigBackup::load(backup.folder(), &error);
    QVERIFY2(loaded.isValid(), qPrintable(error));
    QCOMPARE(loaded.files.size(), 3);
    QCOMPARE(loaded.files.last().name, name);
    QCOMPARE(loaded.files.last().content, content);
    // Exactly one, which holds because each row has a device of its own under the shared root.
    QCOMPARE(CConfigBackup::list(root, antId).size(), 1);
}

// The counts are files added to the two from sample(). MaxFiles - 2 therefore makes exactly
// MaxFiles and fits, while MaxFiles - 1 makes one too many.
void tst_ConfigBackup::boundsAreKept_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("many files") << CConfigBackup::MaxFiles - 1 << qint64(10) << false;
    QTest::newRow("as many as allowed") << CConfigBackup::MaxFiles - 2 << qint64(10) << true;
    QTest::newRow("one large file") << 1 << CConfigBackup::MaxFileBytes + 1 << false;
    QTest::newRow("largest file") << 1 << CConfigBackup::MaxFileBytes << true;
    // Each of the five files is one byte below the limit for a single file, so only a limit on the
    // sum can refuse them.
    QTest::newRow("large in all") << 5 << CConfigBackup::MaxFileBytes - 1 << false;
}

void tst_ConfigBackup::boundsAreKept()
{
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(bool, fits);
    const QString antId = QStringLiteral("NV0010-") + QString::fromLatin1(QTest::currentDataTag());
    CConfigBackup backup = sample(antId);
    for (int i = 0; i < files; ++i)
        backup.files.append({QStringLiteral("f%1.ini").arg(i), CConfigBackup::RoleConfig,
            QByteArray(qsizetype(bytes), 'x')});
    QCOMPARE(backup.save(root), fits);
    QCOMPARE(backup.errorText().isEmpty(), fits);
    // A refusal must come before anything is created, so not even the device folder may exist. Its
    // name is taken from folderName(), which decides how the id with the row's tag is spelled on
    // disk.
    if (!fits)
        QVERIFY(!QFileInfo::exists(QDir(root).filePath(CConfigBackup::folderName(antId))));
}

// Listing trusts the manifest and the file size, and leaves content empty. Whoever needs the bytes
// must call load(), which compares them with the recorded digest and refuses this backup.
void tst_ConfigBackup::listReadsTheManifestsOnly()
{
    CConfigBackup backup = sample(QStringLiteral("NV0011"));
    QVERIFY(backup.save(root));
    // Other bytes of the same size: listing does not see them, as it reads no content.
    QFile wan(backup.folder() + "/wan.ini");
    // ReadWrite does not truncate, so the 20 new bytes replace the old 20 in place.
    QVERIFY(wan.open(QIODevice::ReadWrite));
    QVERIFY(wan.write(QByteArray(20, 'z')) == 20);
    // Closing flushes QFile's buffer; until then load() could still read the old bytes from disk.
    wan.close();
    const QList<CConfigBackup> listed = CConfigBackup::list(root, QStringLiteral("NV0011"));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().files.size(), 2);
    QCOMPARE(listed.first().files.at(1).name, QStringLiteral("wan.ini"));
    QCOMPARE(listed.first().files.at(1).size, qint64(20));
    QVERIFY(listed.first().files.at(1).content.isEmpty());
    QVERIFY(!CConfigBackup::load(backup.folder()).isValid());
}

void tst_ConfigBackup::plantedLinksAndFifosAreRefused()
{
    // Another user's link where the device folder would be: nothing is written through it,
    // and its target keeps its mode.
    const QString victim = dir.filePath("victim");
    QVERIFY(QDir().mkpath(victim));
    // Qt's permission flags use one hex digit each for owner, current user, group and others, so
    // 0x7755 is the octal 0755 compared below.
    QVERIFY(QFile::setPermissions(victim, QFileDevice::Permissions(0x7755)));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QFile::link(victim, QDir(root).filePath("NV0012")));
    CConfigBackup backup = sample(QStringLiteral("NV0012"));
    QVERIFY(!backup.save(root));
    QVERIFY2(backup.errorText().contains("link"), qPrintable(backup.errorText()));
    QCOMPARE(mode(victim), 0755);
    QVERIFY(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A FIFO where a manifest or a file should be neither hangs nor lists.
    CConfigBackup saved = sample(QStringLiteral("NV0013"));
    QVERIFY(saved.save(root));
    const QString wan = saved.folder() + "/wan.ini";
    // mkfifo() fails if the path already exists, so the regular file has to go first.
    QVERIFY(QFile::remove(wan));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A load() that opened it that way would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(wan).constData(), 0600), 0);
    QString error;
    QVERIFY(!CConfigBackup::load(saved.folder(), &error).isValid());
    QVERIFY2(error.contains("not a regular file"), qPrintable(error));
    QVERIFY(CConfigBackup::list(root, QStringLiteral("NV0013")).isEmpty());
    const QString manifest = saved.folder() + "/manifest.json";
    QVERIFY(QFile::remove(manifest));
    QCOMPARE(::mkfifo(QFile::encodeName(manifest).constData(), 0600), 0);
    QVERIFY(!CConfigBackup::load(saved.folder(), &error).isValid());
    // Both FIFOs and the planted link are still in place, so this also checks that listing all
    // devices returns at all.
    QVERIFY(CConfigBackup::list(root).size() <= 1);
}

// The counterpart of savedFilesAndManifest: a root that save() creates gets 0700, but one that
// already exists is not tightened. The device folder below it is 0700 in both cases.
void tst_ConfigBackup::sharedRootIsLeftAsItIs()
{
    // A folder the user names for the backups may be shared: it keeps its mode; what is
    // made inside it is the owner's alone.
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions(0x7777)));
    // Qt's permission flags have no sticky bit, so the full mode 01777, as commonly used for /tmp,
    // needs chmod().
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), 01777), 0);
    CConfigBackup backup = sample(QStringLiteral("NV0014"));
    QVERIFY2(backup.save(root), qPrintable(backup.errorText()));
    QCOMPARE(mode(root), 01777);
    QCOMPARE(mode(QDir(root).filePath("NV0014")), 0700);
}

// Letters, digits, dashes, underscores and inner dots stay as they are. What was replaced cannot
// be told from a real underscore, so the id cannot be read back from the folder name.
void tst_ConfigBackup::folderName_data()
{
    QTest::addColumn<QString>("antId");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "NV-0001_a.b"
                           << "NV-0001_a.b";
    // The slashes become underscores, giving ".._.._etc". As that begins with a dot, one more
    // underscore goes in front, so the result is neither hidden nor a way up.
    QTest::newRow("slash") << "../../etc"
                           << "_.._.._etc";
    QTest::newRow("dot") << "."
                         << "_.";
    // An empty name would make the device folder the same as the root, so it needs a character of
    // its own.
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("control") << "A\nB\tC"
                             << "A_B_C";
    // One underscore for the one character, although it takes two bytes in UTF-8.
    QTest::newRow("non-ascii") << QStringLiteral("N\u00e9") << "N_";
}

void tst_ConfigBackup::folderName()
{
    QFETCH(QString, antId);
    QFETCH(QString, folder);
    QCOMPARE(CConfigBackup::folderName(antId), folder);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ConfigBackup)
#include "tst_configbackup.moc"
