#include "deviceprotocol.h"

#include "mdapreply.h"

namespace {

// Both lists use LF CR as line end.
const char *const ListLineEnd = "\n\r";

QStringList replyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.trimmed().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(line.trimmed());
    return lines;
}

// A name the device chose is data in the document: markup escaped, control characters as
// character references.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

QString xmlList(const char *listTag, const char *entryTag, const QStringList &entries)
{
    const QString end = QLatin1String(ListLineEnd);
    QString text = QStringLiteral("<?xml version=\"1.0\"?>") + end + QStringLiteral("<data>") + end
        + QLatin1Char('<') + QLatin1String(listTag) + QLatin1Char('>') + end;
    for (const QString &entry : entries)
        text += QLatin1Char('<') + QLatin1String(entryTag) + QLatin1Char('>') + xmlText(entry)
            + QStringLiteral("</") + QLatin1String(entryTag) + QLatin1Char('>') + end;
    text += QStringLiteral("</") + QLatin1String(listTag) + QLatin1Char('>') + end
        + QStringLiteral("</data>") + end;
    return text;
}

} // namespace

QString CDeviceProtocol::upgradeCommand()
{
    return QStringLiteral("software upgrade");
}

QString CDeviceProtocol::rebootCommand()
{
    return QStringLiteral("system reboot");
}

QString CDeviceProtocol::saveConfigCommand()
{
    return QStringLiteral("config save");
}

QString CDeviceProtocol::listConfigsCommand(bool templates)
{
    return templates ? QStringLiteral("config list templates=yes") : QStringLiteral("config list");
}

QString CDeviceProtocol::listLanguagesCommand()
{
    return QStringLiteral("language list");
}

QString CDeviceProtocol::loadConfigCommand()
{
    return QStringLiteral("config load load_ip=yes persistent=yes");
}

QString CDeviceProtocol::loadDefaultsCommand()
{
    return QStringLiteral("config load defaults=yes");
}

QStringList CDeviceProtocol::configFiles(const QString &reply)
{
    QStringList files;
    for (const QString &line : replyLines(reply)) {
        // The factory templates follow; they are no files of the user's.
        if (line.contains(QLatin1String("Factory")))
            break;
        if (line.contains(QLatin1String(".tpl")) || line.contains(QLatin1String(".ini")))
            files.append(line);
    }
    return files;
}

QStringList CDeviceProtocol::languages(const QString &reply)
{
    QStringList codes;
    for (const QString &line : replyLines(reply)) {
        if (line.startsWith(QLatin1String("??")) || line.contains(QLatin1String("CODE")))
            continue;
        codes.append(line.left(2));
    }
    return codes;
}

QString CDeviceProtocol::configListText(const QStringList &files)
{
    return xmlList("configList", "file", files);
}

QString CDeviceProtocol::languageListText(const QStringList &codes)
{
    return xmlList("languageList", "language", codes);
}

int CDeviceProtocol::replyMdapVersion(const CMdapReply &reply)
{
    const QString header = reply.header(QStringLiteral("MDAP-VERSION"));
    if (header.isEmpty())
        return reply.mdapVersion();
    return QString(header).remove(QLatin1Char('.')).toInt() & 0xFF;
}
