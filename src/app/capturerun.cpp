/*
 * Runs one capture over the browser's pages: btnNewCaptureClick loops page by page, clicking phone
 * toggle links, reading the page text and handing it to AnalyzeNewData, then clicking a next-page
 * element. The loop ends when auto mode is off, a page limit or a repeated page is reached, no
 * next page matches, or an error occurs. The HtmlEngine reads and clicks the page, and CaptureUi
 * gets every visible effect; BusyScope puts the busy cursor back as it was on each way out.
 * ElementMatchesPattern decides which element counts as the next-page link.
 */
#include "app/capturerun.h"

#include "browser/waits.h"
#include "results/resultrows.h"
#include "template/alternatives.h"
#include "template/regex.h"
#include "template/templatestate.h"

#include <QCryptographicHash>
#include <QSet>

namespace harvexa {

namespace {

// Page-turn matching folds the ASCII letters only; every other character must agree.
QString asciiLower(const QString &text)
{
    // Only A to Z are shifted: "ÄBC" becomes "Äbc", so a case difference in a non-ASCII letter
    // still fails to match.
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

// Tag names are compared upper-cased, so "a" and "A" both count as anchors.
bool isAnchor(const ElementInfo &element)
{
    return asciiUpper(element.tagName) == u"A";
}

// Shows the busy cursor and restores the state it found, on every way out.
class BusyScope
{
public:
    // Keeps the state found before setting busy, so nested scopes (the run, then CheckToggleTel)
    // each restore what they found.
    explicit BusyScope(CaptureUi &ui) : m_ui(ui), m_wasBusy(ui.busy()) { m_ui.setBusy(true); }
    ~BusyScope() { m_ui.setBusy(m_wasBusy); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    CaptureUi &m_ui;
    bool m_wasBusy;
};

} // namespace

// The type, case-folded, picks what is compared: by image the alternative must occur anywhere in
// the outer HTML, by text, title, id or class the whole property must equal it, and any other type
// matches nothing. E.g. "Next" with "NextPageByText" matches innerText "next".
bool ElementMatchesPattern(const QString &alternative, const ElementInfo &element, const QString &type)
{
    const QString wanted = asciiLower(alternative);
    const QString keyword = asciiLower(type);
    if (keyword == u"nextpagebyimage") {
        // An empty alternative is never contained in markup.
        return !wanted.isEmpty() && asciiLower(element.outerHTML).contains(wanted);
    }
    const QString *property = nullptr;
    if (keyword == u"nextpagebytext")
        property = &element.innerText;
    else if (keyword == u"nextpagebytitle")
        property = &element.title;
    else if (keyword == u"nextpagebyid")
        property = &element.id;
    else if (keyword == u"nextpagebyclass")
        property = &element.className;
    return property && asciiLower(*property) == wanted;
}

CaptureRun::CaptureRun(HtmlEngine &engine, const TemplateState &state, ResultRows &rows, CaptureUi &ui)
    : m_engine(engine), m_state(state), m_rows(rows), m_ui(ui)
{
}

// Waits for the current page to load first, then runs the same loop.
RunResult CaptureRun::btncaptureClick()
{
    m_ui.WaitForPageToLoad(
        QStringLiteral("The page is loading. CAPTURE will start after the page download is complete..."));
    return btnNewCaptureClick();
}

RunResult CaptureRun::btnNewCaptureClick()
{
    RunResult result;
    BusyScope busy(m_ui);
    // Without a template file name nothing is read: the user is told, and Capture is left as it
    // was.
    if (m_state.FileName.isEmpty()) {
        m_ui.showMessage(NoTemplateMessage);
        result.end = RunEnd::NoTemplate;
        return result;
    }

    // Capture stays disabled for the whole run; each way out below enables it again.
    m_ui.setCaptureEnabled(false);
    QSet<QByteArray> seenPages;
    try {
        for (;;) {
            // Every page starts busy: the engine's events of a page turn
            // clear the cursor.
            m_ui.setBusy(true);
            if (!m_state.PhoneTogglePattern.isEmpty()) {
                m_ui.scrollcaption(QStringLiteral("Harvexa toggling phone numbers..."));
                CheckToggleTel(m_state.PhoneTogglePattern);
            }
            m_ui.beforePageRead();

            const QUrl address = m_engine.url();
            const QString pageText = m_engine.pageText();
            if (m_stopOnRepeat) {
                // A SHA-1 of the encoded address followed by the text's UTF-16 bytes: the same
                // text under another address counts as new, and a page seen before ends the run
                // uncounted.
                QCryptographicHash hash(QCryptographicHash::Sha1);
                hash.addData(address.toEncoded());
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(pageText.utf16()),
                                            pageText.size() * qsizetype(sizeof(char16_t))));
                if (seenPages.contains(hash.result())) {
                    result.end = RunEnd::RepeatedPage;
                    break;
                }
                seenPages.insert(hash.result());
            }

            const CaptureTally tally = AnalyzeNewData(pageText, m_state, m_rows, m_ui);
            ++result.pages;
            result.added += tally.added;
            m_ui.pageCaptured(result.pages, address, tally);
            m_ui.displaycount();

            if (!m_ui.autoMode()) {
                result.end = RunEnd::AutoModeOff;
                break;
            }
            // A limit of zero or less means none; with a limit of 3 the run stops after its third
            // page without looking for a next one.
            if (m_pageLimit > 0 && result.pages >= m_pageLimit) {
                result.end = RunEnd::PageLimit;
                break;
            }
            if (!TurnToNextPage(m_state.NextPage.Pattern, m_state.NextPage.Type)) {
                result.end = RunEnd::NoNextPage;
                break;
            }
            // The caption flashes until the engine reports the new page complete; the next pass
            // then reads it.
            do {
                m_ui.FlashCaption(QStringLiteral(" \u00a4\u00a4\u00a4 Next Page Found \u00a4\u00a4\u00a4"));
            } while (m_engine.readyState() != HtmlEngine::Complete);
        }
    } catch (const WaitInterrupted &) {
        // An interruption goes on to the caller without a result; the other errors end the run
        // with their message.
        m_ui.setCaptureEnabled(true);
        throw;
    } catch (const PageTimeout &e) {
        result.end = RunEnd::Timeout;
        result.error = e.message();
    } catch (const UserError &e) {
        result.end = RunEnd::Error;
        result.error = e.message();
    } catch (const std::exception &e) {
        result.end = RunEnd::Error;
        result.error = QString::fromUtf8(e.what());
    }
    // However the run ended, the window is left ready for the next one.
    m_ui.restoreTitle();
    m_ui.setCaptureEnabled(true);
    return result;
}

// After a click, the same link is compared with the remaining items by its new text, so it can be
// clicked again.
void CaptureRun::CheckToggleTel(const QString &pattern)
{
    if (pattern.isEmpty())
        return;
    BusyScope busy(m_ui);
    const QStringList items = SplitToggleList(pattern);

    // One read gives every link's text; after a click the texts may have
    // changed, so from then on each is read afresh before it is compared.
    const std::vector<ElementInfo> links = m_engine.links();
    const int count = static_cast<int>(links.size());
    bool clicked = false;
    for (int i = 0; i < count; ++i) {
        for (const QString &item : items) {
            try {
                const QString text = clicked ? m_engine.linkText(i) : links[static_cast<std::size_t>(i)].innerText;
                if (text != item)
                    continue;
                m_engine.clickLink(i);
                clicked = true;
                const QString message = QStringLiteral("Phone number found at link %1").arg(i);
                do {
                    m_ui.FlashCaption(message);
                } while (m_engine.readyState() != HtmlEngine::Complete);
            } catch (const EngineError &) {
                // A link that vanished or failed counts as not matching.
            }
        }
    }
}

bool CaptureRun::TurnToNextPage(const QString &pattern, const QString &type)
{
    if (pattern.isEmpty())
        return false;
    const QStringList alternatives = SplitNextPageAlternatives(pattern);
    const NextPageRule &rule = m_state.NextPage;

    // Only candidates are read: anchors and the rule's two further tag names.
    QStringList candidateTags{QStringLiteral("A")};
    // E.g. TagName "BUTTON" with an empty LinkType reads the A and BUTTON elements.
    for (const QString &tag : {rule.TagName, rule.LinkType}) {
        if (!tag.isEmpty())
            candidateTags.append(tag);
    }
    const std::vector<ElementInfo> elements = m_engine.elements(candidateTags);
    // Walked from last to first, so of several matches the one latest in the list is clicked.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const ElementInfo &element = *it;
        const bool candidate = isAnchor(element)
                               || (!rule.TagName.isEmpty() && element.tagName == rule.TagName)
                               || (!rule.LinkType.isEmpty() && element.tagName == rule.LinkType);
        if (!candidate)
            continue;
        for (const QString &alternative : alternatives) {
            if (!ElementMatchesPattern(alternative, element, type))
                continue;
            m_ui.debugLine(alternative + QStringLiteral(" = ") + element.title + QStringLiteral(" = ") + type);
            m_engine.clickElement(element.index);
            m_ui.WaitForPageToLoad(QStringLiteral("Next page loading. Please be patient..."));
            // Only an anchor's href is shown as the next page's address.
            if (isAnchor(element))
                m_ui.showNextPageAddress(element.href);
            return true;
        }
    }
    return false;
}

} // namespace harvexa
