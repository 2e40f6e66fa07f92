/*
 * Keeps a device's configuration files on disk, each backup in its own folder root/device/stamp
 * with a JSON manifest, and reads them back. save() checks the limits, writes the files, then the
 * manifest, and last removes the oldest backups; update() rewrites the manifest alone. All reading
 * goes through readManifest(): load() also has it read the contents and check their digests, while
 * list() settles for manifests and file sizes. newestPending() picks from list() and confirms its
 * choice with load(). Since the manifest is written after the files, a save that broke off before
 * it leaves a folder that list() passes over.
 */
#include "configbackup.h"

#include "businesslog_p.h"
#include "ownerfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// Reserved for the manifest: a device file of this name is stored as "manifest%2Ejson", and
// readManifest() refuses an entry stored under it.
const QLatin1String manifestName("manifest.json");
// 1 MiB, the most that is read into memory before the JSON is parsed.
const qint64 MaxManifestBytes = 1 << 20;

QString roleName(CConfigBackup::Role role)
{
    // These texts are part of the manifest format, and roleFromName() has to know each one except
    // "config", its fallback.
    switch (role) {
    case CConfigBackup::RoleUserIni:
        return QStringLiteral("user.ini");
    case CConfigBackup::RoleIspDef:
        return QStringLiteral("isp.def");
    case CConfigBackup::RoleConfig:
        break;
    }
    return QStringLiteral("config");
}

CConfigBackup::Role roleFromName(const QString &name)
{
    if (name == QLatin1String("user.ini"))
        return CConfigBackup::RoleUserIni;
    if (name == QLatin1String("isp.def"))
        return CConfigBackup::RoleIspDef;
    // Also the answer for an unknown or missing role, so such a file is still read, as a plain
    // configuration.
    return CConfigBackup::RoleConfig;
}

// A device's name that can be a file name in the backup folder as it is.
bool isPlainFileName(const QString &name)
{
    // The pattern allows no '%', which storedName() relies on to keep its escaped names apart from
    // plain ones. "user.ini" is plain; ".ini" and "a..b" are not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."))
        && name != manifestName && name.size() <= 128;
}

// The root is the user's own choice (or their data folder): made for the owner when it is
// missing, else used as it is.
bool openRoot(const QString &root, COwnerFolder *folder, QString *error)
{
    if (!QFileInfo::exists(root)) {
        // Missing parents are made too, but only the root itself gets the owner-only permissions.
        if (!QDir().mkpath(root)
            || !QFile::setPermissions(
                root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            *error = QStringLiteral("cannot create the folder %1").arg(root);
            return false;
        }
    }
    if (!folder->open(root)) {
        *error = folder->errorText();
        return false;
    }
    return true;
}

// The backup folder root/device/stamp, reached from root without following a link.
bool openBackupFolder(const QString &folder, COwnerFolder *out, QString *error)
{
    // Splits the path from its end: for /b/dev/stamp the device folder is /b/dev and the root /b.
    const QFileInfo stamp(folder);
    const QFileInfo device(stamp.absolutePath());
    COwnerFolder root;
    COwnerFolder deviceFolder;
    // Opened from the outside in, each folder through the one before. The chain stops at the first
    // failure, so the first folder that is not open has the error text.
    if (!root.open(device.absolutePath())
        || !deviceFolder.openPrivate(root, device.fileName(), false)
        || !out->openPrivate(deviceFolder, stamp.fileName(), false)) {
        *error = !root.isOpen()      ? root.errorText()
            : !deviceFolder.isOpen() ? deviceFolder.errorText()
                                     : out->errorText();
        return false;
    }
    return true;
}

// Lower-case hex. readManifest() compares digests as text, so whatever writes one must use this
// form.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString CConfigBackup::defaultRoot()
{
    // The XDG rule itself, also under Qt's test mode: a test points XDG_DATA_HOME elsewhere.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules call for an absolute path; a relative one counts as unset.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/nerovia-upgrade-wizard/backups");
}

QString CConfigBackup::folder() const
{
    return m_folder;
}

QString CConfigBackup::fileNames() const
{
    QStringList names;
    for (const File &file : files)
        names.append(file.name);
    return names.join(QStringLiteral(", "));
}

QString CConfigBackup::errorText() const
{
    return m_error;
}

// "AB:12/x" becomes "AB_12_x", ".." becomes "_.." and an empty id "_", so the result is always one
// folder name below the root. Different ids can end up with the same name, which is why list()
// also compares the device in the manifest.
QString CConfigBackup::folderName(const QString &antId)
{
    QString name = antId;
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.')
            && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

QString CConfigBackup::stateName(State state)
{
    // The texts are stored in manifests, and readManifest() compares against them. If "saved" or
    // "restored" were renamed, backups already on disk would read as pending.
    switch (state) {
    case StateRestored:
        return QStringLiteral("restored");
    case StateSaved:
        return QStringLiteral("saved");
    case StatePending:
        break;
    }
    return QStringLiteral("pending");
}

QString CConfigBackup::storedName(const QString &name)
{
    if (isPlainFileName(name) || name.isEmpty())
        return name;
    // Every other name has a character outside letters, digits and '_', or is too long: it
    // gets a '%', which no plain name has.
    QString stored;
    const QByteArray utf8 = name.toUtf8();
    // Goes byte by byte through the UTF-8 form and escapes '.' and '-' as well: "a b.cfg" becomes
    // "a%20b%2Ecfg". The cast to uchar gives bytes above 0x7f two hex digits, not a negative
    // number.
    for (const char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            stored += QLatin1Char(c);
        else
            stored += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    // A file name has at most 255 bytes; a longer one keeps its start and a digest of the
    // whole, and the manifest maps it back to the device's name.
    if (stored.size() > 128 || !stored.contains(QLatin1Char('%')))
        stored = stored.left(90) + QLatin1Char('%')
            + QString::fromLatin1(
                QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(32));
    // A shortened name has 90 + 1 + 32 = 123 characters, so it keeps to the 128 too, and the
    // digest tells long names with the same start apart.
    return stored;
}

QString CConfigBackup::nameFromStored(const QString &stored)
{
    // Undoes the escapes, "a%20b" giving "a b", and leaves plain names as they are. A shortened
    // name does not come back this way.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

QString CConfigBackup::limitText(int files, qint64 largest, qint64 total)
{
    // Reports the first limit that is passed; a value equal to its limit is still allowed. An
    // empty text means that all three hold.
    if (files > MaxFiles)
        return QStringLiteral("the device lists %1 configuration files, more than a backup "
                              "holds (%2)")
            .arg(files)
            .arg(MaxFiles);
    if (largest > MaxFileBytes)
        return QStringLiteral("a configuration file of %1 bytes is larger than a backup takes "
                              "(%2 bytes)")
            .arg(largest)
            .arg(MaxFileBytes);
    if (total > MaxTotalBytes)
        return QStringLiteral("the configuration files come to more than a backup holds "
                              "(%1 bytes)")
            .arg(MaxTotalBytes);
    return QString();
}

bool CConfigBackup::save(const QString &root)
{
    m_error.clear();
    // A time set beforehand is kept, so saving the same object again gives the same stamp and ends
    // in a folder with a number added.
    if (!created.isValid())
        created = QDateTime::currentDateTimeUtc();
    qint64 largest = 0;
    qint64 total = 0;
    QSet<QString> names;
    for (const File &file : std::as_const(files)) {
        // Two files of one name would share one stored name, and the backup would hold only one of
        // them.
        if (file.name.isEmpty() || names.contains(file.name)) {
            m_error = QStringLiteral("the device named a file twice or with no name");
            return false;
        }
        names.insert(file.name);
        largest = qMax(largest, qint64(file.content.size()));
        total += file.content.size();
    }
    // Every check on the files comes before the first folder is made, so a refused backup leaves
    // nothing on disk.
    m_error = limitText(int(files.size()), largest, total);
    if (!m_error.isEmpty())
        return false;

    COwnerFolder rootFolder;
    COwnerFolder deviceFolder;
    COwnerFolder folder;
    if (!openRoot(root, &rootFolder, &m_error))
        return false;
    if (!deviceFolder.openPrivate(rootFolder, folderName(antId), true)) {
        m_error = deviceFolder.errorText();
        return false;
    }
    // UTC with fixed-width fields, largest first, so that folder names sort by time and do not
    // depend on the time zone.
    const QString stamp = created.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = stamp;
    // Only a name already taken is tried again: the second backup of the same second gets "-2",
    // and after "-1000" the save gives up. Any other failure ends it at once.
    for (int i = 2; !folder.makeNew(deviceFolder, name); ++i) {
        if (!folder.alreadyExists() || i > 1000) {
            m_error = folder.errorText();
            return false;
        }
        name = stamp + QLatin1Char('-') + QString::number(i);
    }
    for (File &file : files) {
        if (!folder.writeFile(storedName(file.name), file.content)) {
            m_error = folder.errorText();
            return false;
        }
        // Size and digest are taken here because writeManifest() records them; the files must
        // therefore be done before the manifest.
        file.size = file.content.size();
        file.sha256 = sha256(file.content);
    }
    m_folder = folder.path();
    if (!writeManifest(folder)) {
        // Without a manifest the folder is no backup, so update() has to go on refusing this
        // object.
        m_folder.clear();
        return false;
    }

    // The newest are kept; an older one that was never restored goes too, since a newer
    // backup of the same device holds what the device had since.
    const QList<CConfigBackup> all = list(root, antId);
    // list() gives the newest first and already includes the backup just written, so the entries
    // from this index on are the surplus. Folders without a readable manifest, and backups of
    // another device sharing the folder name, are not in the list and stay.
    for (qsizetype i = KeptPerDevice; i < all.size(); ++i) {
        qCInfo(lcConfigBackup, "removing the old backup %s", qPrintable(all.at(i).folder()));
        // Only the last part of the path is passed, as the device folder is already open. A
        // removal that fails does not fail the save.
        deviceFolder.removeTree(QFileInfo(all.at(i).folder()).fileName());
    }
    return true;
}

bool CConfigBackup::update()
{
    m_error.clear();
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("the backup was never saved");
        return false;
    }
    COwnerFolder folder;
    // The files themselves are not touched. Their recorded sizes and digests are written again, so
    // this also works on a backup from list(), which has no contents loaded.
    return openBackupFolder(m_folder, &folder, &m_error) && writeManifest(folder);
}

bool CConfigBackup::writeManifest(COwnerFolder &folder)
{
    // Both names are recorded, since a shortened stored name cannot be turned back into the
    // device's own.
    QJsonArray fileList;
    for (const File &file : std::as_const(files)) {
        fileList.append(QJsonObject {{QStringLiteral("name"), file.name},
            {QStringLiteral("file"), storedName(file.name)},
            {QStringLiteral("role"), roleName(file.role)}, {QStringLiteral("size"), file.size},
            {QStringLiteral("sha256"), file.sha256}});
    }
    const QJsonObject manifest {{QStringLiteral("device"), antId}, {QStringLiteral("board"), board},
        {QStringLiteral("buildBefore"), buildBefore}, {QStringLiteral("buildAfter"), buildAfter},
        {QStringLiteral("created"), created.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("state"), stateName(state)}, {QStringLiteral("files"), fileList},
        {QStringLiteral("languages"), QJsonArray::fromStringList(languages)}};
    if (!folder.writeFile(manifestName, QJsonDocument(manifest).toJson(QJsonDocument::Indented))) {
        m_error = folder.errorText();
        return false;
    }
    return true;
}

CConfigBackup CConfigBackup::load(const QString &folder, QString *error)
{
    return readManifest(folder, error, true);
}

// Each check of a manifest from disk in the order it is read, each with its own error.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
CConfigBackup CConfigBackup::readManifest(const QString &path, QString *error, bool withContent)
{
    CConfigBackup backup;
    // Hands back a new, empty backup, so a caller never sees a half-read one. The error pointer
    // may be null, as it is from list().
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return CConfigBackup();
    };
    COwnerFolder folder;
    if (!folder.open(path))
        return failed(folder.errorText());
    QByteArray manifestBytes;
    if (!folder.readFile(manifestName, MaxManifestBytes, &manifestBytes))
        return failed(folder.errorText());
    const QString manifestPath = path + QLatin1Char('/') + manifestName;
    QJsonParseError parseError;
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes, &parseError).object();
    // An array or a bare value at the top level gives an empty object and is refused here too.
    if (parseError.error != QJsonParseError::NoError || manifest.isEmpty())
        return failed(QStringLiteral("%1: not a backup manifest").arg(manifestPath));
    backup.antId = manifest.value(QStringLiteral("device")).toString();
    backup.board = manifest.value(QStringLiteral("board")).toString();
    backup.buildBefore = manifest.value(QStringLiteral("buildBefore")).toString();
    backup.buildAfter = manifest.value(QStringLiteral("buildAfter")).toString();
    backup.created
        = QDateTime::fromString(manifest.value(QStringLiteral("created")).toString(), Qt::ISODate);
    const QString state = manifest.value(QStringLiteral("state")).toString();
    // An unknown or missing state counts as pending, so newestPending() still considers the
    // backup.
    backup.state = state == stateName(StateRestored) ? StateRestored
        : state == stateName(StateSaved)             ? StateSaved
                                                     : StatePending;
    for (const QJsonValue lang : manifest.value(QStringLiteral("languages")).toArray())
        backup.languages.append(lang.toString());
    const QJsonArray entries = manifest.value(QStringLiteral("files")).toArray();
    // Checked before the loop, so an overlong list is refused before any file is opened.
    if (entries.size() > MaxFiles)
        return failed(QStringLiteral("%1: names more files than a backup holds").arg(manifestPath));
    qint64 total = 0;
    for (const QJsonValue value : entries) {
        const QJsonObject entry = value.toObject();
        File file;
        file.name = entry.value(QStringLiteral("name")).toString();
        file.role = roleFromName(entry.value(QStringLiteral("role")).toString());
        // A missing size becomes -1, which no real file has.
        file.size = entry.value(QStringLiteral("size")).toInteger(-1);
        file.sha256 = entry.value(QStringLiteral("sha256")).toString();
        // Older manifests have no "file": their names are plain.
        const QString stored = entry.contains(QStringLiteral("file"))
            ? entry.value(QStringLiteral("file")).toString()
            : file.name;
        // The stored name comes from disk and is opened inside the folder, so it has to be a
        // single name without a path. The device's own name may hold any characters but not be
        // empty.
        if (file.name.isEmpty() || !COwnerFolder::isSingleName(stored) || stored == manifestName)
            return failed(QStringLiteral("%1: the manifest names a file \"%2\" outside it")
                              .arg(path, stored));
        if (withContent) {
            if (!folder.readFile(stored, MaxFileBytes, &file.content))
                return failed(folder.errorText());
            // Summed as the files are read, so reading stops at the first one that passes the
            // total; at most one file beyond the limit is held in memory.
            total += file.content.size();
            if (total > MaxTotalBytes)
                return failed(
                    QStringLiteral("%1: the files are larger than a backup holds").arg(path));
            if (sha256(file.content) != file.sha256)
                return failed(QStringLiteral("%1/%2: the file differs from what was saved")
                                  .arg(path, stored));
            // Once the digest matches, the size is that of the bytes read, and the manifest's
            // figure no longer counts.
            file.size = file.content.size();
        } else if (folder.fileSize(stored) != file.size) {
            // Cheap to tell without reading: a file gone or of another size.
            return failed(
                QStringLiteral("%1/%2: the file differs from what was saved").arg(path, stored));
        }
        backup.files.append(file);
    }
    // Made absolute because openBackupFolder() takes the device folder and the root from this
    // path, also if the working directory has changed since.
    backup.m_folder = QFileInfo(path).absoluteFilePath();
    return backup;
}

QList<CConfigBackup> CConfigBackup::list(const QString &root, const QString &antId)
{
    QList<CConfigBackup> out;
    COwnerFolder rootFolder;
    // A root that cannot be opened, such as one not made yet, gives an empty list and no error.
    if (!rootFolder.open(root))
        return out;
    // An empty id means all devices; otherwise only the one folder the id maps to is looked at.
    const QStringList deviceNames
        = antId.isEmpty() ? rootFolder.subFolders() : QStringList {folderName(antId)};
    for (const QString &deviceName : deviceNames) {
        // A device folder that is a link, or another user's, holds no backup of ours.
        COwnerFolder deviceFolder;
        if (!deviceFolder.openPrivate(rootFolder, deviceName, false))
            continue;
        for (const QString &name : deviceFolder.subFolders()) {
            // Contents are not read, which keeps listing cheap; a file changed without a change in
            // size shows up only in load().
            CConfigBackup backup
                = readManifest(deviceFolder.path() + QLatin1Char('/') + name, nullptr, false);
            // The id is compared as well, because folderName() can map two devices to one folder.
            if (backup.isValid() && (antId.isEmpty() || backup.antId == antId))
                out.append(backup);
        }
    }
    // Newest first, which both save() and newestPending() rely on. Manifests keep whole seconds,
    // so backups of the same second tie; the folder name then decides, and the one ending in "-2"
    // comes before the one without a number.
    std::sort(out.begin(), out.end(), [](const CConfigBackup &a, const CConfigBackup &b) {
        return a.created != b.created ? a.created > b.created : a.folder() > b.folder();
    });
    return out;
}

CConfigBackup CConfigBackup::newestPending(const QString &root, const QString &antId)
{
    for (const CConfigBackup &listed : list(root, antId)) {
        if (listed.state != StatePending)
            continue;
        QString why;
        // The listing compared only sizes, so the contents are read and checked now. A backup that
        // fails is logged, and the next older pending one is tried.
        const CConfigBackup backup = load(listed.folder(), &why);
        if (backup.isValid())
            return backup;
        qCWarning(lcConfigBackup, "the backup %s cannot be used: %s", qPrintable(listed.folder()),
            qPrintable(why));
    }
    // Reached when no pending backup passes; the caller has to test isValid().
    return CConfigBackup();
}
