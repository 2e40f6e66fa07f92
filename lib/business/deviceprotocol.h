#ifndef DEVICEPROTOCOL_H
#define DEVICEPROTOCOL_H

#include <QString>
#include <QStringList>

class CMdapReply;

/// The device's side of the protocol as the actions use it: the command lines they send and
/// what they read from the replies. Lists come back as lists; the text form of a list is only
/// made for the action's result, with every entry escaped.
class CDeviceProtocol
{
public:
    /// Restart into the bootloader, which then asks for an image.
    static QString upgradeCommand();
    static QString rebootCommand();
    static QString saveConfigCommand();
    static QString listConfigsCommand(bool templates);
    static QString listLanguagesCommand();
    static QString loadConfigCommand();
    static QString loadDefaultsCommand();

    /// The configuration files in the reply to listConfigsCommand(): every line that names a
    /// ".ini" or ".tpl" file, up to the factory templates. The names are the device's, as it
    /// wrote them.
    static QStringList configFiles(const QString &reply);
    /// The language codes in the reply to listLanguagesCommand(), "en" included.
    static QStringList languages(const QString &reply);

    /// The action's text result of a configuration or language list: a small XML document,
    /// one entry a line, each line ended by LF CR.
    static QString configListText(const QStringList &files);
    static QString languageListText(const QStringList &codes);

    /// The protocol version a reply speaks: its MDAP-VERSION header ("1.2" gives 12), else its
    /// start line's.
    static int replyMdapVersion(const CMdapReply &reply);
};

#endif // DEVICEPROTOCOL_H
