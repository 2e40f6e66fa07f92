/*
 * Hands reply texts to the static functions of CDeviceProtocol and compares the lists they return.
 * For configListText() it goes the other way and reads the generated XML back with QDomDocument.
 */
#include "deviceprotocol.h"

#include <QDomDocument>
#include <QTest>

// What the device's replies say, read as lists; the list texts of the actions' results.
class tst_DeviceProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configFiles_data();
    void configFiles();
    void languages();
    void listTextKeepsEveryName();
};

void tst_DeviceProtocol::configFiles_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("files and templates") << "user.ini\r\nstd.tpl\r\n"
                                         << QStringList {"user.ini", "std.tpl"};
    // The heading stops the reading, so std.tpl is dropped here although the row above accepts the
    // same name.
    QTest::newRow("the factory part ends the list")
        << "user.ini\r\nFactory templates:\r\nstd.tpl" << QStringList {"user.ini"};
    // Names are trimmed. The heading, the blank line and the .txt file are passed over without
    // ending the list.
    QTest::newRow("other lines are left out")
        << "Files:\r\n  wan.ini  \r\n\r\nnotes.txt" << QStringList {"wan.ini"};
    QTest::newRow("any character in a name")
        << QString::fromUtf8("R&D.ini\r\na<b>.ini\r\ntab\tname.ini\r\n\xc3\xa9t\xc3\xa9.ini")
        << QStringList {
               "R&D.ini", "a<b>.ini", "tab\tname.ini", QString::fromUtf8("\xc3\xa9t\xc3\xa9.ini")};
}

void tst_DeviceProtocol::configFiles()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, files);
    QCOMPARE(CDeviceProtocol::configFiles(reply), files);
}

void tst_DeviceProtocol::languages()
{
    QCOMPARE(CDeviceProtocol::languages(QStringLiteral("CODE NAME\r\n?? none\r\nen English\r\nfr")),
        QStringList({QStringLiteral("en"), QStringLiteral("fr")}));
}

// An XML reader gets back every name the device gave, whatever characters it holds.
void tst_DeviceProtocol::listTextKeepsEveryName()
{
    const QStringList names {QStringLiteral("user.ini"), QStringLiteral("R&D.ini"),
        QStringLiteral("a<b>.ini"), QStringLiteral("q\"uote'.ini"),
        QStringLiteral("tab\tname.ini")};
    const QString text = CDeviceProtocol::configListText(names);
    QDomDocument doc;
    QString error;
    QVERIFY2(doc.setContent(text, &error), qPrintable(error + QLatin1Char('\n') + text));
    const QDomNodeList files = doc.elementsByTagName(QStringLiteral("file"));
    QStringList read;
    for (int i = 0; i < files.count(); ++i)
        read.append(files.at(i).toElement().text());
    QCOMPARE(read, names);
    // The line ends are \n\r, in this order, and belong to the expected text.
    QVERIFY(text.startsWith(QLatin1String("<?xml version=\"1.0\"?>\n\r<data>\n\r<configList>")));
}

// Only text is handled, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_DeviceProtocol)
#include "tst_deviceprotocol.moc"
