#ifndef PROGRESSPRINTER_H
#define PROGRESSPRINTER_H

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

class CCliOutput;

/// Shows the progress of a transfer: a bar redrawn on its line on a terminal
/// ("[#####.....]  50%  32.0 KiB/64.0 KiB  12.3 KiB/s"), a plain line at every tenth
/// when the output is not a terminal, and one JSON object a line with --json.
class CProgressPrinter
{
public:
    enum Mode { ModeBar = 0, ModeLines = 1, ModeJson = 2 };

    explicit CProgressPrinter(CCliOutput *output);
    /// The mode the output calls for; tests choose one.
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    /// Width of the bar in characters.
    void setBarWidth(int width) { m_barWidth = width; }
    /// The device whose progress is shown: its identifier goes into every JSON event.
    void setId(const QString &id) { m_id = id; }

    /// A new phase ("transfer", "flashing", ...); restarts the rate. JSON names the phase,
    /// the bar and the lines show label (the phase when empty), which may be translated.
    void begin(const QString &phase, const QString &label = QString());
    /// Bytes done of total (total <= 0: unknown).
    void update(qint64 done, qint64 total);
    /// A phase measured in time, not bytes: percentage only.
    void updatePercent(int percent);
    /// Ends the bar's line; does nothing when nothing was drawn.
    void end();

    /// "512 B", "1.5 KiB", "2.0 MiB".
    static QString formatBytes(qint64 bytes);
    /// "[####......]" with width characters between the brackets.
    static QString bar(int percent, int width);
    /// 0..100; 0 when total is unknown.
    static int percent(qint64 done, qint64 total);
    /// The bar's line without the carriage return.
    static QString barLine(
        int percent, qint64 done, qint64 total, double bytesPerSecond, int width);

private:
    double rate(qint64 done) const;
    void printJson(QJsonObject object);

    CCliOutput *m_output = nullptr;
    Mode m_mode = ModeLines;
    int m_barWidth = 30;
    QString m_id;
    QString m_phase;
    QString m_label;
    QElapsedTimer m_clock;
    QElapsedTimer m_drawClock;
    int m_lastPercent = -1;
    bool m_drawn = false;
};

#endif // PROGRESSPRINTER_H
