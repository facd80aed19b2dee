#include "app/debugpanel.h"

#include <QPlainTextEdit>

namespace harvexa {

using namespace Qt::StringLiterals;

DebugPanel::DebugPanel(QWidget *parent)
    : QDockWidget(u"Debug"_s, parent)
    , m_mmDebug(new QPlainTextEdit)
{
    setObjectName(u"pnlDebug"_s);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable);
    m_mmDebug->setObjectName(u"mmDebug"_s);
    m_mmDebug->setAccessibleName(u"Debug lines"_s);
    m_mmDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_mmDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mmDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mmDebug->setPlainText(u"Debug Window\n------------------"_s);
    setWidget(m_mmDebug);
}

void DebugPanel::appendLine(const QString &line)
{
    m_mmDebug->appendPlainText(line);
}

} // namespace harvexa
