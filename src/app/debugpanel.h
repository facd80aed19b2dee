#pragma once
// The debug panel at the main window's left: the lines the capture runs
// report as they go (what the next-page search compared, above all). The
// window shows it from start-up when the marker file lies beside the program.

#include <QDockWidget>

class QPlainTextEdit;

namespace harvexa {

class DebugPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit DebugPanel(QWidget *parent);

    void appendLine(const QString &line);

private:
    QPlainTextEdit *m_lines;
};

} // namespace harvexa
