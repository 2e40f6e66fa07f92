/*
 * Plays a gateway in memory for tests: attach() gives a CNeroviaDev its link, handle() takes the
 * requests, and the answers go back as signals emitted on the link that brought them. Fields such
 * as files, password and operational hold the device's state and are read afresh for each request,
 * so a change counts from the next one on. Uploads, config loads and upgrades change that state
 * themselves, while requests and commands record what was asked.
 */
#include "fakedevice.h"

#include "bootptestdata.h"
#include "fakedevicelink.h"
#include "mdapreply.h"
#include "mdaprequest.h"
#include "neroviadev.h"

namespace NeroviaTest {

FakeDevice::FakeDevice(const QString &antId, QObject *parent)
    : QObject(parent)
    , antId(antId)
{ }

FakeDevice::~FakeDevice() = default;

void FakeDevice::attach(CNeroviaDev *device)
{
    auto *link = new FakeDeviceLink(this);
    m_links.append(link);
    device->setLink(link);
    device->setSearchInterval(10);
    device->setTickInterval(10);
}

void FakeDevice::vanish()
{
    m_vanished = true;
}

QString FakeDevice::infoText() const
{
    const QStringList lines {
        QStringLiteral("_PROD_FRIENDLY_NAME:Nerovia Home Gateway"),
        QStringLiteral("_BUILD:") + build,
        QStringLiteral("_BUILDVARIANT:") + variant,
        QStringLiteral("_BOARD_NAME:") + board,
        QStringLiteral("_TPVERSION:") + tpVersion,
        QStringLiteral("_MACADDR:") + macAddress,
        QStringLiteral("_BOOTLOADER_VERSION:2.1.0"),
        QStringLiteral("CONF_DATE:2026-12-01"),
        QStringLiteral("CONF_SERVICE:PPPoE"),
        QStringLiteral("IP_MAIN:192.168.1.254"),
        QStringLiteral("IPMASK_MAIN:255.255.255.0"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray FakeDevice::bootLoaderRequest() const
{
    BootLoaderRequestFields fields;
    // The colons go and each pair of hex digits becomes one raw byte, so 00:1b:2c:00:00:a1 turns
    // into six bytes.
    fields.chaddr = QByteArray::fromHex(macAddress.toLatin1().replace(':', ""));
    fields.file = board.toLatin1();
    fields.deviceId = antId.toLatin1();
    fields.flagsByte = bootLoaderFlags;
    return ::bootLoaderRequest(fields);
}

void FakeDevice::startBootLoader(FakeDeviceLink *link)
{
    if (m_vanished || !link)
        return;
    link->bootLoaderAsks();
}

// One branch per request and command the device understands, side by side.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void FakeDevice::handle(FakeDeviceLink *link, const CMdapRequest &request)
{
    const int method = request.method();
    const QString argument = method == CMdapHeader::ExecCli
        ? request.argument()
        : request.header(QStringLiteral("FILE-NAME"));
    // Recorded before any check, so a request that then meets silence or a refused password is
    // still in the list. trimmed() drops the trailing space when there is no argument.
    requests.append((methodName(method) + QLatin1Char(' ') + argument).trimmed());

    if (method == CMdapHeader::AntSearch) {
        // A search needs no password, and when it goes unanswered no signal is emitted at all,
        // unlike the other requests, which fail.
        if (m_vanished || !operational)
            return;
        CMdapReply found(CMdapHeader::AntSearch, 11);
        found.setHeader(QStringLiteral("ANT-ID"), antId);
        found.setHeader(QStringLiteral("ANT-NAME"), name);
        found.setHeader(QStringLiteral("MDAP-VERSION"), QStringLiteral("1.2"));
        CIpInterface intf(1);
        Q_EMIT link->deviceFound(found, intf);
        return;
    }
    // Silence: the host's client gives up after its resends.
    const auto silent
        = [link] { Q_EMIT link->requestFailed(CMdapClient::RetriesExhausted, QString()); };
    if (m_vanished || !operational) {
        silent();
        return;
    }
    // An empty password turns off the whole check, user name included. With a password set, an
    // empty user accepts whatever USER-ID is sent.
    if (!password.isEmpty()
        && (request.header(QStringLiteral("USER-PWD")) != password
            || (!user.isEmpty() && request.header(QStringLiteral("USER-ID")) != user))) {
        Q_EMIT link->requestFailed(CMdapClient::AuthenticationFailed, QString());
        return;
    }
    const auto reply = [link, method](const QString &text, const QByteArray &bytes = {}) {
        Q_EMIT link->requestFinished(CMdapReply(method, 12), CIpInterface(1), text, bytes);
    };

    switch (method) {
    case CMdapHeader::Info:
        reply(infoText());
        return;
    case CMdapHeader::DownloadFile: {
        const auto it = files.constFind(argument);
        if (it == files.constEnd()) {
            Q_EMIT link->requestFailed(CMdapClient::FileOpenFailed, argument);
            return;
        }
        // The content goes out both as text and as raw bytes, because decoding replaces whatever
        // is not valid UTF-8.
        reply(QString::fromUtf8(*it), *it);
        return;
    }
    case CMdapHeader::UploadFile: {
        if (refuseUploads) {
            Q_EMIT link->requestFailed(CMdapClient::FileOpenFailed, argument);
            return;
        }
        // The content ends with its two-character checksum.
        QByteArray content = request.content().chopped(2).toUtf8();
        if (request.header(QStringLiteral("ENC-BASE64")) == QLatin1String("1"))
            content = QByteArray::fromBase64(content);
        uploaded.insert(argument, content);
        // Kept here too, so that a later download of the same name returns what was uploaded.
        files.insert(argument, content);
        reply(QString());
        return;
    }
    case CMdapHeader::ExecCli:
        break;
    default:
        reply(QString());
        return;
    }

    commands.append(argument);
    if (argument.startsWith(QLatin1String("config list"))) {
        QStringList lines = listed;
        lines << QStringLiteral("Factory templates:") << QStringLiteral("factory.tpl");
        reply(lines.join(QStringLiteral("\r\n")));
    } else if (argument == QLatin1String("language list")) {
        reply((QStringList {QStringLiteral("CODE LANGUAGE")} + languages)
                  .join(QStringLiteral("\r\n")));
    } else if (argument.startsWith(QLatin1String("config load"))) {
        ++configLoads;
        // Changed before the reply goes out: this load still succeeds with the old password, and
        // the next request has to carry the new one.
        if (!passwordAfterLoad.isEmpty())
            password = passwordAfterLoad;
        reply(QString());
    } else if (argument == QLatin1String("software upgrade")) {
        // It leaves its operational software without a word; its bootloader asks.
        operational = false;
        // With operational already false, searches and requests stay unanswered until it is set
        // again. A link that is not waiting for the bootloader just sees its command fail.
        if (link->isWaitingForBootLoader())
            startBootLoader(link);
        else
            silent();
    } else if (argument == QLatin1String("system reboot")) {
        // No answer comes, but operational stays true, so the next request is served as usual.
        silent();
    } else {
        reply(QString());
    }
}

} // namespace NeroviaTest
