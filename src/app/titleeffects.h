#pragma once
// The window title's two capture effects, run on timers so the window (and
// every capture run) goes on meanwhile: a text scrolling through the title
// (50 steps of 50 ms) and a short flash (the text shows only while the page
// loads). Each effect restores the title it found when it ends; a new effect
// ends the one in progress first.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace harvexa {

class TitleEffects : public QObject
{
    Q_OBJECT

public:
    static constexpr int ScrollSteps = 50;
    static constexpr int StepMs = 50;

    // `loading` tells whether the page is loading now; `restoreTo` gives the
    // title an effect goes back to.
    TitleEffects(QWidget &window, std::function<bool()> loading, std::function<QString()> restoreTo);

    void scroll(const QString &text);
    void flash(const QString &text);
    bool running() const { return m_timer.isActive(); }
    // Ends the effect in progress and restores the title.
    void finish();

Q_SIGNALS:
    void effectEnded();

private:
    void step();

    QWidget &m_window;
    std::function<bool()> m_loading;
    std::function<QString()> m_restoreTo;
    QTimer m_timer;
    QString m_saved;
    QString m_padded;
    QString m_shown;
    QString m_flashText;
    int m_step = 0;
    bool m_scrolling = false;
};

} // namespace harvexa
