/*
 * Writes results to one stream and messages to another, both chosen in the constructor. Text from
 * print(), note(), warning() and error() passes through cleanPeerText(), while JSON goes through
 * jsonLine(), which escapes characters instead of replacing them. Each writer flushes at once, so
 * a reader on a pipe sees a line when it is written and the two streams keep their order.
 */
#include "clioutput.h"

#include <QJsonDocument>

#include <unistd.h>

CCliOutput::CCliOutput(std::FILE *out, std::FILE *err)
    : m_out(out)
    , m_err(err)
{ }

bool CCliOutput::isTerminal() const
{
    return ::isatty(::fileno(m_out)) == 1;
}

void CCliOutput::print(const QString &text)
{
    // Results are lines of text; no control character reaches the terminal.
    QByteArray bytes = cleanPeerText(text, true).toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

// The flush counts too: buffered bytes may fail to reach a full disk only then, after fwrite() has
// accepted them.
bool CCliOutput::writeRaw(const QByteArray &bytes)
{
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    return std::fflush(m_out) == 0 && written == size_t(bytes.size());
}

void CCliOutput::printJson(const QJsonObject &object)
{
    QByteArray bytes = jsonLine(object);
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

void CCliOutput::printPartial(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

// Dropped with --json even when --verbose is set.
void CCliOutput::note(const QString &text)
{
    if (!m_verbose || m_json)
        return;
    std::fprintf(m_err, "%s\n", qPrintable(cleanPeerText(text, false)));
    std::fflush(m_err);
}

void CCliOutput::warning(const QString &text)
{
    std::fprintf(m_err, "nerovia-cli: %s\n", qPrintable(cleanPeerText(text, false)));
    std::fflush(m_err);
}

void CCliOutput::error(const QString &text, int exitCode)
{
    // A message is one line, whatever a device put into it.
    std::fprintf(m_err, "nerovia-cli: %s\n", qPrintable(cleanPeerText(text, false)));
    std::fflush(m_err);
    // The JSON form carries the text uncleaned; jsonLine() escapes it.
    if (m_json)
        printJson({{QStringLiteral("error"), text}, {QStringLiteral("exit_code"), exitCode}});
}

QByteArray CCliOutput::jsonLine(const QJsonObject &object)
{
    // The writer escapes only what JSON demands (below U+0020); C1 controls and format
    // characters would reach a terminal as they are. Every character outside ASCII sits
    // inside a string, so escaping it there keeps the value and the document valid.
    const QString compact = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString escaped;
    escaped.reserve(compact.size());
    for (const QChar c : compact) {
        if (c.unicode() >= 0x7f
            && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped.toUtf8();
}

// CR LF is reduced first, so that a paragraph break is found in either style: "A\r\n\r\nB" becomes
// "A\n\nB" and then "A B", with one blank rather than two.
QString CCliOutput::oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1String("\n\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.trimmed();
}

QString CCliOutput::cleanPeerText(const QString &text, bool keepLines)
{
    QString in = text;
    // Done before the loop, which would otherwise turn the CR into '?'. "a\r\nb" gives "a", a line
    // break and "b" with keepLines, and "a?b" without.
    in.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString out;
    out.reserve(in.size());
    for (const QChar c : std::as_const(in)) {
        const bool kept = keepLines && (c == QLatin1Char('\n') || c == QLatin1Char('\t'));
        const bool control
            = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        out += control && !kept ? QChar(QLatin1Char('?')) : c;
    }
    return out;
}
