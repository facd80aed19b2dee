#pragma once
// ReadPageText: the page text a capture works on, read from the engine's
// current top-level document.
//
// Line 1 is "Key?"; then, in document order, one line per element of the body
// with a short visible text: tag name + id + class + ": " + inner text, and for
// a link (tag A) one line with "OH: " + its markup (at most 2048 characters)
// followed by one with "IT: " + its text (at most 254). Texts that are empty,
// one blank or two blanks give no line; every CR and LF in a value becomes
// U+00B7; every line ends with CR LF. Frames contribute nothing. Which texts
// the length limit left out, HtmlEngine::readPage tells.

#include <QString>

namespace harvexa {

class HtmlEngine;

// Throws EngineError when there is no page or it has no body.
QString ReadPageText(HtmlEngine &engine);

} // namespace harvexa
