/*
 * Reads the engine's page in stages: the text first, then, when no capture runs, the links and
 * then the elements for the wanted tags, with updated emitted after the text and again after the
 * elements. Every callback checks a guarded pointer and the reading number it started with, so an
 * answer that comes after destruction or after a newer read() is dropped.
 */
#include "app/pagesnapshot.h"

#include "browser/htmlengine.h"

#include <QPointer>

#include <algorithm>

namespace harvexa {

PageSnapshotReader::PageSnapshotReader(HtmlEngine &engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    connect(&m_engine, &HtmlEngine::documentComplete, this, &PageSnapshotReader::read);
}

void PageSnapshotReader::setElementTags(const QStringList &tags)
{
    m_wantedTags = tags;
    m_wantedTags.removeDuplicates();
    const bool covered = std::all_of(m_wantedTags.cbegin(), m_wantedTags.cend(),
                                     [this](const QString &tag) { return m_readTags.contains(tag); });
    // Before any elements have been read, read() brings them; during a capture, the read at the
    // capture's end does.
    if (m_page.elements && !covered && !m_captureRunning)
        readElements();
}

void PageSnapshotReader::setCaptureRunning(bool running)
{
    // Only a change from running to stopped reads the page again.
    const bool ended = m_captureRunning && !running;
    m_captureRunning = running;
    if (ended)
        read();
}

void PageSnapshotReader::read()
{
    const quint64 reading = ++m_reading;
    m_page = PageSnapshot();
    m_page.url = m_engine.url();
    QPointer<PageSnapshotReader> self(this);
    m_engine.readPage([self, reading](PageRead page, const QString &error) {
        // After a failed read nothing more is asked, nor told: the failure
        // may be the browser going away with the window.
        if (!self || reading != self->m_reading || !error.isEmpty())
            return;
        self->m_page.text = page.text;
        self->m_page.leftOut = std::move(page.leftOut);
        Q_EMIT self->updated();
        // A slot of updated() may delete this reader, so self is checked again before the engine
        // is asked for more.
        if (!self || self->m_captureRunning)
            return;
        self->m_engine.readLinks([self, reading](std::vector<ElementInfo> links, const QString &error) {
            if (!self || reading != self->m_reading || !error.isEmpty())
                return;
            self->m_page.links = std::move(links);
            self->readElements();
        });
    });
}

void PageSnapshotReader::readElements()
{
    const quint64 reading = m_reading;
    const QStringList tags = m_wantedTags;
    QPointer<PageSnapshotReader> self(this);
    m_engine.readElements(tags, [self, reading, tags](std::vector<ElementInfo> elements, const QString &error) {
        if (!self || reading != self->m_reading || !error.isEmpty())
            return;
        self->m_page.elements = std::move(elements);
        // Set only when the answer arrives: a failed or dropped answer leaves the tags uncovered,
        // so the next setElementTags asks again.
        self->m_readTags = tags;
        Q_EMIT self->updated();
    });
}

} // namespace harvexa
