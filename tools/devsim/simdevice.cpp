#include "simdevice.h"

#include "eventlog.h"
#include "simoptions.h"
#include "simreply.h"
#include "simrequest.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QTimer>

namespace {

// Upper bound on remembered transfers. handleRequest makes room before it adds an entry for a new
// host port, so the table never holds more than this.
const int maxTransactions = 64;

// The state of one request from one host port, from its first datagram to its last reply.
struct Transaction
{
    // Set by datagram 1 and cleared when a transfer is refused or runs past its end. It stays true
    // after the last reply, so a repeat of the last datagram can still be answered from sent.
    bool active = false;
    int method = 0;
    int version = 11;
    QString fileName;
    QString command;
    QString soapAction;
    bool base64 = false; // the reply content is Base64
    QString requestContent;
    bool requestDone = false;
    QStringList replyPieces;
    int replyStartSeq = 1; // the request datagram answered by replyPieces[0]
    // The highest datagram number accepted so far. The next one must be this plus one, or the same
    // number again for a resend; 0 means none yet.
    int lastSeq = 0;
    QMap<int, QByteArray> sent;
    // Counts new replies only. Replies repeated from sent are not counted, so the stall fault does
    // not depend on how often the host resends.
    int answered = 0;
    bool stalled = false;
    // What a finished request leaves for the log.
    QString doneEvent;
    // Filled by run while the file is at hand but logged only with the last piece, so an
    // interrupted download leaves no download event.
    QJsonObject doneFields;
};

// What running a request produced.
struct Outcome
{
    int status = 0; // negative: send this status instead
    bool silent = false; // no answer at all (the device restarts)
    QString text; // reply content without its checksum
    bool base64 = false;
};

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString ipv4Mask(int prefixLength)
{
    // A shift by 32 bits is undefined for a 32-bit value, so a prefix of 0 or less is handled
    // apart, and qMin keeps the shift count from going negative above 32. Prefix 24 shifts by 8
    // and gives 255.255.255.0.
    const quint32 mask = prefixLength <= 0 ? 0 : ~quint32(0) << (32 - qMin(prefixLength, 32));
    return QHostAddress(mask).toString();
}

} // namespace

// Holds the data of one device. The options and the log are borrowed pointers that are never
// deleted here, so both must outlive the device.
class CSimDevicePrivate
{
public:
    const CSimOptions *options = nullptr;
    CEventLog *log = nullptr;
    int index = 0;
    QString antId;
    QByteArray mac;
    CSimDevice::State state = CSimDevice::Operational;
    QString build;
    QString variant;
    quint8 bootLoaderFlags = 0;
    QString password;
    QHostAddress address;
    int prefixLength = 24;
    QMap<QString, QByteArray> files;
    // The files as they were at the end of construction. They replace the current files on a load
    // of the defaults and after new software has started.
    QMap<QString, QByteArray> factoryFiles;
    // Keyed by the sender as address:port text. Clearing the table invalidates the Transaction
    // reference that handleRequest holds, so nothing may use that reference after a change of
    // state.
    QMap<QString, Transaction> transactions;
    QTimer stateTimer;
    QString pendingBuild;
    QString pendingVariant;
    // Faults already spent.
    int ignored = 0;
    // This and the other fault marks are never reset, not even by a restart, so a one-time fault
    // happens once in the life of the object.
    bool abortSent = false;
    bool badChecksumSent = false;
    bool stallUsed = false;

    void logEvent(const QString &event, QJsonObject fields) const
    {
        fields.insert(QStringLiteral("dev"), antId);
        log->write(event, fields);
    }
    bool authorised(const CSimRequest &r) const;
    Outcome run(Transaction &t, CSimDevice *q);
    Outcome runCli(const QString &command, CSimDevice *q);
    QString configList(bool templates) const;
    QString languageList() const;
    QByteArray replyDatagram(const Transaction &t, const QHostAddress &peer, quint16 port, int seq,
        bool done, const QString &piece) const;
    QByteArray statusDatagram(
        int method, int version, const QHostAddress &peer, quint16 port, int status) const;
};

// An empty device password lets every request in, whatever credentials it has. Otherwise the
// password must match exactly, and the user name counts only if the options name one.
bool CSimDevicePrivate::authorised(const CSimRequest &r) const
{
    if (password.isEmpty())
        return true;
    if (r.header(QStringLiteral("USER-PWD")) != password)
        return false;
    return options->user.isEmpty() || r.header(QStringLiteral("USER-ID")) == options->user;
}

QByteArray CSimDevicePrivate::replyDatagram(const Transaction &t, const QHostAddress &peer,
    quint16 port, int seq, bool done, const QString &piece) const
{
    CSimReply reply(t.method, t.version);
    reply.setHeader(QStringLiteral("ANT-ID"), antId);
    reply.setHeader(
        QStringLiteral("TO-HOST"), QStringLiteral("%1:%2").arg(peer.toString()).arg(port));
    reply.setSeqNr(seq, done);
    if (t.base64)
        reply.setHeader(QStringLiteral("ENC-BASE64"), QStringLiteral("1"));
    reply.setPiece(piece);
    return reply.toDatagram();
}

// Builds a refusal in which the SEQ-NR header carries the negative status in place of a datagram
// number. It also logs the status, so callers need not.
QByteArray CSimDevicePrivate::statusDatagram(
    int method, int version, const QHostAddress &peer, quint16 port, int status) const
{
    CSimReply reply(method, version);
    reply.setHeader(QStringLiteral("ANT-ID"), antId);
    reply.setHeader(
        QStringLiteral("TO-HOST"), QStringLiteral("%1:%2").arg(peer.toString()).arg(port));
    reply.setHeader(QStringLiteral("SEQ-NR"), QString::number(status));
    logEvent(QStringLiteral("status"),
        {{QStringLiteral("method"), CSimRequest::methodName(method)},
            {QStringLiteral("status"), status},
            {QStringLiteral("name"), CSimReply::statusName(status)}});
    return reply.toDatagram();
}

// Lists names in key order, as the map is sorted. Files ending in .ini are always listed, those
// ending in .tpl only on request; other files, such as isp.def, are never shown.
QString CSimDevicePrivate::configList(bool templates) const
{
    QString text = QStringLiteral("Configuration files:\r\n");
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(QLatin1String(".ini"))
            || (templates && it.key().endsWith(QLatin1String(".tpl"))))
            text += it.key() + QLatin1String("\r\n");
    }
    text += QStringLiteral("Factory defaults:\r\nfactory.ini\r\n");
    return text;
}

QString CSimDevicePrivate::languageList() const
{
    QString text = QStringLiteral("CODE  LANGUAGE\r\n");
    for (const QString &code : options->languages)
        text += code.left(2) + QLatin1String("    language ") + code + QLatin1String("\r\n");
    text += QStringLiteral("??    (none)\r\n");
    return text;
}

// Runs one command line. A restart command calls setState, which destroys the caller's
// transaction, so the outcome is returned by value and the silent flag tells handleRequest not to
// touch the transaction again.
Outcome CSimDevicePrivate::runCli(const QString &command, CSimDevice *q)
{
    Outcome o;
    // Trims the ends and folds inner runs of white space into one blank, so extra spaces still
    // match. The comparison stays case sensitive, and the arguments must come in the order written
    // here.
    const QString cmd = command.simplified();
    const bool lists = options->tpVersion.section(QLatin1Char('.'), 0, 1) >= QLatin1String("1.2");
    if (cmd == QLatin1String("config list") && lists) {
        o.text = configList(false);
    } else if (cmd == QLatin1String("config list templates=yes") && lists) {
        o.text = configList(true);
    } else if (cmd == QLatin1String("language list") && lists) {
        o.text = languageList();
    } else if (cmd == QLatin1String("config load load_ip=yes persistent=yes")) {
        o.text = QStringLiteral("Configuration loaded.\r\n");
        logEvent(QStringLiteral("config_loaded"), {});
        if (!options->passwordAfterLoad.isEmpty() && password != options->passwordAfterLoad) {
            // Credentials are checked on every datagram, so the new password applies from the next
            // datagram on, while the reply to this one still goes out.
            password = options->passwordAfterLoad;
            logEvent(QStringLiteral("password_changed"), {});
        }
    } else if (cmd == QLatin1String("config save")) {
        o.text = QStringLiteral("Configuration saved.\r\n");
        logEvent(QStringLiteral("config_saved"), {});
    } else if (cmd == QLatin1String("config load defaults=yes")) {
        // Drops uploaded files and undoes changes to the original ones. The password and the build
        // are left as they are.
        files = factoryFiles;
        o.text = QStringLiteral("Factory defaults loaded.\r\n");
        logEvent(QStringLiteral("config_defaults"), {});
    } else if (cmd == QLatin1String("system reboot")) {
        o.silent = true;
        q->setState(CSimDevice::Rebooting);
        // The state changes first, since stateTimeout looks at the state to decide what the end of
        // this wait means.
        stateTimer.start(options->rebootTimeMs);
    } else if (cmd == QLatin1String("software upgrade")) {
        o.silent = true;
        q->setState(CSimDevice::EnteringBootLoader);
        stateTimer.start(options->upgradeDelayMs);
    } else {
        o.status = CSimReply::Invalid;
    }
    return o;
}

// Executes a request whose content has fully arrived. Failures come back as a negative status, and
// the text is returned without its checksum, which handleRequest adds before cutting. After a
// restart command the transaction no longer exists, so the ExecCli case must not read t once
// runCli has returned.
Outcome CSimDevicePrivate::run(Transaction &t, CSimDevice *q)
{
    Outcome o;
    switch (t.method) {
    case CSimRequest::Info:
        o.text = q->infoText();
        break;
    case CSimRequest::ExecCli:
        // A copy: a restart command clears the transfers, this one included.
        o = runCli(QString(t.command), q);
        break;
    case CSimRequest::DownloadFile: {
        if (!files.contains(t.fileName)) {
            o.status = CSimReply::FileOpenError;
            break;
        }
        const QByteArray bytes = files.value(t.fileName);
        o.base64 = t.base64;
        // Latin-1 maps each byte to one character and back, so binary files survive the trip
        // through QString, and an upload reverses it with toLatin1.
        o.text = t.base64 ? QString::fromLatin1(bytes.toBase64()) : QString::fromLatin1(bytes);
        t.doneEvent = QStringLiteral("download");
        t.doneFields = {{QStringLiteral("file"), CEventLog::clean(t.fileName)},
            {QStringLiteral("bytes"), bytes.size()}, {QStringLiteral("sha256"), sha256(bytes)},
            {QStringLiteral("base64"), t.base64}};
        break;
    }
    case CSimRequest::UploadFile: {
        const QString &c = t.requestContent;
        // The last two characters are the checksum of all before them: in a content of 10
        // characters, the first 8 are summed and compared with the last 2. Fewer than two
        // characters cannot hold a checksum and are refused.
        if (c.size() < 2 || CSimRequest::checksum(c.left(c.size() - 2)) != c.right(2)) {
            logEvent(QStringLiteral("upload_failed"),
                {{QStringLiteral("file"), CEventLog::clean(t.fileName)},
                    {QStringLiteral("reason"), QStringLiteral("content checksum")}});
            o.status = CSimReply::InvalidContent;
            break;
        }
        QByteArray bytes = c.left(c.size() - 2).toLatin1();
        if (t.base64) {
            QByteArray clean = bytes;
            // The decoder is told to abort on any character outside the alphabet, so line breaks
            // inside the encoded text must go first.
            clean.replace('\r', QByteArray()).replace('\n', QByteArray());
            const auto decoded
                = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
            // Empty text decodes without an error, so it needs its own test; an encoded upload
            // without data is refused.
            if (!decoded || clean.isEmpty()) {
                logEvent(QStringLiteral("upload_failed"),
                    {{QStringLiteral("file"), CEventLog::clean(t.fileName)},
                        {QStringLiteral("reason"), QStringLiteral("base64")}});
                o.status = CSimReply::EncodingError;
                break;
            }
            bytes = *decoded;
        }
        if (t.fileName.isEmpty()) {
            o.status = CSimReply::Invalid;
            break;
        }
        // Reached only after all checks have passed, so a failed upload leaves an existing file of
        // that name untouched. A good one replaces it.
        files.insert(t.fileName, bytes);
        logEvent(QStringLiteral("upload"),
            {{QStringLiteral("file"), CEventLog::clean(t.fileName)},
                {QStringLiteral("bytes"), bytes.size()}, {QStringLiteral("sha256"), sha256(bytes)},
                {QStringLiteral("base64"), t.base64}});
        // An upload reply carries no content, so there is no Base64 to announce.
        t.base64 = false;
        break;
    }
    case CSimRequest::GetHttp:
        if (t.fileName.isEmpty()) {
            o.status = CSimReply::Invalid;
            break;
        }
        // The two-argument form of arg fills both places in one pass, so a percent sequence inside
        // the friendly name is not taken for a place marker.
        o.text = QStringLiteral("<html><head><title>%1</title></head><body><p>%2</p></body></html>")
                     .arg(options->friendlyName, t.fileName.toHtmlEscaped());
        break;
    case CSimRequest::ExecSoap: {
        const QString &c = t.requestContent;
        // A call without a body is allowed and skips the checksum; a body must end in its two
        // checksum characters.
        if (!c.isEmpty() && CSimRequest::checksum(c.left(c.size() - 2)) != c.right(2)) {
            o.status = CSimReply::InvalidContent;
            break;
        }
        if (t.soapAction.isEmpty()) {
            o.status = CSimReply::Invalid;
            break;
        }
        // Takes the part after the last # and drops the quotes, so "urn:x#GetInfo" gives GetInfo
        // and the reply element becomes GetInfoResponse. Without a # the whole text is used.
        const QString action = t.soapAction.section(QLatin1Char('#'), -1).remove(QLatin1Char('"'));
        o.text = QStringLiteral("<?xml version=\"1.0\"?>\r\n<s:Envelope "
                                "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<s:Body><u:%1Response/></s:Body></s:Envelope>")
                     .arg(action.toHtmlEscaped());
        break;
    }
    default:
        o.status = CSimReply::FeatureNotSupported;
        break;
    }
    return o;
}

CSimDevice::CSimDevice(const CSimOptions &options, int index, CEventLog *log, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimDevicePrivate>())
{
    d->options = &options;
    d->log = log;
    d->index = index;
    // Numbers start at one and are padded to four digits: index 0 gives the prefix followed by
    // 0001.
    d->antId = options.idPrefix + QStringLiteral("%1").arg(index + 1, 4, 10, QLatin1Char('0'));
    d->build = options.build;
    d->variant = options.variant;
    d->password = options.password;

    // Hardware address: the base plus the index, carried through the low bytes.
    QByteArray mac
        = QByteArray::fromHex(options.macBase.toLatin1().replace(':', "").replace('-', ""));
    // A base that does not yield exactly six bytes is replaced by a fixed one, so the address
    // always has the length the loops below rely on.
    if (mac.size() != 6)
        mac = QByteArray::fromHex("001B2C000001");
    // Treats the address as one 48-bit number so that the index carries over byte borders: a base
    // ending in 00:FF plus index 1 ends in 01:00. A carry beyond the sixth byte is dropped.
    quint64 value = 0;
    for (char c : mac)
        value = (value << 8) | quint8(c);
    value += quint64(index);
    for (int i = 5; i >= 0; --i) {
        mac[i] = char(value & 0xff);
        value >>= 8;
    }
    d->mac = mac;

    d->files.insert(QStringLiteral("user.ini"),
        QStringLiteral("[system]\r\nname=%1\r\nboard=%2\r\n[lan]\r\ndhcp=on\r\n")
            .arg(d->antId, options.board)
            .toLatin1());
    d->files.insert(QStringLiteral("std.tpl"),
        QByteArray("[template]\r\nname=standard\r\nservice=") + options.confService.toLatin1()
            + "\r\n");
    if (!options.noIspDef)
        d->files.insert(QStringLiteral("isp.def"),
            QByteArray("[isp]\r\nprovider=") + options.confProvider.toLatin1()
                + "\r\nregion=" + options.confRegion.toLatin1() + "\r\n");
    // Runs after the built-in files, so a configured file of the same name replaces the built-in
    // one.
    for (auto it = options.files.cbegin(); it != options.files.cend(); ++it)
        d->files.insert(it.key(), it.value());
    // Must stay after the last insert, since the copy fixes what a return to the defaults
    // restores.
    d->factoryFiles = d->files;

    d->stateTimer.setSingleShot(true);
    connect(&d->stateTimer, &QTimer::timeout, this, &CSimDevice::stateTimeout);
}

CSimDevice::~CSimDevice() = default;

int CSimDevice::index() const
{
    return d->index;
}

QString CSimDevice::antId() const
{
    return d->antId;
}

QByteArray CSimDevice::macAddress() const
{
    return d->mac;
}

QString CSimDevice::macText() const
{
    QStringList parts;
    for (char c : d->mac)
        parts << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

QString CSimDevice::board() const
{
    return d->options->board;
}

QString CSimDevice::build() const
{
    return d->build;
}

QString CSimDevice::variant() const
{
    return d->variant;
}

CSimDevice::State CSimDevice::state() const
{
    return d->state;
}

QString CSimDevice::stateName(State state)
{
    switch (state) {
    case Operational:
        return QStringLiteral("operational");
    case Rebooting:
        return QStringLiteral("rebooting");
    case EnteringBootLoader:
        return QStringLiteral("entering_bootloader");
    case BootLoader:
        return QStringLiteral("bootloader");
    case Flashing:
        return QStringLiteral("flashing");
    case Starting:
        return QStringLiteral("starting");
    }
    return QStringLiteral("unknown");
}

quint8 CSimDevice::bootLoaderFlags() const
{
    return d->bootLoaderFlags;
}

int CSimDevice::mdapVersion() const
{
    return d->options->mdapVersion;
}

void CSimDevice::setAddress(const QHostAddress &address, int prefixLength)
{
    d->address = address;
    d->prefixLength = prefixLength;
}

// Looks up a value by its key, ignoring case. An unknown key gives an empty string. Until an
// address has been set, a fixed default stands in for it, with a mask for prefix 24.
QString CSimDevice::property(const QString &key) const
{
    const QString k = key.toUpper();
    const CSimOptions &o = *d->options;
    const QString ip
        = d->address.isNull() ? QStringLiteral("192.168.1.254") : d->address.toString();
    const QString mask = ipv4Mask(d->prefixLength);
    if (k == QLatin1String("_PROD_FRIENDLY_NAME"))
        return o.friendlyName;
    if (k == QLatin1String("_BOARD_NAME"))
        return o.board;
    if (k == QLatin1String("_BUILD"))
        return d->build;
    if (k == QLatin1String("_BUILDVARIANT"))
        return d->variant;
    if (k == QLatin1String("_TPVERSION"))
        return o.tpVersion;
    if (k == QLatin1String("_MACADDR"))
        return macText();
    if (k == QLatin1String("_VERSION_SEA"))
        return QStringLiteral("0x%1").arg(o.seaVersion, 4, 16, QLatin1Char('0'));
    if (k == QLatin1String("_VERSION_BOOTLOADER") || k == QLatin1String("_BOOTLOADER_VERSION"))
        return o.bootLoaderVersion;
    if (k == QLatin1String("_PRL"))
        return QStringLiteral("PRL%1").arg(d->index + 1, 4, 10, QLatin1Char('0'));
    if (k == QLatin1String("_FIA"))
        return QStringLiteral("FIA-%1").arg(o.board);
    if (k == QLatin1String("CONF_DATE"))
        return o.confDate;
    if (k == QLatin1String("CONF_DESCRIPTION"))
        return o.confDescription;
    if (k == QLatin1String("CONF_SERVICE"))
        return o.confService;
    if (k == QLatin1String("CONF_PROVIDER"))
        return o.confProvider;
    if (k == QLatin1String("CONF_REGION"))
        return o.confRegion;
    if (k == QLatin1String("IP_MAIN") || k == QLatin1String("IP_LIST"))
        return ip;
    if (k == QLatin1String("IPMASK_MAIN") || k == QLatin1String("IPMASK_LIST"))
        return mask;
    return QString();
}

QString CSimDevice::infoText() const
{
    static const char *const keys[] = {"_PROD_FRIENDLY_NAME", "_BOARD_NAME", "_BUILD",
        "_BUILDVARIANT", "_TPVERSION", "_MACADDR", "_VERSION_SEA", "_VERSION_BOOTLOADER",
        "_BOOTLOADER_VERSION", "_PRL", "_FIA", "CONF_DATE", "CONF_DESCRIPTION", "CONF_SERVICE",
        "CONF_PROVIDER", "CONF_REGION", "IP_MAIN", "IPMASK_MAIN", "IP_LIST", "IPMASK_LIST"};
    QString text;
    for (const char *key : keys) {
        const QString k = QString::fromLatin1(key);
        text += k + QLatin1Char(':') + property(k) + QLatin1String("\r\n");
    }
    return text;
}

QByteArray CSimDevice::file(const QString &name) const
{
    return d->files.value(name);
}

bool CSimDevice::hasFile(const QString &name) const
{
    return d->files.contains(name);
}

QStringList CSimDevice::fileNames() const
{
    return d->files.keys();
}

// Versions are held as ten times the number, so 12 means 1.2. A search newer than the device gets
// no answer at all, whereas handleRequest refuses such a request with a status.
bool CSimDevice::answersSearch(int version) const
{
    if (d->state != Operational)
        return false;
    return version <= d->options->mdapVersion;
}

QByteArray CSimDevice::searchReply(
    const CSimRequest &request, const QHostAddress &peer, quint16 port)
{
    const CSimOptions &o = *d->options;
    CSimReply reply(CSimRequest::AntSearch, request.version());
    reply.setHeader(QStringLiteral("ANT-ID"), d->antId);
    reply.setHeader(QStringLiteral("ANT-NAME"), o.name);
    reply.setHeader(QStringLiteral("MDAP-VERSION"),
        QStringLiteral("%1.%2").arg(o.mdapVersion / 10).arg(o.mdapVersion % 10));
    reply.setHeader(QStringLiteral("TP-VERSION"), o.tpVersion);
    reply.setHeader(QStringLiteral("IGDX-VERSION"), o.igdxVersion);
    reply.setHeader(
        QStringLiteral("TO-HOST"), QStringLiteral("%1:%2").arg(peer.toString()).arg(port));
    d->logEvent(QStringLiteral("search"),
        {{QStringLiteral("from"), QStringLiteral("%1:%2").arg(peer.toString()).arg(port)},
            {QStringLiteral("version"), request.version()}});
    return reply.toDatagram();
}

// A device's answer to one request: every rule of the protocol in the order it applies.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
QList<QByteArray> CSimDevice::handleRequest(
    const CSimRequest &r, const QHostAddress &peer, quint16 port)
{
    const QString from = QStringLiteral("%1:%2").arg(peer.toString()).arg(port);
    QJsonObject fields {{QStringLiteral("method"), CSimRequest::methodName(r.method())},
        {QStringLiteral("version"), r.version()}, {QStringLiteral("seq"), r.seqNr()},
        {QStringLiteral("done"), r.isDone()}, {QStringLiteral("from"), from},
        {QStringLiteral("piece"), int(r.piece().size())},
        {QStringLiteral("state"), stateName(d->state)}};
    if (r.isResend())
        fields.insert(QStringLiteral("resend"), true);
    if (r.hasHeader(QStringLiteral("CLI-CMD")))
        fields.insert(QStringLiteral("cmd"), CEventLog::clean(r.header(QStringLiteral("CLI-CMD"))));
    if (r.hasHeader(QStringLiteral("FILE-NAME")))
        fields.insert(
            QStringLiteral("file"), CEventLog::clean(r.header(QStringLiteral("FILE-NAME"))));
    if (r.hasHeader(QStringLiteral("USER-ID")))
        fields.insert(
            QStringLiteral("user"), CEventLog::clean(r.header(QStringLiteral("USER-ID"))));
    // Only the presence of a password is logged, never its value.
    fields.insert(QStringLiteral("credentials"), r.hasHeader(QStringLiteral("USER-PWD")));
    d->logEvent(QStringLiteral("request"), fields);

    if (d->state != Operational)
        return {};
    // Counted over all hosts and only while Operational. With ignoreFirst at 2, the first two
    // requests are dropped and the third is handled.
    if (d->ignored < d->options->ignoreFirst) {
        ++d->ignored;
        d->logEvent(QStringLiteral("fault"),
            {{QStringLiteral("kind"), QStringLiteral("ignore")},
                {QStringLiteral("count"), d->ignored}});
        return {};
    }
    if (r.version() > d->options->mdapVersion)
        return {
            d->statusDatagram(r.method(), r.version(), peer, port, CSimReply::FeatureNotSupported)};
    if (!d->authorised(r)) {
        // Forgets the transfer, so after a refusal the host has to begin again at datagram 1.
        d->transactions.remove(from);
        return {d->statusDatagram(r.method(), r.version(), peer, port, CSimReply::UnAuthorized)};
    }
    if (d->options->abortOnce && !d->abortSent) {
        d->abortSent = true;
        d->logEvent(QStringLiteral("fault"), {{QStringLiteral("kind"), QStringLiteral("abort")}});
        return {d->statusDatagram(r.method(), r.version(), peer, port, CSimReply::Aborted)};
    }

    const int seq = r.seqNr();
    // Every host port has its own transfer; a flood of new ports must not grow without end.
    if (!d->transactions.contains(from) && d->transactions.size() >= maxTransactions) {
        // First removes refused transfers, then, if the table is still full, gives up the entry
        // with the lowest key. Keys sort as text, so that is not necessarily the oldest one.
        for (auto it = d->transactions.begin(); it != d->transactions.end();)
            it = it->active ? std::next(it) : d->transactions.erase(it);
        if (d->transactions.size() >= maxTransactions)
            d->transactions.erase(d->transactions.begin());
    }
    // Creates an inactive entry for an unknown sender. If its first datagram is not number 1, the
    // entry is refused below and waits for the sweep above.
    Transaction &t = d->transactions[from];
    if (seq == 1) {
        // Datagram 1 always starts over: the host sends it again both when our reply got lost
        // and when the reply's content was bad, and only a fresh answer serves both.
        t = Transaction();
        t.active = true;
        t.method = r.method();
        t.version = r.version();
        t.fileName = r.header(QStringLiteral("FILE-NAME"));
        t.command = r.header(QStringLiteral("CLI-CMD"));
        t.soapAction = r.header(QStringLiteral("SOAPACTION"));
        t.base64 = r.hasHeader(QStringLiteral("ENC-BASE64"));
    } else if (!t.active || t.method != r.method()) {
        return {d->statusDatagram(r.method(), r.version(), peer, port, CSimReply::InvalidSequence)};
    }
    // Comes after the restart at datagram 1, which clears the mark, so a new start is the only way
    // out of a stall.
    if (t.stalled)
        return {};
    // A repeat of the latest datagram gets the stored reply. The request is not run again and its
    // content is not appended twice.
    if (seq == t.lastSeq && t.sent.contains(seq))
        return {t.sent.value(seq)};
    // With lastSeq at 3, only 3 and 4 are accepted; 2 or 5 ends the transfer, and the host must
    // start over.
    if (seq != t.lastSeq + 1) {
        t.active = false;
        return {d->statusDatagram(r.method(), r.version(), peer, port, CSimReply::InvalidSequence)};
    }
    t.lastSeq = seq;

    // Builds, stores and counts the reply to the current datagram. With stallAfter at 3, datagrams
    // 1 to 3 are answered and the fourth meets silence, once per device. It works on t by
    // reference, so it must not be called after the transfers have been cleared.
    auto answer = [&](bool done, const QString &piece) -> QList<QByteArray> {
        if (d->options->stallAfter > 0 && !d->stallUsed && t.answered >= d->options->stallAfter) {
            d->stallUsed = true;
            t.stalled = true;
            d->logEvent(QStringLiteral("fault"),
                {{QStringLiteral("kind"), QStringLiteral("stall")}, {QStringLiteral("seq"), seq}});
            return {};
        }
        const QByteArray dg = d->replyDatagram(t, peer, port, seq, done, piece);
        ++t.answered;
        t.sent.insert(seq, dg);
        if (done && !t.doneEvent.isEmpty()) {
            d->logEvent(t.doneEvent, t.doneFields);
            t.doneEvent.clear();
        }
        return {dg};
    };

    if (!t.requestDone) {
        t.requestContent += r.piece();
        // The request ends at the datagram marked done, or at once if the first one has no
        // content. Until then each datagram is acknowledged with an empty reply that is not marked
        // done.
        const bool complete = r.isDone() || (seq == 1 && r.piece().isEmpty());
        if (!complete)
            return answer(false, QString());
        t.requestDone = true;
        t.replyStartSeq = seq;
        const Outcome o = d->run(t, this);
        // The state change has already emptied the table and t refers to nothing now, so this
        // branch must return without using it.
        if (o.silent) {
            d->transactions.clear();
            return {};
        }
        if (o.status < 0) {
            t.active = false;
            return {d->statusDatagram(t.method, t.version, peer, port, o.status)};
        }
        // A request may ask for Base64 although its reply is plain text; only a download keeps the
        // mark. For an upload, run has already set it.
        if (t.method != CSimRequest::UploadFile)
            t.base64 = o.base64;
        if (!o.text.isEmpty()) {
            QString content = CSimReply::contentWithChecksum(o.text);
            if (d->options->badChecksumOnce && !d->badChecksumSent) {
                d->badChecksumSent = true;
                // The false checksum must differ from the right one, so 00 is used unless 00
                // happens to be right, and then FF.
                const QString right = CSimRequest::checksum(o.text);
                content = o.text
                    + (right == QLatin1String("00") ? QStringLiteral("FF") : QStringLiteral("00"));
                d->logEvent(QStringLiteral("fault"),
                    {{QStringLiteral("kind"), QStringLiteral("bad_checksum")},
                        {QStringLiteral("method"), CSimRequest::methodName(t.method)}});
            }
            t.replyPieces = CSimReply::cut(content, t.version);
        }
    }

    // The datagram that completes the request also fetches the first piece. If datagram 3
    // completes it and the reply has 4 pieces, datagrams 3 to 6 get pieces 0 to 3, number 6 is
    // marked done, and number 7 gets NoMoreData.
    const int idx = seq - t.replyStartSeq;
    // A reply without text, as after an upload, still counts as one piece, so the host gets one
    // empty reply marked done.
    const int pieces = qMax(1, int(t.replyPieces.size()));
    if (idx >= pieces) {
        t.active = false;
        return {d->statusDatagram(t.method, t.version, peer, port, CSimReply::NoMoreData)};
    }
    return answer(idx == pieces - 1, t.replyPieces.value(idx));
}

// The one place where the state changes. Setting the current state again does nothing: no log
// entry, no signal, and the transfers stay. The signal comes last, so receivers already see the
// new state and an empty table. The timer is left to the callers.
void CSimDevice::setState(State state)
{
    if (state == d->state)
        return;
    const State old = d->state;
    d->state = state;
    d->transactions.clear();
    d->logEvent(QStringLiteral("state"),
        {{QStringLiteral("from"), stateName(old)}, {QStringLiteral("to"), stateName(state)},
            {QStringLiteral("build"), d->build}, {QStringLiteral("variant"), d->variant}});
    Q_EMIT stateChanged(state);
}

// One timer serves three waits, and the current state tells which has ended. In any other state a
// timeout has no effect.
void CSimDevice::stateTimeout()
{
    switch (d->state) {
    case Rebooting:
        setState(Operational);
        break;
    case EnteringBootLoader:
        enterBootLoader(0x01);
        break;
    case Starting:
        // New software starts with the factory configuration; the host restores its own.
        d->build = d->pendingBuild;
        d->variant = d->pendingVariant;
        d->files = d->factoryFiles;
        setState(Operational);
        break;
    default:
        break;
    }
}

void CSimDevice::enterBootLoader(quint8 flags)
{
    // Callers may come here before a wait has ended; stopping the timer keeps the old timeout from
    // firing in the new state.
    d->stateTimer.stop();
    d->bootLoaderFlags = flags;
    setState(BootLoader);
    // Emitted even if the device was already in the bootloader, where setState stays silent. The
    // flags are stored first, so receivers can also read them from the device.
    Q_EMIT bootLoaderRequested(flags);
}

void CSimDevice::setBootLoaderFlags(quint8 flags)
{
    d->bootLoaderFlags = flags;
}

// Starts no timer, so the device stays in this state until another call moves it on.
void CSimDevice::startFlashing()
{
    setState(Flashing);
}

// Keeps the new build and variant aside until the boot time has passed; until then build and
// variant still report the old software.
void CSimDevice::startOperational(const QString &build, const QString &variant)
{
    d->pendingBuild = build;
    d->pendingVariant = variant;
    setState(Starting);
    d->stateTimer.start(d->options->bootTimeMs);
}
