#pragma once
// The fast path: one start address read by the browser engine and the HTTP
// engine side by side, the HTTP engine taking over where it reads the same.
//
// Page 1 loads in both. The HTTP engine serves the later pages only when the
// two page texts of page 1 are equal to the byte, the HTTP engine finds page 1
// eligible, the run turns the page with a plain link (an anchor with an
// address and no handler) and clicks no reveal links. Then every
// recheckEvery-th page (11, 21, ... by default) loads in both again; any
// difference there, a page the HTTP engine finds ineligible, a reveal link
// to click or a next-page element that is no plain link sends the rest of
// the address to the browser, and that page is read from the browser's text.
// Each decision is told through notice(), and servedBy() sums them up.
//
// A capture run drives it as any engine: the decisions sit inside the
// document calls (the page text is compared when it is read, the link
// checked when it is clicked).

#include "browser/htmlengine.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace harvexa {

class HttpHtmlEngine;

class AutoHtmlEngine : public HtmlEngine
{
    Q_OBJECT

public:
    // `revealItems`: the template's phone reveal texts; a page with a link
    // whose text is one of them is read in the browser.
    AutoHtmlEngine(std::unique_ptr<HtmlEngine> browser, std::unique_ptr<HttpHtmlEngine> http, int recheckEvery,
                   QStringList revealItems, QObject *parent = nullptr);
    ~AutoHtmlEngine() override;

    void navigate(const QUrl &url) override;
    void goBack() override;
    void goForward() override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    void stop() override;
    void setNavigationGate(NavigationGate gate) override;
    void setAnswerTimeout(int ms) override;
    bool runsScripts() const override { return m_mode != Mode::Http; }

    int readyState() const override;
    bool busy() const override;
    QUrl url() const override;
    QString loadError() const override;
    QUrl lastLoadUrl() const override;
    QString servedBy() const override;

    void readPageText(Reply<QString> done) override;
    void readPage(Reply<PageRead> done) override;
    void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) override;
    void readLinks(Reply<std::vector<ElementInfo>> done) override;
    void readLinkText(int index, Reply<QString> done) override;
    void startClickElement(int index, Done done) override;
    void startClickLink(int index, Done done) override;

private:
    enum class Mode {
        Both, // this page loads in both engines and is compared when read
        Http, // the HTTP engine serves the address
        Browser, // the browser serves the rest of the address
    };

    HtmlEngine &active() const;
    // Sends the rest of the address to the browser for `reason`; `then` runs
    // once the browser shows the page the HTTP engine showed.
    void fallBack(const QString &reason, const std::function<void()> &then);
    // Reads the page in both engines and decides; `done` gets the browser's read.
    void compare(bool report, Reply<PageRead> done);
    void watch(HtmlEngine &engine);
    template <typename... Args>
    void forward(HtmlEngine &source, void (HtmlEngine::*signal)(Args...));
    void updateState();

    std::unique_ptr<HtmlEngine> m_browser;
    std::unique_ptr<HttpHtmlEngine> m_http;
    int m_recheckEvery;
    QStringList m_revealItems;
    Mode m_mode = Mode::Both;
    int m_pageNumber = 1;
    // Page 1 read alike in both: the HTTP engine may take over at the page turn.
    bool m_textsAgree = false;
    bool m_everHttp = false;
    QString m_fallbackReason;
    int m_fallbackPage = 0;
    std::vector<ElementInfo> m_snapshot; // the elements last read, as read
    int m_state = Complete;
};

} // namespace harvexa
