#ifndef RICHTEXTTABLE_H
#define RICHTEXTTABLE_H

#include <QString>
#include <QStringList>

/// A two-column table of rich text as the wizard shows a summary: a bold label on the left,
/// its value on the right. What is added as text is escaped, so a device's name or any other
/// text it reports stays text; only the table's own markup and what a caller adds as markup
/// (its own words, already escaped values) shape the view.
class CRichTextTable
{
public:
    /// The widths of the two columns of the first row, in percent.
    CRichTextTable(int labelPercent, int valuePercent);

    void addRow(const QString &label, const QString &value);
    /// A row whose value is rich text already.
    void addMarkupRow(const QString &label, const QString &valueMarkup);
    /// Rich text in the value column, with no label.
    void addNote(const QString &markup);
    /// Rich text across both columns.
    void addWideRow(const QString &markup);
    QString html() const;

    /// Text made safe for rich text: markup characters escaped, control characters other
    /// than line breaks and tabs left out, line breaks kept as such.
    static QString escaped(const QString &text);
    /// Texts escaped and joined with line breaks.
    static QString escapedLines(const QStringList &lines);
    /// Rich text shown in red, as the wizard marks warnings.
    static QString inRed(const QString &markup);

private:
    QString m_rows;
    int m_labelPercent = 0;
    int m_valuePercent = 0;
    int m_count = 0;
};

#endif // RICHTEXTTABLE_H
