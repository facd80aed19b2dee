#pragma once
// The few words a failed load is reported with, shared by both engines: the
// browser's network errors by Chromium's error number, an HTTP status of 400
// and above, and a file to download instead of a page.

#include <QString>

namespace harvexa {

// The reason for Chromium's net error `code` (net/base/net_error_list.h);
// empty for a code no user meets.
QString NetErrorReason(int code);

// "HTTP status 404" for a status of 400 and above; empty below.
QString HttpStatusReason(int status);

// The reason a load gave a file to download instead of a page; `fileName` is
// the name the server suggested, if any.
QString downloadReason(const QString &fileName);

// Chromium's numbers for the network errors both engines tell apart.
namespace neterror {
inline constexpr int FileNotFound = -6;
inline constexpr int TimedOut = -7;
inline constexpr int AccessDenied = -10;
inline constexpr int ConnectionClosed = -100;
inline constexpr int ConnectionReset = -101;
inline constexpr int ConnectionRefused = -102;
inline constexpr int ConnectionFailed = -104;
inline constexpr int NameNotResolved = -105;
inline constexpr int InternetDisconnected = -106;
inline constexpr int SslProtocolError = -107;
inline constexpr int AddressUnreachable = -109;
inline constexpr int InvalidUrl = -300;
inline constexpr int UnknownUrlScheme = -302;
inline constexpr int TooManyRedirects = -310;
inline constexpr int UnsafeRedirect = -311;
inline constexpr int InvalidResponse = -320;
inline constexpr int EmptyResponse = -324;
} // namespace neterror

} // namespace harvexa
