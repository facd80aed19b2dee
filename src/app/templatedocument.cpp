/*
 * Keeps the one open template with its file and modified flag, and republishes an immutable
 * snapshot after every change. Files go through read() then open(), new templates through
 * openNew(), edits through edit(), writes through saveAs(). Each path ends by taking a fresh
 * snapshot and emitting changed, with opened first whenever another template takes the current
 * one's place.
 */
#include "app/templatedocument.h"

#include "template/templateloader.h"

#include <QFileInfo>

namespace harvexa {

using namespace Qt::StringLiterals;

TemplateDocument::TemplateDocument(QObject *parent) : QObject(parent) {}

TemplateDocument::~TemplateDocument() = default;

TemplateDocument::Reading TemplateDocument::read(const QString &path)
{
    const LoadedTemplate loaded = LoadTemplate(path);
    Reading reading;
    reading.path = path;
    QStringList refusals;
    for (const TemplateDiagnostic &d : loaded.diagnostics) {
        // Only errors other than pattern-error refuse the file. A pattern that fails to compile,
        // and every lesser diagnostic, becomes a warning: a pattern-error plus one warning opens
        // with two warnings.
        const bool refuses = d.severity == TemplateDiagnostic::Severity::Error && d.code != u"pattern-error"_s;
        (refuses ? refusals : reading.warnings).append(d.message);
    }
    if (!refusals.isEmpty()) {
        reading.refusal = u"Invalid QXT file: "_s + refusals.join(u'\n');
        // A refused reading carries no warnings and default content, and open() ignores it.
        reading.warnings.clear();
        return reading;
    }
    reading.content = ContentOf(loaded);
    return reading;
}

void TemplateDocument::open(const Reading &reading)
{
    if (reading.ok())
        replace(reading.content, reading.path, false);
}

void TemplateDocument::failedToOpen(const QString &path)
{
    m_content = TemplateContent();
    m_path = path;
    m_open = false;
    m_modified = false;
    m_snapshot.reset();
    Q_EMIT opened();
    Q_EMIT changed();
}

void TemplateDocument::openNew(const TemplateContent &content, bool modified)
{
    replace(content, QString(), modified);
}

void TemplateDocument::edit(const std::function<void(TemplateContent &)> &change)
{
    // An edit with nothing open makes an untitled template, and the path failedToOpen named is
    // dropped.
    if (!m_open) {
        m_path.clear();
        m_open = true;
    }
    change(m_content);
    // FieldCount is set to match the fields list, whatever the callback did to either.
    m_content.state.FieldCount = int(m_content.state.Fields.size());
    m_modified = true;
    takeSnapshot();
    Q_EMIT changed();
}

std::optional<QString> TemplateDocument::saveAs(const QString &path)
{
    // Saved as another file, the template keeps its own file's comments and encoding.
    if (std::optional<QString> failure = SaveTemplate(path, m_content, m_path))
        return failure;
    m_path = path;
    m_open = true;
    m_modified = false;
    takeSnapshot();
    Q_EMIT changed();
    return std::nullopt;
}

QString TemplateDocument::displayName() const
{
    return m_path.isEmpty() ? UntitledName : QFileInfo(m_path).fileName();
}

void TemplateDocument::replace(const TemplateContent &content, const QString &path, bool modified)
{
    m_content = content;
    // The content's FileName is cleared, because the file lives in m_path and only the snapshot
    // carries it.
    m_content.state.FileName.clear();
    m_path = path;
    m_open = true;
    m_modified = modified;
    takeSnapshot();
    Q_EMIT opened();
    Q_EMIT changed();
}

void TemplateDocument::takeSnapshot()
{
    // A new object each time, so runs holding the previous snapshot keep it unchanged.
    auto snapshot = std::make_shared<TemplateState>(m_content.state);
    snapshot->FileName = m_path.isEmpty() ? UntitledName : m_path;
    m_snapshot = std::move(snapshot);
}

} // namespace harvexa
