/*
 * Turns elapsed time into two progress phases, one after the other, on a printer it does not own.
 * start() sets a timer whose ticks pass through position() to show(), which changes the phase when
 * its time has come. finish() and stop() do nothing unless the timer runs, so callers need not ask
 * first.
 */
#include "startupprogress.h"

#include "progressprinter.h"

#include <QTimerEvent>

CStartupProgress::CStartupProgress(CProgressPrinter *printer, QObject *parent)
    : QObject(parent)
    , m_printer(printer)
{ }

CStartupProgress::~CStartupProgress()
{
    if (m_timer)
        killTimer(m_timer);
}

// With flashMs 20000 and totalMs 50000, 10000 ms is flashing at 50%, 35000 ms is starting at 50%,
// and 60000 ms stays at 99%. Dividing by flash is possible only when it is above 0, since elapsed
// is never negative.
CStartupProgress::Position CStartupProgress::position(qint64 elapsedMs, int flashMs, int totalMs)
{
    const qint64 total = qMax(totalMs, 0);
    const qint64 flash = qBound(qint64(0), qint64(flashMs), total);
    const qint64 elapsed = qMax<qint64>(elapsedMs, 0);
    Position p;
    if (elapsed < flash) {
        p.phase = PhaseFlashing;
        p.percent = int(elapsed * 100 / flash);
        return p;
    }
    // Past its share the device may still take a moment: only its answer makes it 100%.
    p.phase = PhaseStarting;
    const qint64 rest = total - flash;
    p.percent = rest > 0 ? int(qMin<qint64>(99, (elapsed - flash) * 100 / rest)) : 99;
    return p;
}

QString CStartupProgress::phaseName(Phase phase)
{
    return phase == PhaseFlashing ? QStringLiteral("flashing") : QStringLiteral("starting");
}

QString CStartupProgress::phaseLabel(Phase phase)
{
    return phase == PhaseFlashing ? tr("flashing") : tr("starting");
}

void CStartupProgress::start(int flashMs, int totalMs)
{
    stop();
    m_flashMs = flashMs;
    m_totalMs = totalMs;
    m_clock.start();
    m_timer = startTimer(TickMs);
    enter(PhaseFlashing);
    show(position(0, m_flashMs, m_totalMs));
}

void CStartupProgress::finish()
{
    if (!m_timer)
        return;
    m_printer->updatePercent(100);
    // The device answered before its flash time was over: the starting phase is still shown, so
    // both phases appear in the output.
    if (m_phase == PhaseFlashing) {
        enter(PhaseStarting);
        m_printer->updatePercent(100);
    }
    stop();
}

void CStartupProgress::stop()
{
    if (!m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    m_printer->end();
}

void CStartupProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer) {
        QObject::timerEvent(event);
        return;
    }
    show(position(m_clock.elapsed(), m_flashMs, m_totalMs));
}

void CStartupProgress::enter(Phase phase)
{
    m_phase = phase;
    m_printer->begin(phaseName(phase), phaseLabel(phase));
}

void CStartupProgress::show(const Position &position)
{
    if (position.phase != m_phase) {
        // The flash time is over: that phase is done, the start begins.
        m_printer->updatePercent(100);
        enter(position.phase);
    }
    m_printer->updatePercent(position.percent);
}
