/*
 * Builds the closable debug dock for the window's left side around one plain-text memo, which
 * starts with a two-line heading; appendLine adds each reported line at the memo's end.
 */
#include "app/debugpanel.h"

#include <QPlainTextEdit>

namespace harvexa {

using namespace Qt::StringLiterals;

DebugPanel::DebugPanel(QWidget *parent) : QDockWidget(u"Debug"_s, parent), m_lines(new QPlainTextEdit)
{
    setObjectName(u"pnlDebug"_s);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable);
    m_lines->setObjectName(u"mmDebug"_s);
    m_lines->setAccessibleName(u"Debug lines"_s);
    // Long lines stay on one row and scroll sideways instead of wrapping.
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setPlainText(u"Debug Window\n------------------"_s);
    setWidget(m_lines);
}

void DebugPanel::appendLine(const QString &line)
{
    m_lines->appendPlainText(line);
}

} // namespace harvexa
