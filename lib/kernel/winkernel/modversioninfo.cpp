#include "modversioninfo.h"

#include "modversionrecord.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

class CModVersionInfoPrivate
{
public:
    void read(const QString &fileName);

    bool found = false;
    quint32 fields[4] = {0, 0, 0, 0};
    quint32 flags = 0;
};

void CModVersionInfoPrivate::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const QByteArray signature(CModVersionRecord::signatureText, 16);
    // The reader's own copy of the signature lives in the same file; only a record whose check
    // word fits is taken.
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
        return;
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
