/*
 * Stores device configurations on disk, one folder per backup under a folder per device, each with
 * a JSON manifest that records the files and their SHA-256 digests. save() writes the files first
 * and the manifest last, then removes surplus older backups; update() rewrites just the manifest
 * of a backup that already has a folder. load() accepts a folder only if its manifest parses and
 * each listed file matches its digest. list() is built on load() and so leaves out folders that
 * fail it, and both the pruning in save() and newestPending() work from that list.
 */
#include "configbackup.h"

#include "businesslog_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute right as well, or its owner couldn't open the files in it.
const QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;
const QLatin1String manifestName("manifest.json");

// These texts are stored in manifests and read back by roleFromName(), so the two must agree. A
// role without a case of its own is written as "config".
QString roleName(CConfigBackup::Role role)
{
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
    // An unknown or missing role is read as a plain configuration and doesn't make the backup
    // fail.
    return CConfigBackup::RoleConfig;
}

// Names come from the device: a name that could leave the folder never becomes a path.
bool isPlainFileName(const QString &name)
{
    // The first character can't be a dot or hyphen, and a slash is not accepted at any place. The
    // manifest's own name is refused as well, since the manifest is written last and would replace
    // the device's file. So "user.ini" passes, while "../x" and "manifest.json" don't.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."))
        && name != manifestName;
}

// Each level is made for the owner alone; an existing one loses what others may do with it,
// and never gains a right its owner took away.
bool makeOwnerFolder(const QString &path, QString *error)
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
        *error = QStringLiteral("cannot create the folder %1").arg(path);
        return false;
    }
    // Qt reports the rights of the owner and those of the current user as separate flags. Both
    // sets are in the mask, otherwise a folder that is already private would look as if it had
    // rights to remove.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
        | QFileDevice::ExeUser;
    const QFileDevice::Permissions now = QFile::permissions(path);
    // Only removes bits: mode 755 becomes 700, and 500 stays 500. When there is nothing to remove,
    // the permissions aren't touched.
    if (now != (now & own) && !QFile::setPermissions(path, now & own)) {
        *error = QStringLiteral("cannot restrict the folder %1 to its owner").arg(path);
        return false;
    }
    return true;
}

bool saveFile(const QString &path, const QByteArray &content, QString *error)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing file intact. That matters for update(), which replaces the manifest of a good
    // backup.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Narrows the temporary file before anything is written to it.
    if (!file.setPermissions(ownerFile) || file.write(content) != content.size()
        || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString CConfigBackup::defaultRoot()
{
    // The XDG rule itself, also under Qt's test mode: a test points XDG_DATA_HOME elsewhere.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rule ignores a relative path, so it is treated like an unset variable.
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

QString CConfigBackup::folderName(const QString &antId)
{
    QString name = antId;
    // The test against 128 is needed because isLetterOrNumber() also accepts letters outside
    // ASCII. Different ids can end up with the same name: "a b" and "a_b" both give "a_b".
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.')
            && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    // Keeps the result from being empty, hidden, or a step up the tree: ".." becomes "_..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

// These texts go into the manifest and are compared in load(); after a rename, backups already on
// disk would be read as pending.
QString CConfigBackup::stateName(State state)
{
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

bool CConfigBackup::save(const QString &root)
{
    m_error.clear();
    // A time set by the caller is kept; otherwise the moment of saving is used.
    if (!created.isValid())
        created = QDateTime::currentDateTimeUtc();
    // All names are checked before any folder is made, so a refused name leaves nothing on disk.
    for (const File &file : std::as_const(files)) {
        if (!isPlainFileName(file.name)) {
            m_error = QStringLiteral("the device named a file \"%1\" that cannot be saved")
                          .arg(file.name);
            return false;
        }
    }
    const QString deviceFolder = root + QLatin1Char('/') + folderName(antId);
    if (!makeOwnerFolder(root, &m_error) || !makeOwnerFolder(deviceFolder, &m_error))
        return false;
    // Fixed-width UTC text, so folder names sort in order of time and don't depend on the local
    // time zone.
    const QString stamp = created.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString path = deviceFolder + QLatin1Char('/') + stamp;
    // A second backup within the same second gets the suffix -2, the next one -3, so an existing
    // folder is not written into.
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = deviceFolder + QLatin1Char('/') + stamp + QLatin1Char('-') + QString::number(i);
    // The rights are given as the folder is created, not narrowed afterwards.
    if (!QDir().mkdir(path, ownerFolder)) {
        m_error = QStringLiteral("cannot create the folder %1").arg(path);
        return false;
    }
    // With the manifest still to come, a folder left by a failure here has none, and load()
    // refuses it.
    for (const File &file : std::as_const(files)) {
        if (!saveFile(path + QLatin1Char('/') + file.name, file.content, &m_error))
            return false;
    }
    // writeManifest() takes its path from this member, so it is set first and cleared again on
    // failure; an empty value makes update() refuse.
    m_folder = path;
    if (!writeManifest()) {
        m_folder.clear();
        return false;
    }

    // The newest are kept; an older one that was never restored goes too, since a newer
    // backup of the same device holds what the device had since.
    const QList<CConfigBackup> all = list(root, antId);
    // The list is sorted newest first and includes the backup just written, so entries from index
    // KeptPerDevice on are the surplus. Folders that load() refuses aren't in the list: they are
    // neither counted nor removed.
    for (qsizetype i = KeptPerDevice; i < all.size(); ++i) {
        qCInfo(lcConfigBackup, "removing the old backup %s", qPrintable(all.at(i).folder()));
        QDir(all.at(i).folder()).removeRecursively();
    }
    return true;
}

// Meant for changes to values such as the state. The files on disk are not rewritten, but their
// digests are taken from memory again, so if the file contents were changed since saving, load()
// would reject the backup.
bool CConfigBackup::update()
{
    m_error.clear();
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("the backup was never saved");
        return false;
    }
    return writeManifest();
}

bool CConfigBackup::writeManifest()
{
    // Sizes and digests describe the contents held in memory, which save() has just written out.
    QJsonArray fileList;
    for (const File &file : std::as_const(files)) {
        fileList.append(QJsonObject {{QStringLiteral("name"), file.name},
            {QStringLiteral("role"), roleName(file.role)},
            {QStringLiteral("size"), qint64(file.content.size())},
            {QStringLiteral("sha256"), sha256(file.content)}});
    }
    const QJsonObject manifest {{QStringLiteral("device"), antId}, {QStringLiteral("board"), board},
        {QStringLiteral("buildBefore"), buildBefore}, {QStringLiteral("buildAfter"), buildAfter},
        {QStringLiteral("created"), created.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("state"), stateName(state)}, {QStringLiteral("files"), fileList},
        {QStringLiteral("languages"), QJsonArray::fromStringList(languages)}};
    return saveFile(m_folder + QLatin1Char('/') + manifestName,
        QJsonDocument(manifest).toJson(QJsonDocument::Indented), &m_error);
}

CConfigBackup CConfigBackup::load(const QString &folder, QString *error)
{
    CConfigBackup backup;
    QString why;
    // Returns a fresh object, not the partly filled one, so a caller never gets half a backup. The
    // error pointer may be null.
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return CConfigBackup();
    };
    QFile manifestFile(folder + QLatin1Char('/') + manifestName);
    if (!manifestFile.open(QIODevice::ReadOnly))
        return failed(
            QStringLiteral("%1: %2").arg(manifestFile.fileName(), manifestFile.errorString()));
    QJsonParseError parseError;
    const QJsonObject manifest
        = QJsonDocument::fromJson(manifestFile.read(1 << 20), &parseError).object();
    // The test for an empty object also catches valid JSON whose top level is an array.
    if (parseError.error != QJsonParseError::NoError || manifest.isEmpty())
        return failed(QStringLiteral("%1: not a backup manifest").arg(manifestFile.fileName()));
    backup.antId = manifest.value(QStringLiteral("device")).toString();
    backup.board = manifest.value(QStringLiteral("board")).toString();
    backup.buildBefore = manifest.value(QStringLiteral("buildBefore")).toString();
    backup.buildAfter = manifest.value(QStringLiteral("buildAfter")).toString();
    backup.created
        = QDateTime::fromString(manifest.value(QStringLiteral("created")).toString(), Qt::ISODate);
    const QString state = manifest.value(QStringLiteral("state")).toString();
    // An unknown or missing state counts as pending, so newestPending() can still return that
    // backup.
    backup.state = state == stateName(StateRestored) ? StateRestored
        : state == stateName(StateSaved)             ? StateSaved
                                                     : StatePending;
    for (const QJsonValue &lang : manifest.value(QStringLiteral("languages")).toArray())
        backup.languages.append(lang.toString());
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        File file;
        file.name = entry.value(QStringLiteral("name")).toString();
        file.role = roleFromName(entry.value(QStringLiteral("role")).toString());
        // The manifest may have been edited since it was saved, so its names pass the same test as
        // the device's before a path is made from them.
        if (!isPlainFileName(file.name))
            return failed(QStringLiteral("%1: the manifest names a file \"%2\" outside it")
                              .arg(folder, file.name));
        QFile content(folder + QLatin1Char('/') + file.name);
        if (!content.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("%1: %2").arg(content.fileName(), content.errorString()));
        file.content = content.readAll();
        // One differing file rejects the whole backup, and so does an entry without a digest. The
        // recorded size is not consulted.
        if (sha256(file.content) != entry.value(QStringLiteral("sha256")).toString())
            return failed(
                QStringLiteral("%1: the file differs from what was saved").arg(content.fileName()));
        backup.files.append(file);
    }
    // Made absolute so that a later update() finds the folder even if the working directory has
    // changed.
    backup.m_folder = QFileInfo(folder).absoluteFilePath();
    return backup;
}

// An empty antId lists the backups of all devices. Nothing is cached: each call reads and hashes
// the files of every folder it visits.
QList<CConfigBackup> CConfigBackup::list(const QString &root, const QString &antId)
{
    QList<CConfigBackup> out;
    QStringList deviceFolders;
    if (antId.isEmpty()) {
        for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            deviceFolders.append(root + QLatin1Char('/') + name);
    } else {
        deviceFolders.append(root + QLatin1Char('/') + folderName(antId));
    }
    for (const QString &deviceFolder : std::as_const(deviceFolders)) {
        for (const QString &name :
            QDir(deviceFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // No error pointer is passed, so a folder that can't be loaded is skipped silently.
            CConfigBackup backup = load(deviceFolder + QLatin1Char('/') + name);
            // Compares the id from the manifest, because folderName() can map two devices to one
            // folder.
            if (backup.isValid() && (antId.isEmpty() || backup.antId == antId))
                out.append(backup);
        }
    }
    // Newest first, which save() and newestPending() rely on. The manifest keeps whole seconds
    // only, so equal times are settled by path, where the -2 folder comes ahead of the one without
    // a suffix.
    std::sort(out.begin(), out.end(), [](const CConfigBackup &a, const CConfigBackup &b) {
        return a.created != b.created ? a.created > b.created : a.folder() > b.folder();
    });
    return out;
}

CConfigBackup CConfigBackup::newestPending(const QString &root, const QString &antId)
{
    // The first pending entry is the newest, given the order of list(). Newer backups in another
    // state are passed over.
    for (const CConfigBackup &backup : list(root, antId)) {
        if (backup.state == StatePending)
            return backup;
    }
    return CConfigBackup();
}
