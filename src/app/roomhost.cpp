/*
 * Builds the warning for an address the system could not open, and shows it through the host's
 * message box when openExternal fails.
 */
#include "app/roomhost.h"

namespace harvexa {

using namespace Qt::StringLiterals;

QString CannotOpenMessage(const QUrl &url)
{
    // A mailto address names its recipient in the path, so only that part is shown.
    if (url.scheme() == u"mailto"_s)
        return u"No mail program could be started to write to %1."_s.arg(url.path());
    return u"No program could be started to open %1."_s.arg(url.toDisplayString(QUrl::PreferLocalFile));
}

bool RoomHost::openExternalOrSay(const QUrl &url)
{
    if (openExternal(url))
        return true;
    messageBox(QMessageBox::Warning, ProductName, CannotOpenMessage(url));
    return false;
}

} // namespace harvexa
