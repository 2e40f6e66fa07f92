/*
 * Builds small bootloader images byte by byte, writes them to temporary files and checks how
 * CBootLoaderImage parses, compares and rejects them. header() and tag4() assemble the bytes,
 * write() stores them under a fresh name, and the test then opens that path. The data-driven tests
 * take their rows from the matching _data() method, where an expected text also encodes success or
 * an untouched result. The last test replaces the hand-made tags with a repeatable pseudo-random
 * stream.
 */
#include "bootloaderimage.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Header of an image: cookie, two words, board, version, text, tag area length.
QByteArray header(const QByteArray &cookie = "BLI1", const QByteArray &tagArea = QByteArray(),
    int declaredLength = -1)
{
    // The fixed part is 32 bytes: cookie at 0, the two words at 4 and 8, board at 12, version at
    // 20, text at 25 and the length at 30. Tests that patch single fields depend on these offsets.
    QByteArray h;
    h += cookie.leftJustified(4, '\0', true);
    h += QByteArray::fromHex("0102030405060708");
    h += QByteArray("VTL2400W").leftJustified(8, '\0', true);
    h += QByteArray::fromHex("0502000801");
    h += QByteArray(3, '\x7f');
    h += "HT";
    // A negative value means the real size of the tag area; another value lets a test declare more
    // or less than the file holds.
    const int length = declaredLength < 0 ? int(tagArea.size()) : declaredLength;
    // The length is stored high byte first: 35 becomes 00 23, and 300 would become 01 2c.
    h += char(length >> 8);
    h += char(length & 0xff);
    h += tagArea;
    return h;
}

QByteArray tag4(const QByteArray &config)
{
    // Gives 34 bytes: the tag, a block padded with zeros or cut to 32 bytes, and one trailing
    // byte. The parser has to step over that last byte, because 0xee read as a tag would be
    // unknown.
    return QByteArray(1, '\4') + config.leftJustified(32, '\0', true) + QByteArray(1, '\xee');
}

} // namespace

class tst_BootLoaderImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void open_data();
    void open();
    void headerFields();
    void configBlockValues_data();
    void configBlockValues();
    void alwaysReadOnlyAndReopenable();
    void compareVersions_data();
    void compareVersions();
    void checkCompatible_data();
    void checkCompatible();
    void garbageNeverCrashes();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
    int m_count = 0;
};

QString tst_BootLoaderImage::write(const QByteArray &bytes)
{
    // The counter gives every call its own file, so an image still open from an earlier call is
    // not overwritten. The file is closed on return, which flushes it before the caller opens the
    // path.
    const QString path = m_dir.filePath(QStringLiteral("img%1.bin").arg(++m_count));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return path;
}

void tst_BootLoaderImage::open_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("configBlock");

    // 3 + 2 + 27 bytes fill the block exactly, so tag4() adds no padding and the result can be
    // compared with config as it stands.
    const QByteArray config = QByteArray::fromHex("010203") + "AB" + QByteArray(27, '\x11');
    const QByteArray end(1, '\xff');
    // One byte less than the fixed header; the next row, with exactly 32 bytes and a tag length of
    // 0, is accepted.
    QTest::newRow("31 bytes") << header().left(31) << "Bootloader file too short" << QByteArray();
    QTest::newRow("32 bytes, no tags") << header() << "" << QByteArray();
    QTest::newRow("cookie BLI2") << header("BLI2") << "Invalid proprietary cookie" << QByteArray();
    QTest::newRow("cookie bli1") << header("bli1") << "Invalid proprietary cookie" << QByteArray();
    // The literal is split so that \0 and 1 do not merge into one octal escape, and the explicit
    // size keeps the bytes after the zero.
    QTest::newRow("cookie BL1") << header(QByteArray("BL\0"
                                                     "1",
        4)) << "Invalid proprietary cookie"
                                << QByteArray();
    QTest::newRow("tag 4 then end") << header("BLI1", tag4(config) + end) + "DATA"
                                    << "" << config;
    // A 0 byte between tags is skipped singly. Tags 1 and 2 take four value bytes, tag 3 takes
    // one, and each is followed by a trailing byte whose value does not matter.
    QTest::newRow("filler, tags 1 2 3, tag 4") << header("BLI1",
        QByteArray::fromHex("00"
                            "01aabbccdd00"
                            "0211223344ee"
                            "0377ee")
            + tag4(config) + end) << "" << config;
    QTest::newRow("tag 7 before end")
        << header("BLI1", QByteArray::fromHex("0007ff"))
        << "Unknown tag found in bootloader file header" << QByteArray();
    // The block of tag 4 has already been read when the bad tag turns up, yet a failed open must
    // leave it empty.
    QTest::newRow("tag 7 after tag 4")
        << header("BLI1", tag4(config) + QByteArray(1, '\7') + end)
        << "Unknown tag found in bootloader file header" << QByteArray();
    // The end tag stops parsing even though the declared length of 2 still covers the 7.
    QTest::newRow("tag 7 after end is data")
        << header("BLI1", end + QByteArray(1, '\7')) << "" << QByteArray();
    // Here the declared length of 1 covers just the filler, so the 7 counts as data without an end
    // tag.
    QTest::newRow("tag 7 past the declared length")
        << header("BLI1", QByteArray(1, '\0') + QByteArray(1, '\7'), 1) << "" << QByteArray();
    // A tag area cut off by the end of the file is not an error, even with 2 of 200 declared bytes
    // present.
    QTest::newRow("file ends inside the tag area")
        << header("BLI1", QByteArray::fromHex("0000"), 200) << "" << QByteArray();
    // Ten bytes are the tag and 9 bytes of its block; the open succeeds and the block keeps the
    // shorter size.
    QTest::newRow("file ends inside tag 4")
        << header("BLI1", tag4(config).left(10), 40) << "" << config.left(9);
}

void tst_BootLoaderImage::open()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QByteArray, configBlock);
    CBootLoaderImage image(write(bytes));
    const bool ok = image.open(QIODevice::ReadOnly);
    // An empty error column stands for an open that must succeed.
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(image.errorText(), error);
    QCOMPARE(image.isOpen(), ok);
    QCOMPARE(image.configBlock(), configBlock);
    if (ok) {
        QCOMPARE(image.boardName(), QStringLiteral("VTL2400W"));
        QCOMPARE(image.version(), QStringLiteral("5.2.0.8.1"));
        // The header is part of the image: reading starts at its first byte.
        QCOMPARE(image.pos(), qint64(0));
        QCOMPARE(image.readAll(), bytes);
    } else {
        QVERIFY(image.boardName().isEmpty());
        QVERIFY(image.version().isEmpty());
        QVERIFY(image.cookie().isEmpty());
    }
}

void tst_BootLoaderImage::headerFields()
{
    const QByteArray tags = QByteArray::fromHex("01aabbccdd00"
                                                "0211223344ee"
                                                "0377ee"
                                                "ff");
    QByteArray bytes = header("BLI1", tags);
    // The board field keeps its 8 bytes, but the name must end at the zero: ABC, without XYZW.
    bytes.replace(12, 8, QByteArray("ABC\0XYZW", 8));
    CBootLoaderImage image(write(bytes));
    QVERIFY2(image.open(QIODevice::ReadOnly), qPrintable(image.errorText()));
    QCOMPARE(image.cookie(), QStringLiteral("BLI1"));
    QCOMPARE(image.headerWord1(), quint32(0x01020304));
    QCOMPARE(image.headerWord2(), quint32(0x05060708));
    QCOMPARE(image.boardName(), QStringLiteral("ABC"));
    QCOMPARE(image.headerText(), QStringLiteral("HT"));
    QCOMPARE(image.tagValue1(), quint32(0xaabbccdd));
    QCOMPARE(image.tagValue2(), quint32(0x11223344));
    QCOMPARE(image.tagValue3(), quint8(0x77));
    // Without tag 4 the values derived from the block fall back to zeros and an empty variant.
    QVERIFY(image.configBlock().isEmpty());
    QCOMPARE(image.configVersion(), QStringLiteral("0.0.0"));
    QCOMPARE(image.configVersionNumber(), quint8(0));
    QVERIFY(image.buildVariant().isEmpty());

    // Closing must clear the parsed fields too, so that nothing of the old image shows afterwards.
    image.close();
    QVERIFY(image.boardName().isEmpty());
    QCOMPARE(image.tagValue1(), quint32(0));
    QVERIFY(image.errorText().isEmpty());

    CBootLoaderImage missing(m_dir.filePath(QStringLiteral("nothing.bin")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(missing.errorText(), QStringLiteral("Cannot open file"));
}

void tst_BootLoaderImage::configBlockValues_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("variant");
    // The number joins the decimal digits of the first two parts and keeps the low 8 bits: 1 and 2
    // give 12, 10 and 11 give 1011 % 256 = 243, 255 and 255 give 255255 % 256 = 23. The third part
    // has no influence.
    QTest::newRow("1.2.3 AB") << QByteArray::fromHex("010203") + "AB"
                              << "1.2.3" << 12 << "AB";
    QTest::newRow("no variant") << QByteArray::fromHex("0400000000") << "4.0.0" << 40 << "";
    // The variant follows the three version bytes and ends at the zero padding, so a single letter
    // stays a single letter.
    QTest::newRow("one character") << QByteArray::fromHex("0a0b0c") + "Z"
                                   << "10.11.12" << 1011 % 256 << "Z";
    QTest::newRow("255.255") << QByteArray::fromHex("ffff01") << "255.255.1" << 255255 % 256 << "";
}

void tst_BootLoaderImage::configBlockValues()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, version);
    QFETCH(int, number);
    QFETCH(QString, variant);
    CBootLoaderImage image(write(header("BLI1", tag4(config) + QByteArray(1, '\xff'))));
    QVERIFY2(image.open(QIODevice::ReadOnly), qPrintable(image.errorText()));
    QCOMPARE(image.configBlock().size(), 32);
    QCOMPARE(image.configVersion(), version);
    QCOMPARE(int(image.configVersionNumber()), number);
    QCOMPARE(image.buildVariant(), variant);
}

void tst_BootLoaderImage::alwaysReadOnlyAndReopenable()
{
    const QByteArray bytes = header();
    const QString path = write(bytes);
    CBootLoaderImage image(path);
    // Truncate would empty the file if it were passed on; the comparison at the end proves that
    // the bytes survive.
    QVERIFY(image.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QCOMPARE(image.openMode(), QIODevice::ReadOnly);
    // Opened again without a close in between, which a plain QFile would refuse.
    QVERIFY(image.open(QIODevice::ReadOnly));
    image.close();
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), bytes);
}

void tst_BootLoaderImage::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    // With equal part counts the parts compare as numbers: 8 is less than 10, although as text "8"
    // would sort after "10".
    QTest::newRow("numeric parts") << "5.2.0.8.1"
                                   << "5.2.0.10.0" << -1;
    QTest::newRow("reverse") << "5.2.0.10.0"
                             << "5.2.0.8.1" << 1;
    QTest::newRow("equal") << "5.2.0.8.1"
                           << "5.2.0.8.1" << 0;
    QTest::newRow("leading zeros") << "05.02"
                                   << "5.2" << 0;
    QTest::newRow("empty parts dropped") << "5..2"
                                         << "5.2" << 0;
    // With different part counts the whole strings compare as text, so "9.1" ranks above "10.0.0"
    // because '9' sorts after '1'.
    QTest::newRow("counts differ: text") << "5.2"
                                         << "5.2.0" << -1;
    QTest::newRow("counts differ: text wins over numbers") << "9.1"
                                                           << "10.0.0" << 1;
    // A part that is not a number counts as 0.
    QTest::newRow("atoi of letters") << "5.x"
                                     << "5.0" << 0;
    QTest::newRow("both empty") << ""
                                << "" << 0;
}

void tst_BootLoaderImage::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(CBootLoaderImage::compareVersions(a, b), result);
}

void tst_BootLoaderImage::checkCompatible_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<QString>("remark");

    // Every row uses an image for VTL2400W with version 5.2.0.8.1; only the variant in its config
    // block differs. The board, build and variant columns describe the device.
    const QByteArray noVariant = QByteArray::fromHex("010203");
    const QByteArray variantAB = QByteArray::fromHex("010203") + "AB";
    QTest::newRow("other board") << noVariant << "VTL2400X"
                                 << "5.2.0.8.1"
                                 << "" << false << "Not compatible";
    QTest::newRow("board case") << noVariant << "vtl2400w"
                                << "5.2.0.8.1"
                                << "" << false << "Not compatible";
    // A build of "?" is accepted without a remark, unlike a real version that is newer or equal.
    QTest::newRow("no build") << noVariant << "VTL2400W"
                              << "?"
                              << "" << true << "unchanged";
    QTest::newRow("downgrade") << noVariant << "VTL2400W"
                               << "5.2.0.10.0"
                               << "" << true << "Downgrade";
    QTest::newRow("upgrade") << noVariant << "VTL2400W"
                             << "5.2.0.7.9"
                             << "" << true << "unchanged";
    // An image without a variant counts as already installed on a device with AA or with none, but
    // not on one with BB.
    QTest::newRow("same, device AA") << noVariant << "VTL2400W"
                                     << "5.2.0.8.1"
                                     << "AA" << true << "Already installed";
    QTest::newRow("same, no variants") << noVariant << "VTL2400W"
                                       << "5.2.0.8.1"
                                       << "" << true << "Already installed";
    QTest::newRow("same, device BB") << noVariant << "VTL2400W"
                                     << "5.2.0.8.1"
                                     << "BB" << true << "unchanged";
    QTest::newRow("same variant") << variantAB << "VTL2400W"
                                  << "5.2.0.8.1"
                                  << "AB" << true << "Already installed";
    QTest::newRow("other variant") << variantAB << "VTL2400W"
                                   << "5.2.0.8.1"
                                   << "AA" << true << "unchanged";
}

void tst_BootLoaderImage::checkCompatible()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, board);
    QFETCH(QString, build);
    QFETCH(QString, variant);
    QFETCH(bool, compatible);
    QFETCH(QString, remark);
    CBootLoaderImage image(write(header("BLI1", tag4(config) + QByteArray(1, '\xff'))));
    QVERIFY(image.open(QIODevice::ReadOnly));
    // The preset text shows whether checkCompatible() wrote a remark at all; rows expecting
    // "unchanged" require that it left r alone.
    QString r = QStringLiteral("unchanged");
    QCOMPARE(image.checkCompatible(board, build, variant, r), compatible);
    QCOMPARE(r, remark);
}

void tst_BootLoaderImage::garbageNeverCrashes()
{
    // Valid cookies with random header and tag bytes: open() ends with a result and a reason.
    quint32 seed = 3;
    // The cookie error is left out on purpose, as every generated file starts with a valid cookie.
    // The empty string stands for success.
    const QStringList reasons
        = {QString(), CBootLoaderImage::unknownTagText(), CBootLoaderImage::tooShortText()};
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = header("BLI1");
        // The bound is evaluated again with each new seed, so the length varies irregularly but
        // stays below 200 bytes. In the first round seed 3 allows 3 bytes, and after one step seed
        // 1018897798 allows 198.
        for (int i = 0; i < int(seed % 200); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // When the seed divides by 3 the byte is limited to 0..15, which makes known tags and
            // fillers far more frequent than evenly spread bytes would.
            bytes += char(seed % 3 == 0 ? seed >> 28 : seed >> 24);
        }
        seed = seed * 1664525u + 1013904223u;
        // Overwrites the tag area length with a random 16-bit value, often far larger than the
        // bytes that follow, so parsing also runs into the end of the file.
        bytes[30] = char(seed >> 24);
        bytes[31] = char(seed >> 16);
        CBootLoaderImage image(write(bytes));
        const bool ok = image.open(QIODevice::ReadOnly);
        QVERIFY(reasons.contains(image.errorText()));
        QCOMPARE(ok, image.errorText().isEmpty());
        QVERIFY(image.configBlock().size() <= 32);
    }
}

QTEST_GUILESS_MAIN(tst_BootLoaderImage)
#include "tst_bootloaderimage.moc"
