#include "output/tablelayout.h"

#include "results/resultrows.h"

#include <QSet>

#include <algorithm>

namespace harvexa {

QStringList UniqueCaptions(const QStringList &captions)
{
    QSet<QString> taken;
    QStringList out;
    for (const QString &caption : captions) {
        QString name = caption.isEmpty() ? QStringLiteral("Column") : caption;
        for (int n = 2; taken.contains(name); ++n)
            name = caption + u' ' + QString::number(n);
        taken.insert(name);
        out.append(name);
    }
    return out;
}

namespace {

void widen(TableLayout &layout, const QList<QStringList> &cells)
{
    while (layout.partsPerField.size() < cells.size())
        layout.partsPerField.append(1);
    for (qsizetype i = 0; i < cells.size(); ++i)
        layout.partsPerField[i] = std::max(layout.partsPerField[i], int(cells[i].size()));
}

void nameColumns(TableLayout &layout, const QStringList &grid)
{
    QStringList captions;
    for (qsizetype i = 0; i < layout.partsPerField.size(); ++i) {
        const QString caption = grid.value(i, QStringLiteral("--"));
        captions.append(caption);
        for (int p = 2; p <= layout.partsPerField[i]; ++p)
            captions.append(caption + QStringLiteral(" (") + QString::number(p) + u')');
    }
    layout.captions = UniqueCaptions(captions);
}

} // namespace

TableLayout TableLayout::of(const ResultRows &rows)
{
    TableLayout layout;
    rows.forEachRecord([&layout](const QList<QStringList> &cells) { widen(layout, cells); });
    nameColumns(layout, rows.columnCaptions());
    return layout;
}

TableLayout TableLayout::of(const QStringList &gridCaptions, const QList<QList<QStringList>> &records)
{
    TableLayout layout;
    for (const QList<QStringList> &cells : records)
        widen(layout, cells);
    nameColumns(layout, gridCaptions);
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
