/*
 * Turns Chromium's net error numbers, HTTP statuses and download file names into the short reasons
 * a failed load is reported with. Net errors are found by a linear search of a fixed table, and a
 * code the table lacks gives an empty string, which loadFailureReason takes as a cue to try other
 * ways of naming the error.
 */
#include "browser/loadreasons.h"

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Chromium's net error codes (net/base/net_error_list.h) that a user meets.
struct NetError
{
    int code;
    const char *reason;
};

// Some codes share one text (-7 and -118, -105 and -137). The search returns the first match, so a
// code listed twice would only ever give its first entry.
constexpr NetError NetErrors[] = {
    {-6, "the file was not found"},
    {-7, "the connection timed out"},
    {-10, "access was denied"},
    {-20, "the request was blocked"},
    {-21, "the network changed"},
    {-27, "the site does not allow the page to be shown"},
    {-100, "the connection was closed"},
    {-101, "the connection was reset"},
    {-102, "connection refused"},
    {-104, "the connection could not be made"},
    {-105, "the host name could not be resolved"},
    {-106, "there is no network connection"},
    {-107, "the secure connection failed"},
    {-109, "the address is unreachable"},
    {-113, "the secure connection failed: no common protocol or cipher"},
    {-118, "the connection timed out"},
    {-137, "the host name could not be resolved"},
    {-300, "the address is not valid"},
    {-301, "the address's scheme is not allowed"},
    {-302, "the address's scheme is not known"},
    {-303, "the page redirected to an invalid address"},
    {-310, "too many redirects"},
    {-311, "a redirect was blocked"},
    {-312, "the port is not allowed"},
    {-320, "the server's answer was not valid"},
    {-324, "the server sent no data"},
};

} // namespace

QString NetErrorReason(int code)
{
    for (const NetError &e : NetErrors) {
        if (e.code == code)
            return QString::fromLatin1(e.reason);
    }
    return {};
}

QString HttpStatusReason(int status)
{
    // 404 gives "HTTP status 404". 399 or 200 gives an empty string, which means the load did not
    // fail.
    return status >= 400 ? u"HTTP status %1"_s.arg(status) : QString();
}

QString downloadReason(const QString &fileName)
{
    // When the server suggests no name, the parentheses are left out rather than shown empty.
    if (fileName.isEmpty())
        return u"the address gives a file to download, not a page"_s;
    return u"the address gives a file to download (%1), not a page"_s.arg(fileName);
}

} // namespace harvexa
