/*
 * Adds pick entries to the browser's context menu and runs each proposal through the PickBar. A
 * chosen entry builds a label or next-page rule from the page snapshot, keeps it in m_pick and the
 * m_picked members, and proposes it in the bar. As the user edits the bar's text, countHits shows
 * what that text would find. accept writes the edited proposal into the fields model or the
 * template document, while a cancel only drops m_pick. Entry actions and accept run through the
 * host's guarded call.
 */
#include "app/pagepicker.h"

#include "app/accesskeys.h"
#include "app/browsingtab.h"
#include "app/pagesnapshot.h"
#include "app/pickbar.h"
#include "app/roomhost.h"
#include "app/templatedocument.h"
#include "app/templatefieldsmodel.h"

#include <QMenu>

#include <algorithm>
#include <utility>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

QString hitsText(const LabelHits &hits)
{
    // A label that cannot be counted shows its error in place of a count.
    if (!hits.error.isEmpty())
        return hits.error;
    return u"finds a value in %1 of %2 records"_s.arg(hits.hits).arg(hits.records);
}

} // namespace

PagePicker::PagePicker(TemplateDocument &document, TemplateFieldsModel &fields, const PageSnapshotReader &page,
                       PickBar &bar, RoomHost &host, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_fields(fields)
    , m_page(page)
    , m_bar(bar)
    , m_host(host)
{
    connect(&m_bar, &PickBar::textChanged, this, &PagePicker::countHits);
    connect(&m_bar, &PickBar::accepted, this, [this](const QString &text) { m_host.guarded([&] { accept(text); }); });
    // Cancelling leaves the document as it was.
    connect(&m_bar, &PickBar::cancelled, this, [this] { m_pick = Pick::None; });
}

void PagePicker::addPickEntries(QMenu *menu, const PageContext &context)
{
    const QString picked = context.selectedText.trimmed();
    const QString linkText = context.linkText.trimmed();
    // With neither a selection nor a link, the menu keeps only the engine's entries.
    if (picked.isEmpty() && !context.linkUrl.isValid())
        return;
    // The engine's entries are remembered so that access keys go only to the ones added here.
    const QList<QAction *> engineEntries = menu->actions();
    menu->addSeparator();
    // A selection wins over the link's text as the value. With neither, only the next-page entry
    // is added.
    const QString value = picked.isEmpty() ? linkText : picked;
    if (!value.isEmpty()) {
        const QList<FieldSpec> &fields = m_document.content().state.Fields;
        // One entry per existing field: the text says field i + 1, while the call gets index i.
        for (int i = 0; i < fields.size(); ++i) {
            // The field's label stands where a menu shows a shortcut.
            QAction *use = menu->addAction(u"Use as field %1\t%2"_s.arg(i + 1).arg(fields[i].Label));
            use->setObjectName(u"tplUseAsField%1"_s.arg(i + 1));
            connect(use, &QAction::triggered, this,
                    [this, i, value] { m_host.guarded([=, this] { useAsField(i, value); }); });
        }
        QAction *add = menu->addAction(u"New field"_s);
        add->setObjectName(u"tplNewField"_s);
        connect(add, &QAction::triggered, this,
                [this, value] { m_host.guarded([=, this] { useAsField(m_fields.rowCount(), value); }); });
        // On a record's own page: a new detail field of the template.
        QAction *detail = menu->addAction(u"Use as detail field"_s);
        detail->setObjectName(u"tplUseAsDetailField"_s);
        connect(detail, &QAction::triggered, this,
                [this, value] { m_host.guarded([=, this] { useAsDetailField(value); }); });
    }
    PickedLink link;
    // A link gives its own text; a selection without a link stands in as the link's text.
    link.text = context.linkUrl.isValid() ? linkText : picked;
    link.imageName = context.imageUrl.fileName();
    QAction *next = menu->addAction(u"Use as next page"_s);
    next->setObjectName(u"tplUseAsNextPage"_s);
    connect(next, &QAction::triggered, this, [this, link] { m_host.guarded([=, this] { useAsNextPage(link); }); });
    // The engine's own entries keep their keys; ours take the letters left.
    GiveAccessKeys(menu->actions().mid(engineEntries.size()), engineEntries);
}

void PagePicker::useAsField(int field, const QString &picked)
{
    const QString &text = m_page.page().text;
    // Without page text that has been read, nothing can be proposed.
    if (text.isEmpty()) {
        m_host.showMessage(PageNotReadMessage);
        return;
    }
    const TemplateState &state = m_document.content().state;
    const LabelProposal proposal = ProposeLabel(text, state, field, picked);
    // A failed proposal is only reported; the bar and m_pick stay as they were.
    if (!proposal.ok()) {
        m_host.showMessage(u"\"%1\" does not stand on one line of the page's text: select a shorter part of it."_s.arg(
            picked.trimmed()));
        return;
    }
    m_pick = Pick::Field;
    m_field = field;
    m_pickedField = proposal.field;
    // An index below the field count names an existing field; an index at the count means a new
    // one.
    m_bar.propose(field < state.Fields.size() ? u"Label of field %1:"_s.arg(field + 1) : u"Label of the new field:"_s,
                  proposal.field.Label);
    // Counts at once for the text the bar now holds, before any edit.
    countHits(m_bar.text());
    Q_EMIT proposed();
}

void PagePicker::useAsDetailField(const QString &picked)
{
    const QString &text = m_page.page().text;
    if (text.isEmpty()) {
        m_host.showMessage(PageNotReadMessage);
        return;
    }
    // A detail page is one record: the label is the one of the line that
    // holds the value, as for the first field of a page without fields.
    const LabelProposal proposal = ProposeLabel(text, TemplateState(), 0, picked);
    if (!proposal.ok()) {
        m_host.showMessage(u"\"%1\" does not stand on one line of the page's text: select a shorter part of it."_s.arg(
            picked.trimmed()));
        return;
    }
    m_pick = Pick::DetailField;
    m_pickedField = proposal.field;
    m_bar.propose(u"Label of the new detail field:"_s, proposal.field.Label);
    // No count is shown for a detail field, here or in countHits.
    m_bar.showHits(QString());
    Q_EMIT proposed();
}

void PagePicker::useAsNextPage(const PickedLink &link)
{
    const NextPageRule rule = NextPageRuleForLink(link, m_document.content().state.NextPage);
    // The rule is built from the link and the template's current next-page rule. An empty pattern
    // leaves nothing to propose.
    if (rule.Pattern.isEmpty()) {
        m_host.showMessage(u"This link has no text, title or picture to be found by."_s);
        return;
    }
    m_pick = Pick::NextPage;
    m_pickedRule = rule;
    m_bar.propose(u"Next page (%1):"_s.arg(rule.Type), rule.Pattern);
    countHits(m_bar.text());
    Q_EMIT proposed();
}

void PagePicker::countHits(const QString &text)
{
    const TemplateState &state = m_document.content().state;
    // Without an elements snapshot, a next-page proposal shows no finding.
    const std::optional<std::vector<ElementInfo>> &elements = m_page.page().elements;
    if (m_pick == Pick::DetailField) {
        m_bar.showHits(QString());
    } else if (m_pick == Pick::Field) {
        m_bar.showHits(hitsText(CountLabelHits(m_page.page().text, state, m_field, text)));
    } else if (m_pick == Pick::NextPage && elements) {
        // What the rule would click on this page.
        TemplateState proposed = state;
        proposed.NextPage = m_pickedRule;
        proposed.NextPage.Pattern = text;
        const ElementInfo *next = FindNextPageElement(*elements, proposed);
        m_bar.showHits(next ? u"finds the %1 element \"%2\""_s.arg(next->tagName, next->innerText.trimmed())
                            : u"finds no element on this page"_s);
    } else {
        m_bar.showHits(QString());
    }
}

void PagePicker::accept(const QString &text)
{
    // m_pick is reset first, so later text changes count nothing and a second accept does nothing.
    const Pick pick = std::exchange(m_pick, Pick::None);
    if (pick == Pick::Field) {
        FieldSpec field = m_pickedField;
        field.Label = text;
        // The index is clamped to the row count, so an index past the fields, as when fields were
        // removed after the proposal, becomes the new-field index.
        m_fields.setField(std::min(m_field, m_fields.rowCount()), field);
    } else if (pick == Pick::DetailField) {
        FieldSpec field = m_pickedField;
        field.Label = text;
        m_document.edit([&field](TemplateContent &content) { content.state.Detail.Fields.append(field); });
    } else if (pick == Pick::NextPage) {
        NextPageRule rule = m_pickedRule;
        rule.Pattern = text;
        m_document.edit([&rule](TemplateContent &content) { content.state.NextPage = rule; });
        // Only a next-page pick emits this, after the edit.
        Q_EMIT nextPageTaken();
    }
}

} // namespace harvexa
