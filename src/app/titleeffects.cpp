/*
 * Runs the window title's scroll and flash effects off one repeating timer that steps every
 * StepMs, so the rest of the window keeps working meanwhile. Both scroll and flash first end any
 * effect in progress, then save the title that restoreTo gives. step advances the effect on each
 * tick, and finish stops the timer and puts the saved title back.
 */
#include "app/titleeffects.h"

#include <QWidget>

namespace harvexa {

TitleEffects::TitleEffects(QWidget &window, std::function<bool()> loading, std::function<QString()> restoreTo)
    : QObject(&window)
    , m_window(window)
    , m_loading(std::move(loading))
    , m_restoreTo(std::move(restoreTo))
{
    m_timer.setInterval(StepMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TitleEffects::step);
}

void TitleEffects::scroll(const QString &text)
{
    // Ending the old effect first puts its saved title back, so m_saved below reads the window's
    // real title and not a frame of that effect.
    finish();
    m_saved = m_restoreTo();
    // With 23 blanks in front, the text enters from the right. A 10-character text gives 33
    // characters, which are used up after 33 steps.
    m_padded = QString(23, u' ') + text;
    m_shown = m_padded;
    m_scrolling = true;
    m_step = 0;
    // Shows the first frame at once instead of after the first 50 ms tick.
    step();
    m_timer.start();
}

void TitleEffects::flash(const QString &text)
{
    finish();
    m_saved = m_restoreTo();
    m_flashText = text;
    m_scrolling = false;
    m_step = 0;
    // Each flash starts with a blank title; the first tick then decides whether the text shows.
    m_window.setWindowTitle(QString());
    m_timer.start();
}

void TitleEffects::step()
{
    if (m_scrolling) {
        if (m_step == ScrollSteps)
            return finish();
        // Once every character has gone, the scroll starts again from the padded text until
        // ScrollSteps steps have run.
        if (m_shown.isEmpty())
            m_shown = m_padded;
        m_shown.remove(0, 1);
        m_window.setWindowTitle(m_shown);
        ++m_step;
        return;
    }
    // A flash: blank, then the text for one more step while the page loads.
    if (m_step == 0 && m_loading()) {
        m_window.setWindowTitle(m_flashText + QStringLiteral(" - Harvexa working for you -- Please wait..."));
        ++m_step;
        return;
    }
    finish();
}

void TitleEffects::finish()
{
    // With no effect running there is nothing to restore, and effectEnded is not emitted.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_window.setWindowTitle(m_saved);
    Q_EMIT effectEnded();
}

} // namespace harvexa
