#pragma once
// The tool strip on top of each tab of the main window, and the buttons it
// holds: a light gradient, a line at the bottom, and the program's mark at the
// top right, drawn only where it leaves the buttons their room.

#include <QFrame>
#include <QPixmap>

class QToolButton;

namespace harvexa {

class ToolStrip : public QFrame
{
public:
    // The height of the row of buttons; a strip that holds more above its
    // row (the URL bar) grows upwards.
    static constexpr int Height = 60;

    // `rightMargin` keeps the mark clear of what the strip's right edge holds.
    ToolStrip(const QString &name, int rightMargin, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rightMargin;
    QPixmap m_mark;
};

// A strip button of a fixed size; without a caption it shows its icon only
// (and needs an accessible name of its own).
QToolButton *StripButton(const QString &name, const QString &caption, const QString &icon, QSize size);

} // namespace harvexa
