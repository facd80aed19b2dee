#pragma once
// The rows of the result grid: one row per captured record, each with a check
// box, its row text (the record's first field) and its sub-texts (the further
// fields), plus the column captions the grid shows. It is an item model so a
// view can sit on it, but it needs Qt Core only: capture and export use it
// without a window.
//
// The rows stay sorted by row text (locale-aware, case-sensitive collation)
// after every added record, and are saved in that order; a header sort (by
// the language's collation, letter case aside) lasts until the next record
// arrives. A record that holds the same parts in the same cells as
// a row already present is a duplicate, and addRecord refuses it. Records are
// compared cell by cell, never as their texts joined end to end: "Hauptstr. 1"
// and "12345 Berlin" are another address than "Hauptstr. 11" and "2345 Berlin".

#include "base/record.h"
#include "results/blockedsequence.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace harvexa {

class ResultRows : public QAbstractTableModel
{
    Q_OBJECT

    struct Row;

public:
    // The grid always shows at least this many columns.
    static constexpr int MinimumColumns = 8;

    // locale decides the collation of the row order.
    explicit ResultRows(const QLocale &locale = QLocale(), QObject *parent = nullptr);
    ~ResultRows() override;
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    // Item model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Header-click sort: stable, by the column's texts as a reader orders
    // them: the locale's collation (English for the C locale, which orders by
    // code point), letter case aside.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The locale whose collation a header sort follows.
    static QLocale sortLocale(const QLocale &locale);

    // Columns.
    // Every caption becomes "--"; "--" columns are appended up to fieldCount.
    // Columns are never removed.
    void resetColumns(int fieldCount);
    // Ignored when i is not an existing column.
    void setColumnCaption(int i, const QString &text);
    // The captions as set (a template's labels), which the files take; the
    // grid shows a label set by setColumnCaption as words (ReadableLabel),
    // with the label as its tip.
    QStringList columnCaptions() const { return m_captions; }

    // What the duplicate test compares: a record's cells, each with its parts.
    // Two keys are equal when every cell holds the same parts, exactly (same
    // case, no trimming); a missing cell counts as an empty one, so a row with
    // an empty last cell and one without that cell are the same record.
    class RecordKey
    {
    public:
        friend bool operator==(const RecordKey &a, const RecordKey &b);
        friend size_t qHash(const RecordKey &key, size_t seed) noexcept;

    private:
        friend class ResultRows;
        explicit RecordKey(std::shared_ptr<const Row> row);
        std::shared_ptr<const Row> m_row;
    };

    // Rows.
    // True when some row holds the values as its cells, one part each (the
    // duplicate test of recordKey).
    bool holdsValues(const QStringList &values) const;
    // Adds an unchecked row. A non-empty row text puts the row in its place
    // in row-text order (after equal ones); an empty one appends it.
    void appendRow(const QString &rowText, const QStringList &subTexts);
    // The key by which rows are told apart: two records with the same one
    // are duplicates, and the grid holds only the first.
    static RecordKey recordKey(const CapturedRecord &record);
    // True when addRecord would refuse record as a duplicate.
    bool holdsRecord(const CapturedRecord &record) const;
    // From now on the duplicate test compares a record's first `count` cells
    // only (0: all of them): cells filled after the test (a detail page's)
    // make no record new. The rows held are keyed again when it changes.
    void setKeyCells(int count);
    int keyCells() const { return m_keyCells; }
    // Adds the record as an unchecked row, in its place as appendRow does,
    // unless it is a duplicate; true when added. Its parts stay apart.
    bool addRecord(const CapturedRecord &record);
    // Row i's cells, each the list of its parts (rows added by appendRow have
    // one part per cell).
    QList<QStringList> cells(int i) const;
    // Calls visit with every row's cells, in grid order.
    void forEachRecord(const std::function<void(const QList<QStringList> &cells)> &visit) const;
    QString rowText(int i) const;
    QStringList subTexts(int i) const;
    // Calls visit with every row's texts (the row text, then the sub-texts), in
    // grid order: the way to read all rows, several times faster than by
    // position. The views are valid during the call only.
    void forEachRow(const std::function<void(std::span<const QStringView>)> &visit) const;
    // The same walk with every cell's parts: `parts` holds them cell after
    // cell, partCounts[k] says how many belong to cell k (at least one).
    void forEachRowParts(
        const std::function<void(std::span<const QStringView> parts, std::span<const int> partCounts)> &visit) const;
    bool isChecked(int i) const;
    void setChecked(int i, bool checked);

    // Selection commands.
    void selectAll();
    void deselectAll();
    void invertSelection();
    // Deletes every checked row; returns the number of rows left.
    int deleteSelection();
    // True when no row is checked, also when there are no rows.
    bool noneChecked() const;
    // The checked rows, in grid order, with the same columns: what a save of
    // the checked rows writes. The copy's rows are unchecked.
    std::unique_ptr<ResultRows> checkedRows() const;
    // True while the rows stand in row-text order: false after a header sort
    // by another column or descending, until the next record re-sorts them.
    bool sortedByRowText() const { return m_sortedByRowText; }
    // The status-bar text for a row count: " 12 entries".
    static QString entriesText(int count);
    // What the grid shows between the parts of a value a formula cut; the
    // stored text, the duplicate test and the files keep the group separator.
    static inline const QString ShownPartSeparator = QStringLiteral(" | ");

private:
    static QString cellText(const Row &row, int column);
    // The cell as the grid shows it: its parts apart.
    static QString shownText(const Row &row, int column);
    void insertRow(std::unique_ptr<Row> row);
    template <typename F>
    void walkRows(F visitRow) const;
    void setAllChecked(bool (*next)(bool));
    // Rearranges the rows so that new position i holds old row order[i],
    // keeping persistent indexes on their rows.
    void reorderRows(const std::vector<int> &order);
    void sortByRowText();
    bool inRowTextOrder() const;
    void growColumns(int count);
    bool captionShownElsewhere(int column, const QString &shown) const;
    // True when some row holds the same cells as `row` (the duplicate test).
    bool holdsCells(const Row &row) const;
    // The duplicate test's key of cells when it compares the first m_keyCells.
    RecordKey keyOf(const QList<QStringList> &cells) const;
    RecordKey keyOfRow(const Row &row) const;
    void forgetKey(const Row &row);

    // A row and its collation key. The key stands beside the pointer so that
    // the sorted insertion's search compares keys without visiting the rows.
    struct Slot
    {
        Row *row; // owning
        QCollatorSortKey key;
        Row *operator->() const { return row; }
        Row &operator*() const { return *row; }
    };
    BlockedSequence<Slot> m_rows;
    QStringList m_captions;
    QStringList m_shownCaptions; // one per caption, as the header shows it
    // Every row under its texts joined end to end: the duplicate test without
    // a scan. The joined text finds the few rows that can be the same record,
    // which are then compared cell by cell. The keys share the rows' strings.
    QMultiHash<QString, const Row *> m_rowsByText;
    // With m_keyCells, the keys of the rows' first cells and how many rows hold each.
    int m_keyCells = 0;
    QHash<RecordKey, int> m_keyCounts;
    QCollator m_collator;
    QCollator m_sortCollator; // header sorts
    // False once the order may no longer follow the row texts (header sort by
    // another column, an empty row text appended after others).
    bool m_sortedByRowText = true;
};

} // namespace harvexa
