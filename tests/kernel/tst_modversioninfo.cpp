/*
 * Checks that CModVersionInfo finds the version record of a module, either through the ELF section
 * that holds it or by searching the file's bytes. Most tests compose a file in memory, write it
 * out with writeModule(), construct the reader and delete the file before asking for results, so
 * the answers must come from what the constructor read. elfModule() builds the ELF files, and the
 * broken-table and truncation tests then damage its output. Two tests use the built wizard
 * executable instead, whose path the build passes in as a macro.
 */
#include "modversioninfo.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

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
    void recordIsReadFromItsSection();
    void sectionWrittenByObjcopy();
    void brokenSectionTable_data();
    void brokenSectionTable();
    void truncatedFiles();
};

namespace {

// Returns the path of a new file that the caller must remove, or an empty string if none could be
// opened. Automatic removal is off because the QTemporaryFile is destroyed on return; that also
// closes the file, so the contents are written out before anyone reads them.
QString writeModule(const QByteArray &contents)
{
    QTemporaryFile file;
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.write(contents);
    return file.fileName();
}

// Overwrites `size` bytes from `at`, lowest byte first: 64 in two bytes becomes 0x40 0x00. The
// array must already reach at + size.
void putLe(QByteArray &bytes, int at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// A small 64-bit ELF file: a decoy record in the bytes before the sections, then the version
// section holding `record`, the section names and the section header table (null, names,
// version).
QByteArray elfModule(const QByteArray &decoy, const QByteArray &record)
{
    QByteArray bytes(64, '\0');
    // The literal is split because "\x7fE" would be read as one longer hex escape. The bytes after
    // "ELF" say 64-bit, little-endian, version 1.
    bytes.replace(0, 7,
        QByteArray("\x7f"
                   "ELF\x02\x01\x01",
            7));
    putLe(bytes, 16, 2, 2); // executable
    putLe(bytes, 52, 64, 2);
    // The decoy lies before the section, so a search from the start of the file meets it first.
    bytes += decoy + QByteArray(200, 'z');
    const int recordAt = int(bytes.size());
    bytes += record;
    // The length is given because the text contains NULs. 29 counts the literal's own terminator
    // too, and the names start at offsets 1 and 11, the values used in the table below.
    const QByteArray names("\0.shstrtab\0.nerovia_version\0", 29);
    const int namesAt = int(bytes.size());
    bytes += names;
    while (bytes.size() % 8)
        bytes += '\0';
    const int tableAt = int(bytes.size());
    // Three entries of 64 bytes; the first stays zero, as ELF requires of the null section.
    QByteArray table(3 * 64, '\0');
    putLe(table, 64 + 0, 1, 4); // ".shstrtab"
    // Within an entry, +4 is the type (3 for a string table, 1 for program data), +24 the file
    // offset and +32 the size.
    putLe(table, 64 + 4, 3, 4);
    putLe(table, 64 + 24, quint64(namesAt), 8);
    putLe(table, 64 + 32, quint64(names.size()), 8);
    putLe(table, 128 + 0, 11, 4); // ".nerovia_version"
    putLe(table, 128 + 4, 1, 4);
    putLe(table, 128 + 24, quint64(recordAt), 8);
    putLe(table, 128 + 32, quint64(record.size()), 8);
    bytes += table;
    // The header can point to the table only now that its offset is known. The next fields are the
    // entry size, the number of entries and the index of the names section.
    putLe(bytes, 40, quint64(tableAt), 8);
    putLe(bytes, 58, 64, 2);
    putLe(bytes, 60, 3, 2);
    putLe(bytes, 62, 1, 2);
    return bytes;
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
    // Each field is shown modulo 256: 256 gives 0, 511 gives 255 and 0x1234 gives 0x34, which is
    // 52.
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
    // Only the text is reduced: for 300 it shows 44, while field() still returns 300.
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
    // Two false starts precede the real record: a whole one with a wrong check word and a bare
    // 16-byte beginning. The search has to go on after both.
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

void tst_ModVersionInfo::recordIsReadFromItsSection()
{
    // Read from the start, the file would give the decoy; the section names the real record.
    const QString path = writeModule(elfModule(CModVersionInfo::makeRecord(1, 1, 1, 1, true),
        CModVersionInfo::makeRecord(4, 3, 2, 1, false)));
    CModVersionInfo info(path);
    QFile::remove(path);
    QCOMPARE(info.versionText(), QStringLiteral("4.3.2.1"));
    QVERIFY(!info.isPrerelease());

    // A version section without a record is no version, whatever else the file holds.
    const QString empty = writeModule(
        elfModule(CModVersionInfo::makeRecord(1, 1, 1, 1, true), QByteArray(40, '\0')));
    CModVersionInfo none(empty);
    QFile::remove(empty);
    // A section that was found is final: falling back to a search of the file would report the
    // decoy's 1.1.1.1.
    QCOMPARE(none.versionText(), QStringLiteral("Unknown"));
}

void tst_ModVersionInfo::sectionWrittenByObjcopy()
{
    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (objcopy.isEmpty())
        QSKIP("needs objcopy (binutils)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("wizard"));
    QVERIFY(QFile::copy(QStringLiteral(WIZARD_EXECUTABLE), copy));
    const QString recordFile = dir.filePath(QStringLiteral("record.bin"));
    {
        // The inner scope closes the file, so the record is written out before objcopy reads it.
        QFile f(recordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(CModVersionInfo::makeRecord(7, 6, 5, 4, true));
    }
    QProcess p;
    // With a single file name objcopy rewrites that file in place, which is why the test works on
    // a copy of the executable.
    p.start(objcopy,
        {QStringLiteral("--update-section"), QStringLiteral(".nerovia_version=") + recordFile,
            copy});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    CModVersionInfo info(copy);
    QCOMPARE(info.versionText(), QStringLiteral("7.6.5.4"));
    QVERIFY(info.isPrerelease());
}

// A section table that lies about where things are never reads outside the file.
void tst_ModVersionInfo::brokenSectionTable_data()
{
    // A row overwrites one field of the ELF header: offset 40 is the table's position, 58 the
    // entry size, 60 the number of entries and 62 the index of the names section.
    QTest::addColumn<int>("at");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("size");
    QTest::newRow("table past the end") << 40 << quint64(1) << 8;
    // Adding the table's 192 bytes to this offset wraps round to 191, which lies inside the file,
    // so a check of the sum alone would accept it.
    QTest::newRow("table offset wraps") << 40 << ~quint64(0) << 8;
    QTest::newRow("no sections") << 60 << quint64(0) << 2;
    QTest::newRow("short entries") << 58 << quint64(8) << 2;
    QTest::newRow("names index out of range") << 62 << quint64(9) << 2;
    // 65535 entries of 64 bytes would need about 4 MB, far more than the file holds.
    QTest::newRow("many sections") << 60 << quint64(0xffff) << 2;
}

void tst_ModVersionInfo::brokenSectionTable()
{
    QFETCH(int, at);
    QFETCH(quint64, value);
    QFETCH(int, size);
    QByteArray module = elfModule(QByteArray(), CModVersionInfo::makeRecord(4, 3, 2, 1, false));
    // The rows are made before the file's size is known, so 1 is only a mark for "one past the
    // end" and is replaced here.
    if (at == 40 && value == 1)
        value = quint64(module.size()) + 1;
    putLe(module, at, value, size);
    const QString path = writeModule(module);
    CModVersionInfo info(path);
    QFile::remove(path);
    // Without a usable table the file is looked through as any other: the record is still
    // found, and nothing was read past the file's end.
    QCOMPARE(info.versionText(), QStringLiteral("4.3.2.1"));
}

void tst_ModVersionInfo::truncatedFiles()
{
    const QByteArray record = CModVersionInfo::makeRecord(4, 3, 2, 1, false);
    const QByteArray whole = elfModule(QByteArray(), record);
    // The decoy is empty, so the first match is the record in its section.
    const qsizetype recordEnd = whole.indexOf(record) + record.size();
    // The lengths cut inside the ELF header, right after it, one byte before the record's end,
    // exactly at it, and one byte before the table's end. From the record's end on the version
    // must be found although the section table is absent or incomplete.
    for (const qsizetype length : {qsizetype(0), qsizetype(4), qsizetype(16), qsizetype(63),
             qsizetype(64), recordEnd - 1, recordEnd, whole.size() - 1}) {
        const QString path = writeModule(whole.left(length));
        CModVersionInfo info(path);
        QFile::remove(path);
        QCOMPARE(info.versionText(),
            length >= recordEnd ? QStringLiteral("4.3.2.1") : QStringLiteral("Unknown"));
    }
}

QTEST_MAIN(tst_ModVersionInfo)
#include "tst_modversioninfo.moc"
