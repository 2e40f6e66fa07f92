#ifndef STARTUPPROGRESS_H
#define STARTUPPROGRESS_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class CProgressPrinter;

/// The progress between the end of the image transfer and the device's answer: the device
/// writes the image (phase "flashing", for the flash time its size gives), then starts it
/// (phase "starting", for the rest of the wait). Nothing comes from the device meanwhile, so
/// both are measured by the clock; the percentages go to a progress printer, which shows
/// them as a bar, as lines or as JSON progress events.
///
/// start() begins with flashing at 0%; finish() (the device answered) completes whatever
/// phase runs and the ones after it; stop() (the wait ended otherwise) only ends the line.
/// The starting phase stays below 100% until finish(): only the device's answer ends it.
class CStartupProgress : public QObject
{
    Q_OBJECT

public:
    enum Phase { PhaseFlashing = 0, PhaseStarting = 1 };

    struct Position
    {
        Phase phase = PhaseFlashing;
        int percent = 0;
    };

    static constexpr int TickMs = 500;

    explicit CStartupProgress(CProgressPrinter *printer, QObject *parent = nullptr);
    ~CStartupProgress() override;

    /// flashMs of the totalMs the device gets are for writing the image.
    void start(int flashMs, int totalMs);
    void finish();
    void stop();
    bool isRunning() const { return m_timer != 0; }

    /// Where the wait stands after elapsedMs.
    static Position position(qint64 elapsedMs, int flashMs, int totalMs);
    /// The phase's name in JSON: "flashing", "starting".
    static QString phaseName(Phase phase);
    /// The phase's name on the bar and the lines, translated.
    static QString phaseLabel(Phase phase);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void show(const Position &position);
    void enter(Phase phase);

    CProgressPrinter *m_printer = nullptr;
    QElapsedTimer m_clock;
    int m_timer = 0;
    int m_flashMs = 0;
    int m_totalMs = 0;
    Phase m_phase = PhaseFlashing;
};

#endif // STARTUPPROGRESS_H
