/*
 * Builds a software image in memory from the values set on the object, writes it to a file, and
 * takes a loaded image apart again to judge it. An image is a 32-byte header, a tag area and then
 * data, and build() and check() must agree on the offsets and record sizes. build() makes the tags
 * before the header, because the header stores their length. check() uses that length to bound its
 * walk over the tags and to find where the data starts.
 */
#include "simimage.h"

#include "simoptions.h"

#include <QFile>
#include <QStringList>

namespace {

enum { HeaderSize = 32, ConfigBlockSize = 32 };

// Stores the most significant byte first: 65536 becomes 00 01 00 00. The four bytes must already
// lie inside the array.
void putU32(QByteArray &a, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        a[offset + i] = char((v >> (24 - 8 * i)) & 0xff);
}

quint32 getU32(const QByteArray &a, int offset)
{
    quint32 v = 0;
    // The cast to quint8 matters where char is signed: a byte such as 0x80 would otherwise be
    // widened with one bits and spoil the bytes already gathered.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(a.at(offset + i));
    return v;
}

QString fieldText(const QByteArray &a, int offset, int size)
{
    const QByteArray f = a.mid(offset, size);
    // A text that fills its field has no zero byte, so an eight-character board name is taken
    // whole.
    const int zero = f.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? f : f.left(zero));
}

} // namespace

QByteArray CSimImage::build(QString *error) const
{
    QByteArray version;
    if (!CSimOptions::parseBuild(m_version, &version)) {
        *error = QStringLiteral("image version must be five numbers a.b.c.d.e");
        return QByteArray();
    }
    const QByteArray board = m_board.toLatin1();
    if (board.isEmpty() || board.size() > 8) {
        *error = QStringLiteral("image board name must have 1 to 8 characters");
        return QByteArray();
    }
    const QStringList cv = m_configVersion.split(QLatin1Char('.'));
    if (cv.size() != 3) {
        *error = QStringLiteral("configuration version must read x.y.z");
        return QByteArray();
    }
    // Zero filling lets a short or missing variant end properly: the version takes bytes 0 to 2,
    // the variant bytes 3 and 4.
    QByteArray config(ConfigBlockSize, '\0');
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint v = cv.at(i).toUInt(&ok);
        if (!ok || v > 255) {
            *error = QStringLiteral("configuration version numbers must be 0 to 255");
            return QByteArray();
        }
        config[i] = char(v);
    }
    const QByteArray variant = m_variant.toLatin1();
    if (variant.size() > 2) {
        *error = QStringLiteral("build variant has at most two characters");
        return QByteArray();
    }
    for (int i = 0; i < variant.size(); ++i)
        config[3 + i] = variant.at(i);

    // check() steps by these record sizes: 6 bytes for tag 1, 34 for tag 4 with its block and
    // closing zero, and 1 for the end tag 255, 41 in all.
    QByteArray tags;
    tags.append(char(1));
    tags.append(QByteArray::fromHex("00000001"));
    tags.append('\0');
    tags.append(char(4));
    tags.append(config);
    tags.append('\0');
    tags.append(char(255));

    QByteArray image(HeaderSize, '\0');
    image.replace(0, 4, "BLI1");
    putU32(image, 4, quint32(m_dataSize));
    putU32(image, 8, 0);
    // The replaced range is as long as the name, so the header keeps its 32 bytes and the rest of
    // the field stays zero.
    image.replace(12, board.size(), board);
    image.replace(20, 5, version);
    image.replace(28, 2, "NV");
    image[30] = char((tags.size() >> 8) & 0xff);
    image[31] = char(tags.size() & 0xff);
    image.append(tags);
    // Data that differs from image to image, so that a checksum tells images apart.
    QByteArray data(m_dataSize, '\0');
    // The configuration version is not part of the seed, so images of equal size that differ only
    // in it carry the same data bytes.
    quint32 x = 0x9e3779b9u ^ quint32(qHash(m_version + m_board + m_variant));
    for (int i = 0; i < m_dataSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xff);
    }
    image.append(data);
    return image;
}

bool CSimImage::write(const QString &fileName, QString *error) const
{
    const QByteArray image = build(error);
    // Header and tags alone take 73 bytes, so an empty result can only mean that build() failed
    // and has set the error.
    if (image.isEmpty())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(image) != image.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

CSimImage::Check CSimImage::check(const QByteArray &image, const QString &deviceBoard)
{
    Check c;
    if (image.size() < HeaderSize) {
        c.reason = QStringLiteral("too short");
        return c;
    }
    if (image.left(4) != "BLI1") {
        c.reason = QStringLiteral("bad cookie");
        return c;
    }
    // Filled in before the remaining tests, so a result rejected later still tells which board and
    // version the image names.
    c.board = fieldText(image, 12, 8);
    QStringList v;
    for (int i = 20; i < 25; ++i)
        v << QString::number(quint8(image.at(i)));
    c.version = v.join(QLatin1Char('.'));
    const int tagLength = (quint8(image.at(30)) << 8) | quint8(image.at(31));
    int pos = HeaderSize;
    const int end = HeaderSize + tagLength;
    bool ended = false;
    // For an image from build(), pos goes 32, 38, 72 and meets tag 255 there, with end at 73. The
    // second bound stops the walk when the announced tag length runs past a truncated image.
    while (pos < end && pos < image.size()) {
        const int tag = quint8(image.at(pos));
        int size = 0;
        switch (tag) {
        case 0:
            size = 1;
            break;
        case 1:
        case 2:
            size = 6;
            break;
        case 3:
            size = 3;
            break;
        case 4:
            size = 34;
            if (pos + 33 <= image.size()) {
                const QByteArray config = image.mid(pos + 1, ConfigBlockSize);
                c.configVersion = QStringLiteral("%1.%2.%3")
                                      .arg(quint8(config.at(0)))
                                      .arg(quint8(config.at(1)))
                                      .arg(quint8(config.at(2)));
                c.variant = fieldText(config, 3, 2);
            }
            break;
        case 255:
            ended = true;
            break;
        default:
            c.reason = QStringLiteral("unknown tag %1").arg(tag);
            return c;
        }
        // The break inside the switch leaves only the switch, so the flag carries the end out to
        // the loop.
        if (ended)
            break;
        pos += size;
    }
    if (!ended) {
        c.reason = QStringLiteral("tag area without end");
        return c;
    }
    if (c.board != deviceBoard) {
        c.reason = QStringLiteral("image for another board");
        return c;
    }
    // A length of zero announces nothing and skips the comparison. With the default data size the
    // total must be 73 + 65536 = 65609 bytes.
    const quint32 dataLength = getU32(image, 4);
    if (dataLength != 0 && quint32(image.size()) != quint32(end) + dataLength) {
        c.reason = QStringLiteral("length mismatch");
        return c;
    }
    c.ok = true;
    return c;
}
