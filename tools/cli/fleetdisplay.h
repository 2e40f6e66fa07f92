#ifndef FLEETDISPLAY_H
#define FLEETDISPLAY_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class CCliOutput;

/// The progress of several devices at once. On a terminal one line per device (its identifier,
/// its step and the step's percent) redrawn in place below whatever was printed before; plain
/// lines otherwise, one when a device enters a step and one at every tenth of a long one; with
/// --json one "progress" object a line, each naming its device ("id").
///
/// Whatever else is printed while the rows stand goes through printAbove(), which lifts the
/// rows, prints and draws them again, so that nothing is drawn over.
class CFleetDisplay : public QObject
{
    Q_OBJECT

public:
    enum Mode { ModeTable, ModeLines, ModeJson };

    /// Redraws come at most this often; the last state is always drawn.
    static constexpr int RedrawMs = 100;
    static constexpr int StepWidth = 22;
    static constexpr int MaxIdWidth = 24;
    static constexpr int MaxResultWidth = 48;

    explicit CFleetDisplay(CCliOutput *output, QObject *parent = nullptr);
    ~CFleetDisplay() override;

    /// The mode the output calls for; tests choose one.
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    /// Row row shows the device id at step (a step name or a state), with percent of it
    /// (negative: none). A row is added below the others when first shown; id is cleaned
    /// for the terminal.
    void show(int row, const QString &id, const QString &step, int percent = -1);
    /// Runs print with the rows lifted off the terminal, then draws them again.
    template<typename Print>
    void printAbove(Print print)
    {
        lift();
        print();
        draw();
    }
    /// Draws what is pending and leaves the rows as they stand, the cursor below them.
    void end();

    /// One row: the identifier padded to idWidth, the step to StepWidth, the percent.
    static QString rowText(const QString &id, const QString &step, int percent, int idWidth);

private:
    struct Row
    {
        QString id;
        QString step;
        int percent = -1;
        // What the lines and JSON modes last told of it.
        QString toldStep;
        int toldTenth = -1;
    };

    void tell(Row &row);
    void lift();
    void draw();
    void drawLater();
    int idWidth() const;

    CCliOutput *m_output = nullptr;
    Mode m_mode = ModeLines;
    QList<Row> m_rows;
    // Rows on the terminal now.
    int m_drawn = 0;
    bool m_ended = false;
    QElapsedTimer m_lastDraw;
    QTimer m_redraw;
};

#endif // FLEETDISPLAY_H
