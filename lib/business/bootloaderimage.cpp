#include "bootloaderimage.h"

#include "businesslog_p.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

class CBootLoaderImagePrivate
{
public:
    QString cookie;
    quint32 headerWord1 = 0;
    quint32 headerWord2 = 0;
    QString boardName;
    QString version;
    QString headerText;
    // A tag that does not occur in the file leaves its value at zero, which cannot be told apart
    // from a stored zero.
    quint32 tagValue1 = 0;
    quint32 tagValue2 = 0;
    quint8 tagValue3 = 0;
    QByteArray configBlock;
    QString errorText;
};

namespace {

enum { HeaderSize = 32, EndTag = 255 };

// Text fields end at their first zero byte or at their width.
QString headerField(const QByteArray &header, int offset, int width)
{
    const char *start = header.constData() + offset;
    return QString::fromLatin1(start, int(qstrnlen(start, size_t(width))));
}

// Most significant byte first: 00 00 01 02 gives 258. The caller guarantees four bytes from offset
// on. The uchar cast keeps bytes above 127 from being sign-extended into the upper bits.
quint32 bigEndian32(const QByteArray &bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | uchar(bytes[offset + i]);
    return value;
}

// Record sizes including the tag byte; every record but the filler ends with a spare byte.
int recordSize(int tag)
{
    switch (tag) {
    case 0:
        return 1;
    case 1:
    case 2:
        return 6;
    case 3:
        return 3;
    case 4:
        return 34;
    default:
        // Without a size the start of the next record cannot be found, so parseHeader() rejects
        // the file.
        return -1;
    }
}

// Text without leading digits counts as 0, and conversion stops at the first other character: "5a"
// gives 5. The temporary byte array lives until atoi() has returned.
int atoiOf(const QString &text)
{
    return std::atoi(text.toLatin1().constData());
}

} // namespace

CBootLoaderImage::CBootLoaderImage()
    : d(std::make_unique<CBootLoaderImagePrivate>())
{ }

CBootLoaderImage::CBootLoaderImage(const QString &fileName)
    : QFile(fileName)
    , d(std::make_unique<CBootLoaderImagePrivate>())
{ }

CBootLoaderImage::~CBootLoaderImage()
{
    QFile::close();
}

bool CBootLoaderImage::open(QIODevice::OpenMode mode)
{
    // This is the overridden close(), so nothing of the previous file survives a second open.
    if (isOpen())
        close();
    clearFields();
    d->errorText.clear();
    // Nothing ever writes an image: whatever mode is asked for, it is opened read-only.
    Q_UNUSED(mode);
    if (!QFile::open(QIODevice::ReadOnly)) {
        d->errorText = cannotOpenText();
        return false;
    }
    if (!parseHeader()) {
        const QString reason = d->errorText;
        // The base class version is called because the override would also wipe errorText. The
        // fields are cleared as well, since parsing may have filled some of them before it failed.
        QFile::close();
        clearFields();
        d->errorText = reason;
        qCInfo(lcImage) << fileName() << reason;
        return false;
    }
    // Parsing has moved the read position past the header; readers expect the file from its first
    // byte.
    seek(0);
    return true;
}

void CBootLoaderImage::close()
{
    QFile::close();
    clearFields();
    d->errorText.clear();
}

void CBootLoaderImage::clearFields()
{
    d->cookie.clear();
    d->headerWord1 = 0;
    d->headerWord2 = 0;
    d->boardName.clear();
    d->version.clear();
    d->headerText.clear();
    d->tagValue1 = 0;
    d->tagValue2 = 0;
    d->tagValue3 = 0;
    d->configBlock.clear();
}

bool CBootLoaderImage::parseHeader()
{
    const QByteArray header = read(HeaderSize);
    if (header.size() < HeaderSize) {
        d->errorText = tooShortText();
        return false;
    }
    d->cookie = headerField(header, 0, 4);
    if (d->cookie != QLatin1String("BLI1")) {
        d->errorText = invalidCookieText();
        return false;
    }
    d->headerWord1 = bigEndian32(header, 4);
    d->headerWord2 = bigEndian32(header, 8);
    d->boardName = headerField(header, 12, 8);
    d->version = QStringLiteral("%1.%2.%3.%4.%5")
                     .arg(uchar(header[20]))
                     .arg(uchar(header[21]))
                     .arg(uchar(header[22]))
                     .arg(uchar(header[23]))
                     .arg(uchar(header[24]));
    d->headerText = headerField(header, 28, 2);
    // The length is stored high byte first: 1 and 4 give 256 + 4 = 260 bytes of records.
    const int tagAreaLength = 256 * uchar(header[30]) + uchar(header[31]);

    // A record may reach past the declared length; a file that ends early is good as far
    // as it goes.
    const QByteArray area = read(tagAreaLength + recordSize(4));
    // Reading stops at an end tag, at the declared length or at the end of the file, whichever
    // comes first; all three count as success.
    int pos = 0;
    while (pos < tagAreaLength && pos < area.size()) {
        const int tag = uchar(area[pos]);
        if (tag == EndTag)
            return true;
        const int size = recordSize(tag);
        if (size < 0) {
            d->errorText = unknownTagText();
            return false;
        }
        // The value lies between the tag byte and the spare byte. Tag 1 has size 6, so four bytes
        // are taken; mid() returns fewer if the file ends inside the record.
        const QByteArray value = area.mid(pos + 1, size <= 1 ? 0 : size - 2);
        switch (tag) {
        case 1:
            // A value cut off by the end of the file is ignored, which also keeps bigEndian32()
            // within its bytes.
            if (value.size() == 4)
                d->tagValue1 = bigEndian32(value, 0);
            break;
        case 2:
            if (value.size() == 4)
                d->tagValue2 = bigEndian32(value, 0);
            break;
        case 3:
            if (value.size() == 1)
                d->tagValue3 = uchar(value[0]);
            break;
        case 4:
            d->configBlock = value;
            break;
        }
        // Each accepted size is at least 1, so the loop moves on with every record.
        pos += size;
    }
    return true;
}

QString CBootLoaderImage::errorText() const
{
    return d->errorText;
}
QString CBootLoaderImage::cookie() const
{
    return d->cookie;
}
quint32 CBootLoaderImage::headerWord1() const
{
    return d->headerWord1;
}
quint32 CBootLoaderImage::headerWord2() const
{
    return d->headerWord2;
}
QString CBootLoaderImage::boardName() const
{
    return d->boardName;
}
QString CBootLoaderImage::version() const
{
    return d->version;
}
QString CBootLoaderImage::headerText() const
{
    return d->headerText;
}
quint32 CBootLoaderImage::tagValue1() const
{
    return d->tagValue1;
}
quint32 CBootLoaderImage::tagValue2() const
{
    return d->tagValue2;
}
quint8 CBootLoaderImage::tagValue3() const
{
    return d->tagValue3;
}
QByteArray CBootLoaderImage::configBlock() const
{
    return d->configBlock;
}

QString CBootLoaderImage::configVersion() const
{
    const QByteArray &c = d->configBlock;
    // The block is empty without tag 4, and can be shorter than 32 bytes if the file ends inside
    // it.
    if (c.size() < 4)
        return QStringLiteral("0.0.0");
    return QStringLiteral("%1.%2.%3").arg(uchar(c[0])).arg(uchar(c[1])).arg(uchar(c[2]));
}

// Joins the decimal digits of the first two bytes before converting: 2 and 5 become "25" and then
// 25. Without enough bytes the result is 0.
quint8 CBootLoaderImage::configVersionNumber() const
{
    const QByteArray &c = d->configBlock;
    if (c.size() < 3)
        return 0;
    return quint8(atoiOf(QStringLiteral("%1%2").arg(uchar(c[0])).arg(uchar(c[1]))));
}

// Bytes 3 and 4 hold up to two letters, ended early by a zero: 'A', 0 gives "A" and 'A', 'B' gives
// "AB". A zero in byte 3, or a block of five bytes or fewer, means no variant.
QString CBootLoaderImage::buildVariant() const
{
    const QByteArray &c = d->configBlock;
    if (c.size() <= 5 || c[3] == '\0')
        return QString();
    if (c[4] == '\0')
        return QString(QLatin1Char(c[3]));
    return QStringLiteral("%1%2").arg(QLatin1Char(c[3])).arg(QLatin1Char(c[4]));
}

// Compares part by part as numbers, so "1.10" is later than "1.9", which text order would reverse.
// Empty parts are dropped first. Different numbers of parts are ordered as plain text and never
// come out equal.
int CBootLoaderImage::compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pa.size() != pb.size())
        return a > b ? 1 : -1;
    for (int i = 0; i < pa.size(); ++i) {
        const int x = atoiOf(pa.at(i));
        const int y = atoiOf(pb.at(i));
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

bool CBootLoaderImage::checkCompatible(const QString &deviceBoard, const QString &deviceBuild,
    const QString &deviceVariant, QString &remark) const
{
    return checkCompatible(
        d->boardName, version(), buildVariant(), deviceBoard, deviceBuild, deviceVariant, remark);
}

bool CBootLoaderImage::checkCompatible(const QString &imageBoard, const QString &imageVersion,
    const QString &imageVariant, const QString &deviceBoard, const QString &deviceBuild,
    const QString &deviceVariant, QString &remark)
{
    if (imageBoard != deviceBoard) {
        remark = QStringLiteral("Not compatible");
        return false;
    }
    if (deviceBuild == QLatin1String("?"))
        return true;
    const int c = compareVersions(imageVersion, deviceBuild);
    if (c == 0) {
        const QString &variant = imageVariant;
        if (deviceVariant == variant
            || (variant.isEmpty()
                && (deviceVariant.isEmpty() || deviceVariant == QLatin1String("AA"))))
            remark = QStringLiteral("Already installed");
    } else if (c < 0) {
        remark = QStringLiteral("Downgrade");
    }
    return true;
}

QString CBootLoaderImage::cannotOpenText()
{
    return QStringLiteral("Cannot open file");
}
QString CBootLoaderImage::tooShortText()
{
    return QStringLiteral("Bootloader file too short");
}
QString CBootLoaderImage::invalidCookieText()
{
    return QStringLiteral("Invalid proprietary cookie");
}
QString CBootLoaderImage::unknownTagText()
{
    return QStringLiteral("Unknown tag found in bootloader file header");
}
