/*
 * A table model of captured rows. Each Row keeps its texts end to end in one string, with the end
 * of every text and the place of every group separator between parts. m_rows holds a Slot per row
 * in grid order: the owned Row pointer and its case-sensitive collation key. Rows are kept in
 * row-text order; a header sort may break that order, and the next insertion of a non-empty row
 * text sorts all rows by row text again first. Duplicates are found through m_rowsByText, which
 * maps texts to rows, or, once setKeyCells is given a count, through m_keyCounts, which counts the
 * rows holding each key of their first cells. Checked rows can be deleted, copied into a new model
 * or toggled together.
 */
#include "results/resultrows.h"

#include "template/formulas.h"

#include <QCollatorSortKey>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <numeric>

namespace harvexa {

using namespace Qt::Literals::StringLiterals;

// A row keeps its texts end to end in one string, which is also its key in
// the duplicate index: one allocation for all texts instead of one
// each, shared with the index instead of copied into it. A grid of 100,000
// rows is walked (export, re-sorts) far faster when each row is two or three
// places in memory rather than ten.
struct ResultRows::Row
{
    // Each text is one part here: no breaks are noted. For "Acme" and {"Main St", "12345"}, texts
    // is "AcmeMain St12345" and ends are 4, 11, 16.
    Row(const QString &rowText, const QStringList &subTexts)
    {
        qsizetype size = rowText.size();
        for (const QString &sub : subTexts)
            size += sub.size();
        texts.reserve(size);
        texts += rowText;
        ends.append(texts.size());
        for (const QString &sub : subTexts) {
            texts += sub;
            ends.append(texts.size());
        }
    }

    // The cells' parts joined with the group separator, as the texts have
    // always been stored, with the place of every separator noted beside them.
    explicit Row(const QList<QStringList> &cells)
    {
        // One separator is counted per part, one more than a cell needs, so the reserve is an
        // upper bound. Cells {{"a","b"},{"c"}} with a separator of length s give breaks {1} and
        // ends {2 + s, 3 + s}; a cell with no parts adds no text but still an end, so the cell
        // count is kept.
        qsizetype size = 0;
        for (const QStringList &cell : cells) {
            for (const QString &part : cell)
                size += part.size() + GroupSeparator.size();
        }
        texts.reserve(size);
        for (const QStringList &cell : cells) {
            for (qsizetype p = 0; p < cell.size(); ++p) {
                if (p > 0) {
                    breaks.append(texts.size());
                    texts += GroupSeparator;
                }
                texts += cell[p];
            }
            ends.append(texts.size());
        }
    }

    // The number of texts: the row text and the sub-texts.
    qsizetype count() const { return ends.size(); }
    // Text k; text 0 is the row text.
    qsizetype start(qsizetype k) const { return k == 0 ? 0 : ends[k - 1]; }
    // A view into texts: it holds only while the row is alive and unchanged.
    QStringView text(qsizetype k) const
    {
        const qsizetype from = start(k);
        return QStringView(texts).sliced(from, ends[k] - from);
    }
    // A row of one text returns texts itself; otherwise text 0 is copied out.
    QString rowText() const { return ends.size() == 1 ? texts : text(0).toString(); }
    bool hasParts(qsizetype k) const
    {
        // breaks is ascending, so lower_bound finds the first separator at or after the text's
        // start; it belongs to text k only if it lies before the text's end.
        const auto first = std::lower_bound(breaks.cbegin(), breaks.cend(), start(k));
        return first != breaks.cend() && *first < ends[k];
    }
    // Text k cut at the separators that were placed between parts.
    QStringList parts(qsizetype k) const
    {
        QStringList out;
        qsizetype from = start(k);
        const auto first = std::lower_bound(breaks.cbegin(), breaks.cend(), from);
        // Each separator ends a part and the next part starts past the separator; the last part
        // runs to the text's end, so a text without separators, or an empty one, gives one part.
        for (auto it = first; it != breaks.cend() && *it < ends[k]; ++it) {
            out.append(texts.sliced(from, *it - from));
            from = *it + GroupSeparator.size();
        }
        out.append(texts.sliced(from, ends[k] - from));
        return out;
    }

    // The cells the duplicate test compares: trailing empty ones add nothing.
    qsizetype comparedCount() const
    {
        // With ends {4, 4, 9, 9, 9}, texts 4 and 3 are empty and text 2 is not, so three cells are
        // compared.
        qsizetype n = count();
        while (n > 0 && ends[n - 1] == start(n - 1))
            --n;
        return n;
    }
    // The same parts in the same cells. With the texts equal, equal cell ends
    // and equal separator places leave no part that can differ.
    bool sameCells(const Row &other) const
    {
        // Ends are compared only up to comparedCount, so rows that differ only by trailing empty
        // cells are the same; such cells hold no separators, so breaks can be compared whole.
        const qsizetype n = comparedCount();
        return texts == other.texts && n == other.comparedCount()
               && std::equal(ends.cbegin(), ends.cbegin() + n, other.ends.cbegin())
               && std::equal(breaks.cbegin(), breaks.cend(), other.breaks.cbegin(), other.breaks.cend());
    }

    // All texts end to end; also the key of the row in m_rowsByText.
    QString texts;
    // Where each text ends in texts.
    QVarLengthArray<qsizetype, 8> ends;
    // Where a group separator between two parts starts in texts, ascending.
    QVarLengthArray<qsizetype, 2> breaks;
    // The tick in column 0.
    bool checked = false;
};

ResultRows::ResultRows(const QLocale &locale, QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions{u"Name"_s, u"Address"_s, u"ZIP"_s, u"City"_s, u"Phone"_s, u"Fax"_s, u"HTTP"_s, u"Email"_s}
    , m_shownCaptions(m_captions)
    , m_collator(locale)
    , m_sortCollator(sortLocale(locale))
{
    // Case-sensitive keys order the rows by row text; header sorts use m_sortCollator, which
    // ignores case.
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    m_sortCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

QLocale ResultRows::sortLocale(const QLocale &locale)
{
    // The C locale collates by code point ("anna's bakery" after "Zoo"); a
    // reader of the grid expects a language's order, and English stands for
    // the common order of the Latin, Greek and Cyrillic letters.
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

ResultRows::~ResultRows()
{
    // The slots own their rows, so each row is deleted here.
    m_rows.allOf([](const Slot &slot) {
        delete slot.row;
        return true;
    });
}

int ResultRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultRows::columnCount(const QModelIndex &parent) const
{
    // At least MinimumColumns columns show, however few captions there are.
    return parent.isValid() ? 0 : std::max(int(m_captions.size()), MinimumColumns);
}

QString ResultRows::cellText(const Row &row, int column)
{
    if (column == 0)
        return row.rowText();
    // Columns past the row's texts read as empty.
    return column < row.count() ? row.text(column).toString() : QString();
}

QString ResultRows::shownText(const Row &row, int column)
{
    // Stored parts are joined with ShownPartSeparator for display instead of the stored separator.
    return row.hasParts(column) ? row.parts(column).join(ShownPartSeparator) : cellText(row, column);
}

QVariant ResultRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = *m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A column past the row's texts shows nothing at all rather than an empty string.
        if (column >= row.count())
            return {};
        return shownText(row, column);
    case Qt::CheckStateRole:
        if (column == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool ResultRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value but Qt::Checked unchecks the row.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ResultRows::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        // Sections up to columnCount are valid even where no caption exists; those show "--".
        if (section < 0 || section >= columnCount())
            return {};
        // The caption reads as words; the label it comes from is its tip.
        if (role == Qt::ToolTipRole)
            return m_captions.value(section) != m_shownCaptions.value(section) ? m_captions.value(section) : QVariant();
        return m_shownCaptions.value(section, u"--"_s);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultRows::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    // One sort key per row is built before sorting rather than one per comparison. Both orders use
    // a stable sort, and descending swaps the arguments, so rows with equal keys keep their
    // current order either way.
    const std::vector<Slot> rows = m_rows.toVector();
    const int n = int(rows.size());
    std::vector<int> indexes(size_t(n), 0);
    std::iota(indexes.begin(), indexes.end(), 0);

    // A reader's order: the language's, letter case aside.
    std::vector<QCollatorSortKey> columnKeys;
    columnKeys.reserve(size_t(n));
    for (const Slot &slot : rows)
        columnKeys.push_back(m_sortCollator.sortKey(cellText(*slot, column)));
    const auto keyOf = [&](int i) -> const QCollatorSortKey & { return columnKeys[size_t(i)]; };
    if (order == Qt::AscendingOrder)
        std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) { return keyOf(a).compare(keyOf(b)) < 0; });
    else
        std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) { return keyOf(b).compare(keyOf(a)) < 0; });
    reorderRows(indexes);
    // The header sort ignores case, so a sort by column 0 may or may not leave the rows in the
    // case-sensitive row-text order that insertRow relies on.
    m_sortedByRowText = inRowTextOrder();
}

bool ResultRows::inRowTextOrder() const
{
    bool ordered = true;
    const Slot *previous = nullptr;
    m_rows.allOf([&](const Slot &slot) {
        // ordered turns false at the first pair whose keys are out of order, and that is the
        // result.
        ordered = !previous || previous->key.compare(slot.key) <= 0;
        previous = &slot;
        return ordered;
    });
    return ordered;
}

void ResultRows::reorderRows(const std::vector<int> &order)
{
    // order[i] is the old position of the row that goes to position i. An unchanged order returns
    // before any signal, so views keep their layout.
    const int n = int(order.size());
    bool unchanged = true;
    for (int i = 0; i < n && unchanged; ++i)
        unchanged = order[size_t(i)] == i;
    if (unchanged)
        return;

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPosition(size_t(n), 0);
    const std::vector<Slot> before = m_rows.toVector();
    std::vector<Slot> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // newPosition inverts order: with order {2, 0, 1}, old row 2 goes to 0, old row 0 to 1 and
        // old row 1 to 2.
        newPosition[size_t(order[size_t(i)])] = i;
        rows.push_back(before[size_t(order[size_t(i)])]);
    }
    m_rows.assign(std::move(rows));

    // Persistent indexes, such as a view's selection, must be moved to the rows' new places
    // between the two layout signals, or they would point at other rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &idx : from)
        to.append(index(newPosition[size_t(idx.row())], idx.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultRows::sortByRowText()
{
    // The order rows are kept and saved in, which a header sort does not change.
    const std::vector<Slot> rows = m_rows.toVector();
    std::vector<int> indexes(rows.size(), 0);
    std::iota(indexes.begin(), indexes.end(), 0);
    // Orders by the case-sensitive keys stored in the slots, ties kept in grid order.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [&rows](int a, int b) { return rows[size_t(a)].key.compare(rows[size_t(b)].key) < 0; });
    reorderRows(indexes);
    m_sortedByRowText = true;
}

void ResultRows::growColumns(int count)
{
    const int first = int(m_captions.size());
    if (count <= first)
        return;
    // Only columns past the eighth are new to a view; the first eight always exist.
    const int shownBefore = columnCount();
    // With eight columns shown and count 10, columns 8 and 9 are announced as inserted.
    if (count > shownBefore)
        beginInsertColumns({}, shownBefore, count - 1);
    while (m_captions.size() < count)
        m_captions.append(u"--"_s);
    // Shown captions already set are kept; new columns show their "--".
    m_shownCaptions = m_shownCaptions.mid(0, first) + m_captions.mid(first);
    if (count > shownBefore)
        endInsertColumns();
}

void ResultRows::resetColumns(int fieldCount)
{
    // Columns are not removed, only relabelled "--", and then grown to fieldCount if needed.
    for (QString &caption : m_captions)
        caption = u"--"_s;
    m_shownCaptions = m_captions;
    if (!m_captions.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_captions.size()) - 1);
    growColumns(fieldCount);
}

bool ResultRows::captionShownElsewhere(int column, const QString &shown) const
{
    for (int i = 0; i < m_shownCaptions.size(); ++i) {
        if (i != column && m_shownCaptions[i] == shown)
            return true;
    }
    return false;
}

void ResultRows::setColumnCaption(int i, const QString &text)
{
    if (i < 0 || i >= m_captions.size())
        return;
    m_captions[i] = text;
    // A template's label reads as words; two columns that read alike are told apart by number.
    const QString readable = ReadableLabel(text);
    QString shown = readable;
    // When "Phone" already shows elsewhere, "Phone 2", "Phone 3" and so on are tried until one is
    // free; "--" is never numbered, so unlabelled columns all show "--".
    for (int n = 2; shown != u"--"_s && captionShownElsewhere(i, shown); ++n)
        shown = readable + u' ' + QString::number(n);
    m_shownCaptions[i] = shown;
    Q_EMIT headerDataChanged(Qt::Horizontal, i, i);
}

ResultRows::RecordKey::RecordKey(std::shared_ptr<const Row> row) : m_row(std::move(row)) {}

bool operator==(const ResultRows::RecordKey &a, const ResultRows::RecordKey &b)
{
    // Equal cells imply equal texts, so hashing texts alone in qHash agrees with this equality.
    return a.m_row->sameCells(*b.m_row);
}

size_t qHash(const ResultRows::RecordKey &key, size_t seed) noexcept
{
    return qHash(key.m_row->texts, seed);
}

bool ResultRows::holdsCells(const Row &row) const
{
    // Several rows may share texts yet differ in where their cells and parts end, so each row of
    // the same texts is tested with sameCells.
    const auto [first, last] = m_rowsByText.equal_range(row.texts);
    return std::any_of(first, last, [&row](const Row *held) { return held->sameCells(row); });
}

bool ResultRows::holdsValues(const QStringList &values) const
{
    // Built as appendRow builds its rows, with no separators noted.
    return holdsCells(Row(values.value(0), values.mid(1)));
}

void ResultRows::appendRow(const QString &rowText, const QStringList &subTexts)
{
    insertRow(std::make_unique<Row>(rowText, subTexts));
}

ResultRows::RecordKey ResultRows::recordKey(const CapturedRecord &record)
{
    // A key of all cells, whatever setKeyCells holds.
    return RecordKey(std::make_shared<const Row>(record.cells));
}

ResultRows::RecordKey ResultRows::keyOf(const QList<QStringList> &cells) const
{
    // mid keeps the first m_keyCells cells, or all of them when there are fewer.
    return RecordKey(std::make_shared<const Row>(cells.mid(0, m_keyCells)));
}

ResultRows::RecordKey ResultRows::keyOfRow(const Row &row) const
{
    QList<QStringList> cells;
    // The stored parts are cut back out of the first texts, so a key built from a stored row
    // matches one built from the record's cells.
    for (qsizetype k = 0; k < row.count() && k < m_keyCells; ++k)
        cells.append(row.parts(k));
    return keyOf(cells);
}

void ResultRows::setKeyCells(int count)
{
    // A negative count is taken as zero, which turns the key test off; a new count rebuilds every
    // row's key count.
    count = std::max(0, count);
    if (count == m_keyCells)
        return;
    m_keyCells = count;
    m_keyCounts.clear();
    if (m_keyCells == 0)
        return;
    m_rows.allOf([this](const Slot &slot) {
        ++m_keyCounts[keyOfRow(*slot)];
        return true;
    });
}

void ResultRows::forgetKey(const Row &row)
{
    if (m_keyCells == 0)
        return;
    const auto it = m_keyCounts.find(keyOfRow(row));
    // The entry goes once no row holds the key, so contains tells whether any row still does.
    if (it != m_keyCounts.end() && --it.value() <= 0)
        m_keyCounts.erase(it);
}

bool ResultRows::holdsRecord(const CapturedRecord &record) const
{
    // With key cells set, a record counts as held when its first cells match; otherwise all its
    // cells must.
    if (m_keyCells > 0)
        return m_keyCounts.contains(keyOf(record.cells));
    return holdsCells(Row(record.cells));
}

bool ResultRows::addRecord(const CapturedRecord &record)
{
    if (m_keyCells > 0) {
        RecordKey key = keyOf(record.cells);
        if (m_keyCounts.contains(key))
            return false;
        // The key is counted before the row is inserted, so a repeat of this record is refused.
        m_keyCounts.insert(std::move(key), 1);
        insertRow(std::make_unique<Row>(record.cells));
        return true;
    }
    auto row = std::make_unique<Row>(record.cells);
    if (holdsCells(*row))
        return false;
    insertRow(std::move(row));
    return true;
}

void ResultRows::insertRow(std::unique_ptr<Row> row)
{
    // A row never hides a text: a record longer than the columns gets "--" columns.
    growColumns(int(row->count()));

    const QString rowText = row->rowText();
    const QCollatorSortKey key = m_collator.sortKey(rowText);
    m_rowsByText.insert(row->texts, row.get());

    int position = int(m_rows.size());
    // A row with an empty row text goes to the end; when it collates before the last row the grid
    // is no longer in row-text order.
    if (rowText.isEmpty()) {
        // An empty row text leaves the order alone; the row stays at the end.
        if (m_sortedByRowText && !m_rows.empty() && m_rows.back().key.compare(key) > 0)
            m_sortedByRowText = false;
    } else {
        // Restoring row-text order first makes the upper bound below valid.
        if (!m_sortedByRowText)
            sortByRowText();
        // After equal row texts, as a stable sort of all rows would place it.
        position = int(m_rows.upperBound(
            key, [](const QCollatorSortKey &k, const Slot &slot) { return k.compare(slot.key) < 0; }));
    }
    beginInsertRows({}, position, position);
    m_rows.insert(size_t(position), Slot{row.get(), key});
    // The slot owns the row from here on.
    row.release();
    endInsertRows();
}

QList<QStringList> ResultRows::cells(int i) const
{
    const Row &row = *m_rows.at(size_t(i));
    QList<QStringList> out;
    out.reserve(row.count());
    for (qsizetype k = 0; k < row.count(); ++k)
        out.append(row.parts(k));
    return out;
}

void ResultRows::forEachRecord(const std::function<void(const QList<QStringList> &cells)> &visit) const
{
    // One list is reused for every row; visit must not keep it past the call.
    QList<QStringList> cells;
    m_rows.allOf([&](const Slot &slot) {
        cells.clear();
        for (qsizetype k = 0; k < slot->count(); ++k)
            cells.append(slot->parts(k));
        visit(cells);
        return true;
    });
}

QString ResultRows::rowText(int i) const
{
    return m_rows.at(size_t(i))->rowText();
}

QStringList ResultRows::subTexts(int i) const
{
    const Row &row = *m_rows.at(size_t(i));
    QStringList subs;
    subs.reserve(row.count() - 1);
    // Whole texts, separators included.
    for (qsizetype k = 1; k < row.count(); ++k)
        subs.append(row.text(k).toString());
    return subs;
}

template <typename F>
void ResultRows::walkRows(F visitRow) const
{
    // The rows lie scattered over the heap, so a walk in grid order would wait
    // for memory at every one. The walk asks for each row, and then for its
    // texts, some rows ahead of their turn.
    constexpr std::size_t RowAhead = 32;
    // Each row's struct is fetched 32 rows ahead, and its texts 16 ahead, once the struct has had
    // 16 rows' time to arrive; __builtin_prefetch is only a hint and changes no result.
    constexpr std::size_t TextsAhead = 16;
    const std::size_t count = m_rows.size();
    std::vector<const Row *> order;
    order.reserve(count);
    m_rows.allOf([&order](const Slot &slot) {
        order.push_back(slot.row);
        return true;
    });
    for (std::size_t i = 0; i < count; ++i) {
        if (i + RowAhead < count)
            __builtin_prefetch(order[i + RowAhead]);
        if (i + TextsAhead < count)
            __builtin_prefetch(order[i + TextsAhead]->texts.constData());
        visitRow(*order[i]);
    }
}

void ResultRows::forEachRow(const std::function<void(std::span<const QStringView>)> &visit) const
{
    // The views point into the rows' texts and hold only during visit.
    QVarLengthArray<QStringView, 16> texts;
    walkRows([&](const Row &row) {
        texts.clear();
        for (qsizetype k = 0; k < row.count(); ++k)
            texts.append(row.text(k));
        visit(std::span<const QStringView>(texts.constData(), std::size_t(texts.size())));
    });
}

void ResultRows::forEachRowParts(
    const std::function<void(std::span<const QStringView> parts, std::span<const int> partCounts)> &visit) const
{
    QVarLengthArray<QStringView, 16> parts;
    QVarLengthArray<int, 16> counts;
    walkRows([&](const Row &row) {
        parts.clear();
        counts.clear();
        const QStringView all(row.texts);
        // breaks ascends through the whole row, so one pointer walks all texts without a search
        // per text; a text with two separators gives three parts and a count of 3.
        const qsizetype *brk = row.breaks.cbegin();
        const qsizetype *const breaksEnd = row.breaks.cend();
        for (qsizetype k = 0; k < row.count(); ++k) {
            qsizetype from = row.start(k);
            const qsizetype end = row.ends[k];
            int n = 1;
            for (; brk != breaksEnd && *brk < end; ++brk, ++n) {
                parts.append(all.sliced(from, *brk - from));
                from = *brk + GroupSeparator.size();
            }
            parts.append(all.sliced(from, end - from));
            counts.append(n);
        }
        visit(std::span<const QStringView>(parts.constData(), std::size_t(parts.size())),
              std::span<const int>(counts.constData(), std::size_t(counts.size())));
    });
}

bool ResultRows::isChecked(int i) const
{
    return m_rows.at(size_t(i))->checked;
}

void ResultRows::setChecked(int i, bool checked)
{
    Row &row = *m_rows.at(size_t(i));
    // No signal when nothing changes.
    if (row.checked == checked)
        return;
    row.checked = checked;
    const QModelIndex cell = index(i, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ResultRows::setAllChecked(bool (*next)(bool))
{
    // An empty grid has no index range to announce.
    if (m_rows.empty())
        return;
    m_rows.allOf([next](const Slot &slot) {
        slot->checked = next(slot->checked);
        return true;
    });
    // One signal covers column 0 of every row.
    Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {Qt::CheckStateRole});
}

void ResultRows::selectAll()
{
    setAllChecked([](bool) { return true; });
}

void ResultRows::deselectAll()
{
    setAllChecked([](bool) { return false; });
}

void ResultRows::invertSelection()
{
    setAllChecked([](bool checked) { return !checked; });
}

int ResultRows::deleteSelection()
{
    // From the last row to the first, one removal per run of checked rows.
    int end = int(m_rows.size());
    // Working from the end keeps the positions of earlier rows valid; with rows 1, 2 and 5
    // checked, row 5 goes first, then rows 1 and 2 in one removal.
    while (end > 0) {
        if (!m_rows[size_t(end - 1)]->checked) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && m_rows[size_t(first - 1)]->checked)
            --first;
        beginRemoveRows({}, first, end - 1);
        for (int i = first; i < end; ++i) {
            // The row leaves the index and its key count while it still exists: forgetKey reads
            // its parts.
            m_rowsByText.remove(m_rows[size_t(i)]->texts, m_rows[size_t(i)].row);
            forgetKey(*m_rows[size_t(i)].row);
        }
        for (int i = first; i < end; ++i)
            delete m_rows[size_t(i)].row;
        m_rows.erase(size_t(first), size_t(end));
        endRemoveRows();
        end = first;
    }
    return int(m_rows.size());
}

bool ResultRows::noneChecked() const
{
    // True on an empty grid.
    return m_rows.allOf([](const Slot &slot) { return !slot->checked; });
}

std::unique_ptr<ResultRows> ResultRows::checkedRows() const
{
    // The copy has no views yet, so it is filled without signals; rows are copied whole and
    // unchecked, and their collation keys reused since their texts are the same.
    auto copy = std::make_unique<ResultRows>(m_collator.locale());
    copy->m_captions = m_captions;
    copy->m_shownCaptions = m_shownCaptions;
    copy->m_sortedByRowText = m_sortedByRowText;
    copy->m_keyCells = m_keyCells;
    m_rows.allOf([&copy, this](const Slot &slot) {
        if (slot->checked) {
            auto row = std::make_unique<Row>(*slot.row);
            row->checked = false;
            if (m_keyCells > 0)
                ++copy->m_keyCounts[keyOfRow(*row)];
            copy->m_rowsByText.insert(row->texts, row.get());
            copy->m_rows.insert(copy->m_rows.size(), Slot{row.release(), slot.key});
        }
        return true;
    });
    return copy;
}

QString ResultRows::entriesText(int count)
{
    // The count after a leading space, as in " 12 entries".
    return QStringLiteral(" %1 entries").arg(count);
}

} // namespace harvexa
