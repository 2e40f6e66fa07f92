#include "mdapheader.h"

#include "mdaplog_p.h"

#include <QSharedData>

#include <climits>

Q_LOGGING_CATEGORY(lcMdap, "nerovia.net.mdap")

namespace {

struct MethodEntry
{
    int method;
    const char *name;
};

// Serves methodName() and methodFromName() alike, so one entry covers both directions. Names are
// compared case-sensitively, and an unknown one gives 0, the method of a fresh record.
const MethodEntry methodTable[] = {
    {CMdapHeader::Info, "INFO"},
    {CMdapHeader::AntSearch, "ANT-SEARCH"},
    {CMdapHeader::ExecCli, "EXEC-CLI"},
    {CMdapHeader::DownloadFile, "DOWNLOAD-FILE"},
    {CMdapHeader::UploadFile, "UPLOAD-FILE"},
    {CMdapHeader::GetHttp, "GET-HTTP"},
    {CMdapHeader::ExecSoap, "EXEC-SOAP"},
};

// Index is the status value; EncodingError (10) has no text of its own.
const char *const statusTexts[] = {
    "NoError",
    "UnAuthorized",
    "Aborted",
    "Invalid ",
    "DeviceError",
    "InvalidSequence",
    "InvalidContent",
    "FileOpenError",
    "FileAccessError",
    "NoMoreDataError",
    "UknownError",
    "FeatureNotSupported",
    "UknownError",
};

// Index is -SEQ-NR - 1.
const int seqNrStatus[] = {1, 2, 3, 4, 5, 6, 7, 4, 6, 8, 9, 10, 11};

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

// Makes text from a peer fit for one log line: anything outside printable ASCII becomes '?'. Text
// of exactly 80 characters stays whole; longer text is cut there and gets "...", 83 characters at
// most.
QString mdapPrintable(const QString &text)
{
    const int maxLength = 80;
    QString clean;
    clean.reserve(qMin(int(text.size()), maxLength));
    for (const QChar c : text) {
        if (clean.size() >= maxLength) {
            clean += QLatin1String("...");
            break;
        }
        const ushort u = c.unicode();
        clean += (u >= 0x20 && u < 0x7f) ? c : QChar(u'?');
    }
    return clean;
}

// Reads like C's atoi: leading white space, one sign, then digits up to the first other character.
// " -7x" gives -7, and text without digits gives 0.
int mdapAtoi(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text.at(i) == u' ' || (text.at(i) >= u'\t' && text.at(i) <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // The cap is one above INT_MAX so that the magnitude of INT_MIN still fits; the sign is
    // applied afterwards. Thus 99999999999 ends as 2147483647 and -99999999999 as -2147483648.
    qint64 value = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Saturate instead of overflowing; a peer may send any number of digits.
        value = qMin<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(INT_MAX) + 1);
    }
    if (negative)
        return int(qMax<qint64>(-value, INT_MIN));
    return int(qMin<qint64>(value, INT_MAX));
}

QString methodName(int method)
{
    for (const MethodEntry &entry : methodTable) {
        if (entry.method == method)
            return QLatin1String(entry.name);
    }
    qCWarning(lcMdap, "Invalid method#: '%d'", method);
    return QString();
}

int methodFromName(const QString &name)
{
    for (const MethodEntry &entry : methodTable) {
        if (name == QLatin1String(entry.name))
            return entry.method;
    }
    qCWarning(lcMdap, "Invalid method: '%s'", qPrintable(mdapPrintable(name)));
    return 0;
}

QString statusText(int status)
{
    if (status >= 0 && status < int(sizeof(statusTexts) / sizeof(statusTexts[0])))
        return QLatin1String(statusTexts[status]);
    return QStringLiteral("UknownError");
}

// Zero and positive numbers mean no error. -8 reads index 7 and gives 4, the same status as -4;
// anything below -13 gives 12. That test comes before the negation, so the index stays within the
// 13 entries.
int statusFromSeqNr(int seqNr)
{
    if (seqNr >= 0)
        return 0;
    if (seqNr < -13)
        return 12;
    return seqNrStatus[-seqNr - 1];
}

// XORs the low byte of each character and prints two upper-case hex digits. "AB" gives 0x41 ^
// 0x42, so "03"; empty text gives "00". Swapped characters go unnoticed.
QString mdapChecksum(const QString &text)
{
    uint sum = 0;
    for (const QChar c : text)
        sum ^= c.unicode() & 0xff;
    return QString::asprintf("%02X", sum);
}

bool base64Encode(const uchar *data, int length, char *out, int outLength)
{
    if (!data || !out || length < 0)
        return false;
    // Includes the closing zero byte: 5 bytes need 4 + 1 + 4 = 9. Computed in 64 bits because the
    // result can exceed an int.
    const qint64 needed = 4 * qint64(length / 3) + 1 + (length % 3 ? 4 : 0);
    if (outLength < needed)
        return false;
    int o = 0;
    int i = 0;
    for (; i + 2 < length; i += 3) {
        const uint v = (uint(data[i]) << 16) | (uint(data[i + 1]) << 8) | data[i + 2];
        out[o++] = base64Alphabet[(v >> 18) & 63];
        out[o++] = base64Alphabet[(v >> 12) & 63];
        out[o++] = base64Alphabet[(v >> 6) & 63];
        out[o++] = base64Alphabet[v & 63];
    }
    // One or two bytes are left over and get padded to a full group: "M" becomes "TQ==", "Ma"
    // becomes "TWE=".
    if (i < length) {
        const bool two = i + 1 < length;
        const uint v = (uint(data[i]) << 16) | (two ? uint(data[i + 1]) << 8 : 0);
        out[o++] = base64Alphabet[(v >> 18) & 63];
        out[o++] = base64Alphabet[(v >> 12) & 63];
        out[o++] = two ? base64Alphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
    return true;
}

// Two passes over the text, checked and decoded alike, so that the room is known first.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool base64Decode(const char *text, char *out, uint *outLength)
{
    if (!text || !out || !outLength)
        return false;

    // First pass: validate and count, so that nothing is written when the room is short.
    qint64 groups = 0;
    int inGroup = 0;
    int tail = 0;
    bool sawData = false;
    bool padded = false;
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n')
            continue;
        // Padding needs at least two characters before it in the group, which carry one byte;
        // three carry two. What follows the first '=' is not looked at.
        if (c == '=') {
            if (inGroup < 2)
                return false;
            tail = inGroup - 1;
            padded = true;
            break;
        }
        if (base64Value(c) < 0)
            return false;
        sawData = true;
        if (++inGroup == 4) {
            ++groups;
            inGroup = 0;
        }
    }
    if (!sawData)
        return false;
    if (!padded) {
        // A lone character cannot carry a byte. Two or three characters left without padding
        // still carry one or two bytes; they are decoded rather than silently dropped.
        if (inGroup == 1)
            return false;
        if (inGroup > 1)
            tail = inGroup - 1;
    }
    const qint64 total = groups * 3 + tail;
    if (total > qint64(*outLength))
        return false;

    uint o = 0;
    uint acc = 0;
    int bits = 0;
    for (const char *p = text; *p && o < total; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n')
            continue;
        if (c == '=')
            break;
        // Each character adds six bits, and a byte is taken as soon as eight are there. For
        // "TQ==", 19 and 16 make 1232 with 12 bits; shifted right by 4 that is 77, 'M'. Older bits
        // stay in acc and are masked off.
        acc = (acc << 6) | uint(base64Value(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[o++] = char((acc >> bits) & 0xff);
        }
    }
    *outLength = uint(total);
    return true;
}

class CMdapHeaderPrivate : public QSharedData
{
public:
    int method = 0;
    int mdapVersion = 11;
    QMap<QString, QString> headers;
    int status = 0;
    QString content;
};

CMdapHeader::CMdapHeader()
    : d(new CMdapHeaderPrivate)
{ }

CMdapHeader::CMdapHeader(const CMdapHeader &other) = default;
CMdapHeader &CMdapHeader::operator=(const CMdapHeader &other) = default;
CMdapHeader::~CMdapHeader() = default;

// QMap iterates in key order, so the lines come out sorted by name, not in the order they were
// set.
QString CMdapHeader::headerLines() const
{
    QString lines;
    for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it)
        lines += headerLine(it.key(), it.value());
    return lines;
}

QString CMdapHeader::headerLine(const QString &name, const QString &value)
{
    return name + u':' + value + QLatin1String("\r\n");
}

int CMdapHeader::method() const
{
    return d->method;
}

int CMdapHeader::mdapVersion() const
{
    return d->mdapVersion;
}

void CMdapHeader::setMdapVersion(int version)
{
    d->mdapVersion = version;
}

// Gives a null string for a missing header; hasHeader() tells that apart from an empty value.
QString CMdapHeader::header(const QString &name) const
{
    return d->headers.value(name.toUpper());
}

bool CMdapHeader::hasHeader(const QString &name) const
{
    return d->headers.contains(name.toUpper());
}

void CMdapHeader::setHeader(const QString &name, const QString &value)
{
    d->headers.insert(name.toUpper(), value);
}

void CMdapHeader::removeHeader(const QString &name)
{
    d->headers.remove(name.toUpper());
}

QMap<QString, QString> CMdapHeader::headers() const
{
    return d->headers;
}

// Parsed from the SEQ-NR header on each call, so setHeader() takes effect at once. A missing
// header reads as 0.
int CMdapHeader::seqNr() const
{
    return mdapAtoi(header(QStringLiteral("SEQ-NR")));
}

int CMdapHeader::status() const
{
    return d->status;
}

QString CMdapHeader::content() const
{
    return d->content;
}

void CMdapHeader::setMethod(int method)
{
    d->method = method;
}

void CMdapHeader::setStatus(int status)
{
    // Kept apart from SEQ-NR: setting one does not change the other.
    d->status = status;
}

void CMdapHeader::setContentText(const QString &content)
{
    d->content = content;
}
