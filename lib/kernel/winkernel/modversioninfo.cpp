#include "modversioninfo.h"

#include "modversionrecord.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <cstring>

class CModVersionInfoPrivate
{
public:
    void read(const QString &fileName);
    // True when bytes hold a record; takes the first one whose check word fits.
    bool take(const QByteArray &bytes);

    bool found = false;
    quint32 fields[4] = {0, 0, 0, 0};
    quint32 flags = 0;
};

namespace {

// The section the build puts the record in (see versionrecord.cpp.in).
const char versionSection[] = ".nerovia_version";
// Enough for the record and whatever the linker pads around it; a larger one is no record of
// ours.
constexpr quint64 maxSectionSize = 64 * 1024;
constexpr qint64 scanChunk = 1024 * 1024;

// Reads size bytes at offset, or nothing when the file is shorter.
QByteArray readAt(QFile &file, quint64 offset, quint64 size)
{
    if (offset > quint64(file.size()) || size > quint64(file.size()) - offset
        || !file.seek(qint64(offset)))
        return QByteArray();
    QByteArray bytes = file.read(qint64(size));
    return bytes.size() == qsizetype(size) ? bytes : QByteArray();
}

class ElfReader
{
public:
    explicit ElfReader(const QByteArray &ident)
        : wide(ident.at(4) == 2)
        , big(ident.at(5) == 2)
    { }

    quint64 word(const QByteArray &bytes, int at, int size) const
    {
        if (at < 0 || at + size > bytes.size())
            return 0;
        const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
        switch (size) {
        case 2:
            return big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        case 4:
            return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        default:
            return big ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
        }
    }
    // Address-sized fields are 4 bytes in a 32-bit file, 8 in a 64-bit one.
    quint64 address(const QByteArray &bytes, int at) const { return word(bytes, at, wide ? 8 : 4); }

    const bool wide;
    const bool big;
};

bool isElf(const QByteArray &ident)
{
    return ident.size() >= 16
        && ident.startsWith("\x7f"
                            "ELF")
        && (ident.at(4) == 1 || ident.at(4) == 2) && (ident.at(5) == 1 || ident.at(5) == 2);
}

// The bytes of the named section of an ELF file from its section header table, without
// reading the rest of the file; *isElfFile tells whether the file was an ELF file at all.
QByteArray elfSection(QFile &file, const char *name, bool *isElfFile)
{
    *isElfFile = false;
    const QByteArray header = readAt(file, 0, 64);
    if (!isElf(header))
        return QByteArray();
    *isElfFile = true;
    const ElfReader elf(header);
    const quint64 tableOffset = elf.address(header, elf.wide ? 40 : 32);
    const int at = elf.wide ? 58 : 46;
    const quint64 entrySize = elf.word(header, at, 2);
    const quint64 count = elf.word(header, at + 2, 2);
    const quint64 namesIndex = elf.word(header, at + 4, 2);
    const quint64 minimumEntry = elf.wide ? 64 : 40;
    if (entrySize < minimumEntry || count == 0 || namesIndex >= count)
        return QByteArray();
    const QByteArray table = readAt(file, tableOffset, entrySize * count);
    if (table.isEmpty())
        return QByteArray();
    // Section header fields: name, type, flags, address, offset, size.
    const int offsetAt = elf.wide ? 24 : 16;
    const int sizeAt = elf.wide ? 32 : 20;
    auto entry = [&](quint64 index) { return int(index * entrySize); };
    const quint64 namesSize = elf.address(table, entry(namesIndex) + sizeAt);
    if (namesSize > 16 * 1024 * 1024)
        return QByteArray();
    const QByteArray names
        = readAt(file, elf.address(table, entry(namesIndex) + offsetAt), namesSize);
    const QByteArray wanted(name);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 nameAt = elf.word(table, entry(i), 4);
        if (nameAt >= quint64(names.size()))
            continue;
        const char *text = names.constData() + nameAt;
        if (QByteArrayView(text, qstrnlen(text, uint(names.size() - qsizetype(nameAt)))) != wanted)
            continue;
        const quint64 size = elf.address(table, entry(i) + sizeAt);
        if (size > maxSectionSize)
            return QByteArray();
        return readAt(file, elf.address(table, entry(i) + offsetAt), size);
    }
    return QByteArray();
}

} // namespace

bool CModVersionInfoPrivate::take(const QByteArray &bytes)
{
    const QByteArray signature(CModVersionRecord::signatureText, 16);
    // The reader's own copy of the signature may sit beside a record; only a record whose
    // check word fits is taken.
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 1)) {
        if (at + qsizetype(sizeof(CModVersionRecord)) > bytes.size())
            break;
        CModVersionRecord record;
        std::memcpy(&record, bytes.constData() + at, sizeof record);
        if (record.check != CModVersionRecord::checkOf(record.fields, record.flags))
            continue;
        std::memcpy(fields, record.fields, sizeof fields);
        flags = record.flags;
        found = true;
        return true;
    }
    return false;
}

void CModVersionInfoPrivate::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Our executables carry the record in a section of its own: a few reads instead of the
    // whole file, which start-up would otherwise wait for.
    bool elfFile = false;
    const QByteArray section = elfSection(file, versionSection, &elfFile);
    if (!section.isEmpty() && take(section))
        return;
    if (elfFile && !section.isEmpty())
        return;
    // Any other file: look through it piece by piece, the pieces overlapping by one record
    // so that none is cut in two.
    const qint64 overlap = qint64(sizeof(CModVersionRecord)) - 1;
    if (!file.seek(0))
        return;
    QByteArray carry;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(scanChunk);
        if (piece.isEmpty())
            return;
        const QByteArray bytes = carry + piece;
        if (take(bytes))
            return;
        carry = bytes.right(overlap);
    }
}

CModVersionInfo::CModVersionInfo(const QString &fileName)
    : d(new CModVersionInfoPrivate)
{
    d->read(fileName.isEmpty() ? QCoreApplication::applicationFilePath() : fileName);
}

CModVersionInfo::~CModVersionInfo() = default;

bool CModVersionInfo::hasVersion() const
{
    return d->found;
}

QString CModVersionInfo::versionText() const
{
    if (!d->found)
        return QStringLiteral("Unknown");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(d->fields[0] & 0xff)
        .arg(d->fields[1] & 0xff)
        .arg(d->fields[2] & 0xff)
        .arg(d->fields[3] & 0xff);
}

bool CModVersionInfo::isPrerelease() const
{
    return d->found && (d->flags & CModVersionRecord::Prerelease);
}

quint32 CModVersionInfo::field(int index) const
{
    return index >= 0 && index < 4 ? d->fields[index] : 0;
}

QByteArray CModVersionInfo::makeRecord(
    quint32 major, quint32 minor, quint32 build, quint32 revision, bool prerelease)
{
    CModVersionRecord record {};
    std::memcpy(record.signature, CModVersionRecord::signatureText, 16);
    record.fields[0] = major;
    record.fields[1] = minor;
    record.fields[2] = build;
    record.fields[3] = revision;
    record.flags = prerelease ? std::uint32_t(CModVersionRecord::Prerelease) : 0u;
    record.check = CModVersionRecord::checkOf(record.fields, record.flags);
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof record);
}
