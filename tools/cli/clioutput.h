#ifndef CLIOUTPUT_H
#define CLIOUTPUT_H

#include <QJsonObject>
#include <QString>

#include <cstdio>

/// Where nerovia-cli writes: results on standard output (text, or one JSON object a line
/// with --json), errors and warnings on standard error. Quiet by default: notes only
/// with --verbose.
class CCliOutput
{
public:
    CCliOutput(std::FILE *out = stdout, std::FILE *err = stderr);

    void setJson(bool json) { m_json = json; }
    bool isJson() const { return m_json; }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    bool isVerbose() const { return m_verbose; }

    /// Whether standard output is a terminal (a progress bar may redraw its line).
    bool isTerminal() const;

    /// Lines of text; a line break is added when missing. Control characters but line
    /// breaks and tabs become '?', so that no device text moves the terminal's cursor.
    void print(const QString &text);
    /// Raw bytes on standard output (a downloaded file).
    bool writeRaw(const QByteArray &bytes);
    /// One JSON object on one line.
    void printJson(const QJsonObject &object);
    /// Text without a line break, for a terminal's progress line.
    void printPartial(const QString &text);
    /// Notes, warnings and errors are one line each: every control character in them, line
    /// breaks included, becomes '?'.
    void note(const QString &text);
    void warning(const QString &text);
    /// "nerovia-cli: text" on standard error; with --json also {"error", "exit_code"} on
    /// standard output, so that a script reading it always gets an answer.
    void error(const QString &text, int exitCode);

    /// The compact JSON text of object, with every control and format character of its
    /// strings escaped (\u001b, \u009b, \n ...): safe on a terminal, the values unchanged.
    static QByteArray jsonLine(const QJsonObject &object);
    /// A catalogue message for one line: its paragraph breaks become blanks.
    static QString oneLine(const QString &text);
    /// A device's text made safe for a terminal: control characters (escape sequences
    /// among them) become '?'; line breaks and tabs stay when keepLines. CR LF becomes LF.
    /// Not for --json, which escapes them and keeps the text as the device sent it.
    static QString cleanPeerText(const QString &text, bool keepLines);

private:
    std::FILE *m_out = stdout;
    std::FILE *m_err = stderr;
    bool m_json = false;
    bool m_verbose = false;
};

#endif // CLIOUTPUT_H
