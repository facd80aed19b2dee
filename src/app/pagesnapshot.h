#pragma once
// The page the browser shows, read once for the Template tab: its page text
// (with the texts left out for their length) as soon as the engine reports
// the page complete, then its links and the elements the next-page rule and
// the proposer look at. The preview, the pick bar and "New template from this
// page" all work on this one reading.
//
//   PageSnapshotReader reader(engine);
//   reader.setElementTags(NextPageCandidateTags(state) + ProposalElementTags());
//   connect(&reader, &PageSnapshotReader::updated, ...);   // the text, then the elements
//   reader.page().text;
//
// While a capture runs only the text is read: a snapshot of elements would
// replace the engine's, whose element the run is about to click; the page the
// run ends on is read whole. Every answer belongs to one reading, and one that
// arrives after the next page started loading is dropped.

#include "capture/pageelements.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace harvexa {

class HtmlEngine;

// What a command that needs the page's text says before it has been read.
inline const QString PageNotReadMessage
    = QStringLiteral("The page's text has not been read yet; try again once the page has loaded.");

struct PageSnapshot
{
    QUrl url;
    QString text; // empty until read, and after a read that failed
    std::optional<std::vector<LeftOutText>> leftOut; // read with the text
    std::optional<std::vector<ElementInfo>> links;
    // The engine's last elements snapshot: a click by index clicks one of these.
    std::optional<std::vector<ElementInfo>> elements;
};

class PageSnapshotReader : public QObject
{
    Q_OBJECT

public:
    explicit PageSnapshotReader(HtmlEngine &engine, QObject *parent = nullptr);

    const PageSnapshot &page() const { return m_page; }
    // The tags whose elements the snapshot must hold besides anchors; the
    // elements are read again when the last reading left some out.
    void setElementTags(const QStringList &tags);
    void setCaptureRunning(bool running);
    // Reads the page as it is now (the engine's documentComplete does it).
    void read();

Q_SIGNALS:
    // Some of the page arrived: the text, then the elements.
    void updated();

private:
    void readElements();

    HtmlEngine &m_engine;
    PageSnapshot m_page;
    QStringList m_wantedTags;
    QStringList m_readTags; // the tags m_page.elements was read for
    bool m_captureRunning = false;
    quint64 m_reading = 0; // counts readings: a late answer of an older one is dropped
};

} // namespace harvexa
