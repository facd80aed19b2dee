#!/usr/bin/env bash
# harvexa-http loads no library of Chromium's and none of the window system:
# its dynamic section names neither Qt WebEngine nor Qt Gui, but Gumbo.
#     tests/http/program_links_no_browser.sh PATH/TO/harvexa-http
set -euo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$needed"
if grep -E '^libQt6(WebEngine|Gui|Widgets|OpenGL)' <<<"$needed"; then
    echo "harvexa-http links the libraries above, which it must not" >&2
    exit 1
fi
grep -q '^libgumbo' <<<"$needed" || { echo "harvexa-http does not link Gumbo" >&2; exit 1; }
