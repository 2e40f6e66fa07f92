#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

// The German and French catalogues: complete for lrelease, and every translation keeps what
// the program relies on (placeholders, the mnemonic, line breaks, the spaces around the text).
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lreleaseFindsNothingUnfinished_data() { catalogue_data(); }
    void lreleaseFindsNothingUnfinished();
    void translationKeepsItsShape_data() { catalogue_data(); }
    void translationKeepsItsShape();

private:
    static void catalogue_data();
    struct Message
    {
        QString context;
        QString source;
        QString translation;
        QString type;
    };
    static QList<Message> read(const QString &path);
    static QString readText(QXmlStreamReader &xml);
};

void tst_Translations::catalogue_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(NEROVIA_TRANSLATIONS_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 4);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

// Message texts keep characters that XML cannot hold as <byte value="xd"/>.
QString tst_Translations::readText(QXmlStreamReader &xml)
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

QList<tst_Translations::Message> tst_Translations::read(const QString &path)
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
            message.translation = readText(xml);
            messages.append(message);
        }
    }
    return xml.hasError() ? QList<Message>() : messages;
}

void tst_Translations::lreleaseFindsNothingUnfinished()
{
    QFETCH(QString, path);
    QProcess lrelease;
    lrelease.start(QStringLiteral(NEROVIA_LRELEASE),
        {path, QStringLiteral("-qm"),
            QDir::temp().filePath(QStringLiteral("tst_translations.qm"))});
    QVERIFY(lrelease.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(lrelease.readAll());
    QCOMPARE(lrelease.exitCode(), 0);
    static const QRegularExpression generated(QStringLiteral(
        "Generated (\\d+) translation\\(s\\) \\((\\d+) finished and 0 unfinished\\)"));
    const QRegularExpressionMatch match = generated.match(report);
    QVERIFY2(match.hasMatch(), qPrintable(report));
    QVERIFY2(match.captured(1).toInt() > 0, qPrintable(report));
    QVERIFY2(!report.contains(QLatin1String("Ignored")), qPrintable(report));
}

void tst_Translations::translationKeepsItsShape()
{
    QFETCH(QString, path);
    const QList<Message> messages = read(path);
    QVERIFY2(!messages.isEmpty(), qPrintable(path));

    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    const auto placeholders = [](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found.append(it.next().captured(0));
        found.sort();
        return found;
    };
    // A mnemonic is an ampersand before a letter; "&&" is a literal ampersand.
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&(?=[^&\\s])"));
    const auto edge = [](const QString &text, bool leading) {
        QString spaces;
        if (leading) {
            for (qsizetype i = 0; i < text.size() && text.at(i).isSpace(); ++i)
                spaces += text.at(i);
        } else {
            for (qsizetype i = text.size() - 1; i >= 0 && text.at(i).isSpace(); --i)
                spaces.prepend(text.at(i));
        }
        return spaces;
    };

    QStringList faults;
    int different = 0;
    for (const Message &m : messages) {
        const QString where = m.context + QLatin1String(": \"") + m.source + QLatin1Char('"');
        if (!m.type.isEmpty() || m.translation.isEmpty()) {
            faults << where + QLatin1String(" is not translated");
            continue;
        }
        if (placeholders(m.source) != placeholders(m.translation))
            faults << where + QLatin1String(" has other placeholders");
        if (m.source.count(mnemonic) != m.translation.count(mnemonic))
            faults << where + QLatin1String(" has another mnemonic");
        if (m.source.count(QLatin1Char('\n')) != m.translation.count(QLatin1Char('\n')))
            faults << where + QLatin1String(" has other line breaks");
        if (edge(m.source, true) != edge(m.translation, true)
            || edge(m.source, false) != edge(m.translation, false))
            faults << where + QLatin1String(" has other spaces around it");
        if (m.translation != m.source)
            ++different;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Names, numbers and placeholders stay as they are; real text does not.
    QVERIFY2(different * 10 >= messages.size() * 7,
        qPrintable(QStringLiteral("only %1 of %2 messages differ from the English text")
                       .arg(different)
                       .arg(messages.size())));
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
