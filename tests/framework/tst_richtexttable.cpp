/*
 * Compares the markup CRichTextTable builds with exact strings, first for single escaped texts and
 * then for a whole table mixing plain cells with ready markup. Any change to a tag, an attribute
 * or the escaping therefore shows up here.
 */
#include "richtexttable.h"

#include <QTest>

// Text that goes into the wizard's rich text views stays text.
class tst_RichTextTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaped_data();
    void escaped();
    void table();
};

void tst_RichTextTable::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("markup");
    QTest::newRow("plain") << "Nerovia 4410"
                           << "Nerovia 4410";
    QTest::newRow("markup") << "<h1>x</h1>"
                            << "&lt;h1&gt;x&lt;/h1&gt;";
    // Text that already looks like an entity has its ampersand escaped again, so the view shows it
    // as it was typed.
    QTest::newRow("entities") << "R&D &amp; \"q\""
                              << "R&amp;D &amp;amp; &quot;q&quot;";
    QTest::newRow("line break") << "a\nb"
                                << "a<br>b";
    // Escape, bell and carriage return are dropped while the tab stays; the printable rest of the
    // colour sequence remains as text.
    QTest::newRow("control characters")
        << QString::fromLatin1("a\x1b[31m\x07\rb\tc") << "a[31mb\tc";
}

void tst_RichTextTable::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, markup);
    QCOMPARE(CRichTextTable::escaped(text), markup);
}

void tst_RichTextTable::table()
{
    CRichTextTable table(30, 70);
    table.addRow(QStringLiteral("Name:"), QStringLiteral("<b>x</b>"));
    // addMarkupRow() takes its value as it is, so the lines must be escaped beforehand; addRow()
    // escapes its value itself.
    table.addMarkupRow(QStringLiteral("Lines:"),
        CRichTextTable::escapedLines({QStringLiteral("1 < 2"), QStringLiteral("3")}));
    table.addNote(CRichTextTable::inRed(QStringLiteral("note")));
    table.addWideRow(QStringLiteral("<center>all</center>"));
    // Only the first row carries the column widths 30 and 70.
    QCOMPARE(table.html(),
        QStringLiteral(
            "<table>"
            "<tr><td width=30%><b>Name:</b></td><td width=70%>&lt;b&gt;x&lt;/b&gt;</td></tr>"
            "<tr><td><b>Lines:</b></td><td>1 &lt; 2<br>3</td></tr>"
            "<tr><td></td><td><font color=red>note</font></td></tr>"
            "<tr><td colspan=2><center>all</center></td></tr>"
            "</table>"));
}

QTEST_GUILESS_MAIN(tst_RichTextTable)
#include "tst_richtexttable.moc"
