#pragma once
// The proposer's last stage, the next page: the bottom-most link or button
// whose text, title or another attribute reads like "next" (ProposeNextPage
// in workbench/proposer.h), and how the proposal names it.

#include "capture/pageelements.h"

#include <QString>

namespace harvexa::propose {

// An element's words as a user sees them: its text, else its title, else its tag.
QString ElementWords(const ElementInfo &element);

} // namespace harvexa::propose
