#include "browser/htmlengine.h"

namespace harvexa {

HtmlEngine::~HtmlEngine() = default;

} // namespace harvexa
