#pragma once
// What a capture run is told when it starts, the same for the window and for
// batch mode. A run keeps its own copy: changing a preference mid-run changes
// the next run, not this one.

#include <QString>

namespace harvexa {

struct RunOptions
{
    // A page that does not complete within this time ends the run; 0: no limit.
    int pageTimeoutMs = 60'000;
    // The most pages one run captures; 0: no limit.
    int pageLimit = 0;
    // Ends the run when a page's address and page text repeat one already
    // captured in it (a next link that leads back to an earlier page).
    bool stopOnRepeatedPage = false;
    // The pause after each page turn and each reveal click: script-driven
    // directories fill their page a moment after it reports complete.
    int pagePauseMs = 50;
    // A further pause before each page is read.
    int settleMs = 0;
    // How long a scrolling caption holds the run (the window's title effect).
    int captionMs = 0;
    // Turn pages after the first; false captures one page.
    bool autoMode = true;
    // The folder, sub-folders included, whose local files the run may load
    // (RunFileFolder in browser/address.h); every other local file it is led
    // to fails as a page that did not load. Empty: the template's folder.
    QString localFileFolder;
};

} // namespace harvexa
