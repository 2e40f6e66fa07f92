/*
 * Turns the progress of a phase into a redrawn bar, plain lines or JSON objects, the mode being
 * taken from the output at construction. begin() opens a phase, update() or updatePercent() prints
 * when the percentage has moved far enough for the mode, and end() closes the bar's line. The
 * throttling rests on m_lastPercent, the last value printed, not the last one received.
 */
#include "progressprinter.h"

#include "clioutput.h"

#include <QJsonObject>

CProgressPrinter::CProgressPrinter(CCliOutput *output)
    : m_output(output)
{
    if (output->isJson())
        m_mode = ModeJson;
    else if (output->isTerminal())
        m_mode = ModeBar;
    else
        m_mode = ModeLines;
}

void CProgressPrinter::begin(const QString &phase, const QString &label)
{
    end();
    m_phase = phase;
    m_label = label.isEmpty() ? phase : label;
    // No percentage equals -1, so the first report of a phase is printed even at 0%.
    m_lastPercent = -1;
    m_clock.start();
    m_drawClock.invalidate();
}

double CProgressPrinter::rate(qint64 done) const
{
    // An average since begin(), not a momentary speed: 65536 bytes after 2000 ms give 32768 bytes
    // per second. Before the first full millisecond it is 0, which avoids a division by zero.
    const qint64 ms = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (ms <= 0)
        return 0.0;
    return double(done) * 1000.0 / double(ms);
}

void CProgressPrinter::update(qint64 done, qint64 total)
{
    const int pc = percent(done, total);
    const double bytesPerSecond = rate(done);
    switch (m_mode) {
    case ModeBar:
        // A new percentage, or a fresh rate five times a second: a terminal needs no more.
        if (pc == m_lastPercent && m_drawClock.isValid() && m_drawClock.elapsed() < 200)
            return;
        m_drawClock.start();
        m_output->printPartial(
            QLatin1Char('\r') + barLine(pc, done, total, bytesPerSecond, m_barWidth));
        m_drawn = true;
        break;
    case ModeLines:
        // One line per tenth: after 42% is printed, 47% is skipped (4 == 4) and 51% gets a line (5
        // != 4).
        if (m_lastPercent >= 0 && pc / 10 == m_lastPercent / 10 && pc != 100)
            return;
        if (pc == m_lastPercent)
            return;
        m_output->print(QStringLiteral("%1: %2% %3/%4 %5/s")
                            .arg(m_label)
                            .arg(pc)
                            .arg(formatBytes(done), formatBytes(qMax<qint64>(total, 0)),
                                formatBytes(qint64(bytesPerSecond))));
        break;
    case ModeJson:
        if (pc == m_lastPercent && done != total)
            return;
        printJson({{QStringLiteral("phase"), m_phase}, {QStringLiteral("percent"), pc},
            {QStringLiteral("done"), done}, {QStringLiteral("total"), total},
            {QStringLiteral("bytes_per_second"), qint64(bytesPerSecond)}});
        break;
    }
    // A skipped call returns before this, so small steps add up against the last printed value.
    m_lastPercent = pc;
}

void CProgressPrinter::updatePercent(int percent)
{
    const int pc = qBound(0, percent, 100);
    if (pc == m_lastPercent)
        return;
    switch (m_mode) {
    case ModeBar:
        m_output->printPartial(
            QStringLiteral("\r%1 %2%  %3").arg(bar(pc, m_barWidth)).arg(pc, 3).arg(m_label));
        m_drawn = true;
        break;
    case ModeLines:
        if (m_lastPercent >= 0 && pc / 10 == m_lastPercent / 10 && pc != 100)
            return;
        m_output->print(QStringLiteral("%1: %2%").arg(m_label).arg(pc));
        break;
    case ModeJson:
        printJson({{QStringLiteral("phase"), m_phase}, {QStringLiteral("percent"), pc}});
        break;
    }
    m_lastPercent = pc;
}

void CProgressPrinter::printJson(QJsonObject object)
{
    object.insert(QStringLiteral("event"), QStringLiteral("progress"));
    if (!m_id.isEmpty())
        object.insert(QStringLiteral("id"), m_id);
    m_output->printJson(object);
}

void CProgressPrinter::end()
{
    // Clearing m_drawn makes a second end() print nothing; begin() relies on that when it calls
    // end() first.
    if (m_mode == ModeBar && m_drawn)
        m_output->printPartial(QStringLiteral("\n"));
    m_drawn = false;
}

QString CProgressPrinter::formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char *units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    // The loop runs at least once here and moves this to 0: 1536 becomes 1.5, "1.5 KiB". It stops
    // at TiB, so larger values keep growing in that unit.
    int unit = -1;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString CProgressPrinter::bar(int percent, int width)
{
    // Rounded down: at width 30, 50% fills 15 characters and 99% fills 29.
    const int filled = qBound(0, percent, 100) * width / 100;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#'))
        + QString(width - filled, QLatin1Char('.')) + QLatin1Char(']');
}

int CProgressPrinter::percent(qint64 done, qint64 total)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Rounded down, so 999 of 1000 is 99; 100 comes only from the check above.
    return int(done * 100 / total);
}

QString CProgressPrinter::barLine(
    int percent, qint64 done, qint64 total, double bytesPerSecond, int width)
{
    return QStringLiteral("%1 %2%  %3/%4  %5/s")
        .arg(bar(percent, width))
        .arg(percent, 3)
        .arg(formatBytes(done), formatBytes(qMax<qint64>(total, 0)),
            formatBytes(qint64(bytesPerSecond)));
}
