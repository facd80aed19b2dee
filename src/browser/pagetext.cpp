#include "browser/pagetext.h"

#include "browser/htmlengine.h"

namespace harvexa {

QString ReadPageText(HtmlEngine &engine)
{
    // Built inside the page in one call: reading element by element would
    // cost a round trip per property.
    return engine.pageText();
}

} // namespace harvexa
