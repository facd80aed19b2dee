#include "app/windowsession.h"

#include "app/templatedocument.h"
#include "session/sessionjournal.h"
#include "session/sessionlock.h"

#include <QFile>
#include <QFileInfo>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// "a", "a and b", "a, b and c"
QString listed(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(u", "_s) + u" and "_s + items.last();
}

} // namespace

QString RestoreQuestion(const SessionContents &contents, bool templateOpens)
{
    const qsizetype rows = contents.rows.size();
    QString question
        = rows == 1 ? u"Harvexa did not close properly last time. Restore the row it had captured"_s
                    : u"Harvexa did not close properly last time. Restore the %1 rows it had captured"_s.arg(rows);
    const QStringList templates = contents.templates();
    if (!templates.isEmpty())
        question += u" with "_s + listed(templates);
    if (const int ticked = contents.tickedCount(); ticked > 0)
        question += rows == 1 ? u" (ticked)"_s : u" (%1 of them ticked)"_s.arg(ticked);
    if (templateOpens)
        question += u", and open "_s + contents.openTemplate + u" again"_s;
    return question + u'?';
}

WindowSession::WindowSession(ResultRows &rows, const TemplateDocument &document, const QString &path, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_lock(SessionLock::claim(path))
    , m_path(m_lock ? m_lock->journalPath() : path)
    , m_journal(new SessionJournal(rows, m_path, this))
{
    connect(m_journal, &SessionJournal::failed, this, &WindowSession::failed);
    connect(&m_document, &TemplateDocument::changed, this, &WindowSession::followTemplate);
    followTemplate();
}

// The journal goes before its lock: a window that holds none writes no journal.
WindowSession::~WindowSession()
{
    delete m_journal;
}

void WindowSession::restore(const Ask &ask, const OpenTemplate &openTemplate)
{
    // A journal this window does not hold may be a running window's.
    if (!m_lock || !QFile::exists(m_path))
        return;
    const std::optional<SessionContents> left = SessionJournal::read(m_path);
    const bool templateOpens = left && !left->openTemplate.isEmpty() && QFileInfo::exists(left->openTemplate);
    if (!left || left->rows.isEmpty() || !ask(int(left->rows.size()), RestoreQuestion(*left, templateOpens))) {
        m_journal->remove();
        return;
    }
    // The template open last comes back with the rows, for the columns and
    // for the next capture.
    if (templateOpens)
        openTemplate(left->openTemplate);
    m_journal->restore(*left);
}

void WindowSession::remove()
{
    m_journal->remove();
}

void WindowSession::followTemplate()
{
    // A template that has no file yet is none the journal could open again.
    m_journal->setTemplate(m_document.isOpen() ? m_document.path() : QString());
}

} // namespace harvexa
