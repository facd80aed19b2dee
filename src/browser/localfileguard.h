#pragma once
// Keeps a page loaded from a local file from reading other local files.
//
// Such a page is same-origin with every file on the disk, so without a guard
// its scripts can request any file (a sibling's data, /etc/passwd) and write
// it into the page, whose text the program then saves. Qt's own switch for
// this (QWebEngineSettings::LocalContentCanAccessFileUrls off) is too blunt:
// it also refuses the page's own stylesheets, scripts and images and every
// link to another local page. The guard refuses instead, for requests from a
// local page to a local file, every kind of load that hands the file's content
// to the page's scripts (XMLHttpRequest and fetch, frames, objects, workers,
// text tracks), and lets through what is only shown or run: pages opened by
// links, stylesheets, scripts, images, fonts and media.

#include <QWebEngineUrlRequestInterceptor>

namespace harvexa {

class LocalFileGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace harvexa
