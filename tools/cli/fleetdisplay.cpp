/*
 * Keeps one row of state per device and reports its changes in one of three forms, picked from the
 * output when the display is built. show() stores the new state; in the table mode it then has the
 * rows repainted, at once or through a single-shot timer, and in the other two it passes the row
 * to tell(). The table rests on m_drawn, the number of rows standing on the terminal: lift()
 * removes them and sets it to 0, and draw() paints only while it is 0.
 */
#include "fleetdisplay.h"

#include "clioutput.h"

#include <QJsonObject>

CFleetDisplay::CFleetDisplay(CCliOutput *output, QObject *parent)
    : QObject(parent)
    , m_output(output)
{
    if (output->isJson())
        m_mode = ModeJson;
    else if (output->isTerminal())
        m_mode = ModeTable;
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        lift();
        draw();
    });
}

CFleetDisplay::~CFleetDisplay()
{
    // A change still waiting for the redraw timer would be lost with the object; end() paints it
    // first.
    end();
}

QString CFleetDisplay::rowText(const QString &id, const QString &step, int percent, int idWidth)
{
    QString text
        = CCliOutput::cleanPeerText(id, false).leftJustified(idWidth, QLatin1Char(' '), true)
        + QStringLiteral("  ");
    // A step with its percent in a column; a result as long as it is (a row never wraps).
    if (percent < 0)
        return text + step.left(MaxResultWidth);
    // The number is right-aligned in three places, so 5, 37 and 100 end in the same column.
    return text + step.leftJustified(StepWidth, QLatin1Char(' '), true)
        + QStringLiteral(" %1%").arg(qBound(0, percent, 100), 3);
}

int CFleetDisplay::idWidth() const
{
    int width = 0;
    for (const Row &row : m_rows)
        width = qMax(width, int(row.id.size()));
    return qMin(width, int(MaxIdWidth));
}

void CFleetDisplay::show(int row, const QString &id, const QString &step, int percent)
{
    if (row < 0 || m_ended)
        return;
    // Rows may first appear out of order: showing row 2 in an empty list also makes rows 0 and 1,
    // blank until their devices are shown.
    while (m_rows.size() <= row)
        m_rows.append(Row());
    Row &r = m_rows[row];
    if (r.id == id && r.step == step && r.percent == percent)
        return;
    r.id = id;
    r.step = step;
    r.percent = percent;
    if (m_mode != ModeTable) {
        tell(r);
        return;
    }
    drawLater();
}

// Lines and JSON: a device's step when it changes, and its tenths.
void CFleetDisplay::tell(Row &row)
{
    // 37 and 39 both give tenth 3, so the second is silent, and 40 gives 4. No percent is -1,
    // which keeps it apart from 0 to 9 percent, tenth 0.
    const int tenth = row.percent < 0 ? -1 : qBound(0, row.percent, 100) / 10;
    if (row.step == row.toldStep && tenth == row.toldTenth)
        return;
    row.toldStep = row.step;
    row.toldTenth = tenth;
    if (m_mode == ModeJson) {
        QJsonObject object {{QStringLiteral("event"), QStringLiteral("progress")},
            {QStringLiteral("id"), row.id}, {QStringLiteral("phase"), row.step}};
        if (row.percent >= 0)
            object.insert(QStringLiteral("percent"), qBound(0, row.percent, 100));
        m_output->printJson(object);
        return;
    }
    m_output->print(row.percent < 0
            ? QStringLiteral("%1: %2").arg(row.id, row.step)
            : QStringLiteral("%1: %2 %3%").arg(row.id, row.step).arg(qBound(0, row.percent, 100)));
}

void CFleetDisplay::drawLater()
{
    // When 30 ms have passed since the last paint, the timer is set for the remaining 70. Changes
    // made while it runs only update the rows and are painted together.
    if (m_lastDraw.isValid() && m_lastDraw.elapsed() < RedrawMs) {
        if (!m_redraw.isActive())
            m_redraw.start(int(RedrawMs - m_lastDraw.elapsed()));
        return;
    }
    lift();
    draw();
}

// Up to the first row and clear from there down: the rows are gone, the cursor where they
// began.
void CFleetDisplay::lift()
{
    if (m_mode != ModeTable || m_drawn == 0)
        return;
    // The cursor rests on the line below the rows, so m_drawn lines up is the first of them.
    m_output->printPartial(QStringLiteral("\r\x1b[%1A\x1b[J").arg(m_drawn));
    m_drawn = 0;
}

void CFleetDisplay::draw()
{
    if (m_mode != ModeTable || m_ended || m_drawn > 0)
        return;
    m_redraw.stop();
    m_lastDraw.start();
    const int width = idWidth();
    QString text;
    for (const Row &row : std::as_const(m_rows))
        text += rowText(row.id, row.step, row.percent, width) + QLatin1Char('\n');
    m_output->printPartial(text);
    m_drawn = int(m_rows.size());
}

void CFleetDisplay::end()
{
    if (m_ended)
        return;
    if (m_mode == ModeTable && m_redraw.isActive()) {
        lift();
        draw();
    }
    m_redraw.stop();
    // Set last, because draw() does nothing once it is true.
    m_ended = true;
}
