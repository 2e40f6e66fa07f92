#ifndef TSCATALOGUE_H
#define TSCATALOGUE_H

// Reads the messages of a translation source (.ts) file, for the tests that check catalogues.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace TsCatalogue {

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", ... or empty
};

// Message texts keep characters that XML cannot hold as <byte value="xd"/>.
inline QString readText(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() == QLatin1String("byte")) {
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            text += QChar(value.mid(1).toUShort(nullptr, 16));
        } else if (xml.atEnd()) {
            break;
        }
    }
    return text;
}

// A translation's text; for a message with %n, each of its numerus forms.
inline QStringList readForms(QXmlStreamReader &xml)
{
    QStringList forms;
    QString text;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
            numerus = true;
            forms.append(readText(xml));
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            text += QChar(value.mid(1).toUShort(nullptr, 16));
        } else if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("translation")) {
            break;
        }
    }
    return numerus ? forms : QStringList {text};
}

/// One message for each translation text (each numerus form of a message with %n). Empty
/// when the file cannot be read or is no well-formed XML.
inline QList<Message> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message {context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            message.source = readText(xml);
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            for (const QString &form : readForms(xml)) {
                message.translation = form;
                messages.append(message);
            }
        }
    }
    return xml.hasError() ? QList<Message>() : messages;
}

} // namespace TsCatalogue

#endif // TSCATALOGUE_H
