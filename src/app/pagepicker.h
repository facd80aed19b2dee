#pragma once
// Pick from page, for the Template tab: the browser's context menu offers
// "Use as field N", "New field" and "Use as detail field" (on a record's own
// page) for a selected value and "Use as next
// page" for a link. The picker proposes the field's label
// (workbench/labelpicker.h) or the next-page rule in the PickBar, with what it
// finds on the page as the PageSnapshotReader read it, counted again as the
// user edits the proposal, and takes it into the template once accepted.
//
//   PagePicker picker(document, fields, page, bar, host);
//   connect(&browsing, &BrowsingTab::contextMenuAboutToShow, &picker, &PagePicker::addPickEntries);

#include "workbench/labelpicker.h"

#include <QObject>

class QMenu;

namespace harvexa {

class PageSnapshotReader;
class PickBar;
class RoomHost;
class TemplateDocument;
class TemplateFieldsModel;
struct PageContext;

class PagePicker : public QObject
{
    Q_OBJECT

public:
    PagePicker(TemplateDocument &document, TemplateFieldsModel &fields, const PageSnapshotReader &page, PickBar &bar,
               RoomHost &host, QObject *parent = nullptr);

    // Adds "Use as field N", "New field" and "Use as next page" to the browser's menu.
    void addPickEntries(QMenu *menu, const PageContext &context);
    // Proposes a label for field `field` (the field count for a new one) that
    // finds `picked`, in the pick bar.
    void useAsField(int field, const QString &picked);
    // Proposes a new detail field whose label finds `picked` on this page (a record's own page).
    void useAsDetailField(const QString &picked);
    // Proposes the next-page rule that finds the link, in the pick bar.
    void useAsNextPage(const PickedLink &link);

Q_SIGNALS:
    // The pick bar shows a proposal.
    void proposed();
    // An accepted proposal changed the next-page rule.
    void nextPageTaken();

private:
    void countHits(const QString &text);
    void accept(const QString &text);

    TemplateDocument &m_document;
    TemplateFieldsModel &m_fields;
    const PageSnapshotReader &m_page;
    PickBar &m_bar;
    RoomHost &m_host;

    // What the bar proposes: a field's label or the next-page rule.
    enum class Pick { None, Field, DetailField, NextPage };
    Pick m_pick = Pick::None;
    int m_field = -1;
    FieldSpec m_pickedField;
    NextPageRule m_pickedRule;
};

} // namespace harvexa
