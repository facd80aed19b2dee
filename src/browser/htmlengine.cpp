#include "browser/htmlengine.h"

namespace harvexa {

EngineError::EngineError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

HtmlEngine::~HtmlEngine() = default;

} // namespace harvexa
