#include "richtexttable.h"

CRichTextTable::CRichTextTable(int labelPercent, int valuePercent)
    : m_labelPercent(labelPercent)
    , m_valuePercent(valuePercent)
{ }

void CRichTextTable::addRow(const QString &label, const QString &value)
{
    addMarkupRow(label, escaped(value));
}

void CRichTextTable::addMarkupRow(const QString &label, const QString &valueMarkup)
{
    // Only the first row carries the widths; the view keeps them for the column.
    if (m_count == 0) {
        m_rows += QStringLiteral("<tr><td width=%1%><b>").arg(m_labelPercent) + escaped(label)
            + QStringLiteral("</b></td><td width=%1%>").arg(m_valuePercent) + valueMarkup
            + QStringLiteral("</td></tr>");
    } else {
        m_rows += QStringLiteral("<tr><td><b>") + escaped(label) + QStringLiteral("</b></td><td>")
            + valueMarkup + QStringLiteral("</td></tr>");
    }
    ++m_count;
}

void CRichTextTable::addNote(const QString &markup)
{
    m_rows += QStringLiteral("<tr><td></td><td>") + markup + QStringLiteral("</td></tr>");
    ++m_count;
}

void CRichTextTable::addWideRow(const QString &markup)
{
    m_rows += QStringLiteral("<tr><td colspan=2>") + markup + QStringLiteral("</td></tr>");
    ++m_count;
}

QString CRichTextTable::html() const
{
    return QStringLiteral("<table>") + m_rows + QStringLiteral("</table>");
}

QString CRichTextTable::escaped(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n')
            && c != QLatin1Char('\t'))
            continue;
        plain += c;
    }
    return plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString CRichTextTable::escapedLines(const QStringList &lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out.append(escaped(line));
    return out.join(QStringLiteral("<br>"));
}

QString CRichTextTable::inRed(const QString &markup)
{
    return QStringLiteral("<font color=red>") + markup + QStringLiteral("</font>");
}
