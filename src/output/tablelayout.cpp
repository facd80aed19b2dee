#include "output/tablelayout.h"

#include "results/resultrows.h"

#include <QSet>

#include <algorithm>

namespace harvexa {

namespace {

void widen(TableLayout &layout, const QList<QStringList> &cells)
{
    while (layout.partsPerField.size() < cells.size())
        layout.partsPerField.append(1);
    for (qsizetype i = 0; i < cells.size(); ++i)
        layout.partsPerField[i] = std::max(layout.partsPerField[i], int(cells[i].size()));
}

// `base`, or with " 2", " 3", ... the first that is not taken.
QString untaken(const QString &base, const QSet<QString> &taken, const ColumnNaming &naming)
{
    QString name = base;
    for (int n = 2; taken.contains(ComparableColumnName(name, naming)); ++n)
        name = base + u' ' + QString::number(n);
    return name;
}

} // namespace

QString ComparableColumnName(const QString &name, const ColumnNaming &naming)
{
    if (!naming.asciiCaseBlind)
        return name;
    QString folded = name;
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

QStringList ColumnCaptions(const QStringList &gridCaptions, const QList<int> &partsPerField, const ColumnNaming &naming)
{
    // The first parts' names are settled before any further part's, from the
    // grid's captions alone. A further part's name ends in " (P)" or
    // " (P) N", its field's distinct name before that, so no two further
    // parts' names can meet: each needs to avoid only the first parts' names.
    QSet<QString> taken;
    for (const QString &name : naming.reserved)
        taken.insert(ComparableColumnName(name, naming));
    QStringList first;
    for (qsizetype i = 0; i < partsPerField.size(); ++i) {
        const QString caption = gridCaptions.value(i, QStringLiteral("--"));
        first.append(untaken(caption.isEmpty() ? QStringLiteral("Column") : caption, taken, naming));
        taken.insert(ComparableColumnName(first.back(), naming));
    }
    QStringList captions;
    for (qsizetype i = 0; i < partsPerField.size(); ++i) {
        captions.append(first[i]);
        for (int p = 2; p <= partsPerField[i]; ++p)
            captions.append(untaken(first[i] + QStringLiteral(" (%1)").arg(p), taken, naming));
    }
    return captions;
}

TableLayout TableLayout::of(const ResultRows &rows, const ColumnNaming &naming)
{
    TableLayout layout;
    rows.forEachRecord([&layout](const QList<QStringList> &cells) { widen(layout, cells); });
    layout.captions = ColumnCaptions(rows.columnCaptions(), layout.partsPerField, naming);
    return layout;
}

TableLayout TableLayout::of(const QStringList &gridCaptions, const QList<QList<QStringList>> &records,
                            const ColumnNaming &naming)
{
    TableLayout layout;
    for (const QList<QStringList> &cells : records)
        widen(layout, cells);
    layout.captions = ColumnCaptions(gridCaptions, layout.partsPerField, naming);
    return layout;
}

QStringList TableLayout::columns(const QList<QStringList> &cells) const
{
    QStringList out;
    for (qsizetype i = 0; i < partsPerField.size(); ++i) {
        const QStringList parts = cells.value(i);
        for (int p = 0; p < partsPerField[i]; ++p)
            out.append(parts.value(p));
    }
    return out;
}

} // namespace harvexa
