#pragma once
// The addresses a template or a user may send the engine to. A template comes
// from anywhere: its start address must not run script (javascript:) or stand
// in for a page (data:), so only web and local-file addresses are opened.

#include <QString>
#include <QUrl>

namespace harvexa {

// An address as typed: a full address, a host name (http is assumed), or a
// path to an existing local file (absolute, or relative to the current folder).
QUrl AddressFromUserText(const QString &text);

// True when text a user typed names a page rather than words to search for:
// an address with its scheme ("http://...", "file:///..."), a host with a
// dot, localhost or an IP address (with a port and a path if any:
// "example.com", "localhost:8080/x"), or an existing local file. Words such
// as "springfield dentist" or "springfield" are not.
bool IsAddressText(const QString &text);
// "\"...\" is not an address."
QString NotAnAddressMessage(const QString &text);

// True for http, https and file addresses.
bool IsAllowedStartAddress(const QUrl &url);

// "Refusing to open ...: only http, https and file addresses are allowed."
QString RefusedAddressMessage(const QString &text);

// A template that someone sent may name a local file as its start address;
// it may open one only inside the template's own folder (the user's own
// address box or --url may open any). True for every web address.
bool IsAllowedTemplateStart(const QUrl &url, const QString &templatePath);
// "Refusing to open ...: a template may only open local files in its own folder."
QString RefusedTemplateFileMessage(const QString &text);

// True when `url` is a local file inside `folder` or one of its sub-folders,
// its real path taken (a link or ".." does not lead out). False for every
// other address, and for every file when `folder` is empty.
bool IsFileInFolder(const QUrl &url, const QString &folder);

// The folder whose local files a capture run may open, sub-folders included:
// the template's own folder, or, when the run starts on a local file outside
// it (a page the user chose: --url, a list of addresses, the address box),
// that file's folder. Every load of the run is held to it: the next pages,
// what the pages' scripts open, the reveal clicks, redirects.
QString RunFileFolder(const QUrl &start, const QString &templatePath);
// Why a run's load of a local file outside `folder` was refused.
QString RefusedRunFileReason(const QString &folder);

} // namespace harvexa
