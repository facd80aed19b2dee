/*
 * Writes rows as JSON Lines, building each object by hand so keys follow column order, with only
 * strings escaped through QJsonDocument; the writer saves the whole content atomically.
 */
#include "output/jsonlwriter.h"

#include "base/filereplace.h"
#include "results/resultrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace harvexa {

namespace {

// QJsonObject sorts its keys; the columns' order is the point here, so
// objects are put together by hand and only strings go through QJsonDocument.
void appendString(QByteArray &out, const QString &text)
{
    // The compact form of a one-string array is ["..."]; dropping its first and last byte leaves
    // the quoted, escaped string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, array.size() - 2);
}

class JsonlWriter : public OutputWriter
{
public:
    explicit JsonlWriter(const OutputOptions &options) : m_options(options) {}
    QString name() const override { return QStringLiteral("jsonl"); }
    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        // Any reason SaveFileAtomically gives for not saving becomes the user's message.
        if (const auto why = SaveFileAtomically(fileName, jsonlContent(rows, m_options)))
            return QStringLiteral("File %1 cannot be saved: %2.").arg(fileName, *why);
        return std::nullopt;
    }

private:
    OutputOptions m_options;
};

} // namespace

QStringList JsonlKeys(const QStringList &captions)
{
    QStringList keys;
    QSet<QString> taken;
    for (const QString &caption : captions) {
        QString key = caption;
        // Example: captions A, "A 2", A give A, "A 2", "A 3", since the third A finds "A 2"
        // already taken.
        for (int n = 2; taken.contains(key); ++n)
            key = QStringLiteral("%1 %2").arg(caption).arg(n);
        taken.insert(key);
        keys.append(key);
    }
    return keys;
}

QByteArray jsonlContent(const ResultRows &rows, const OutputOptions &options)
{
    const QStringList keys = JsonlKeys(rows.columnCaptions());
    QByteArray out = options.preamble;
    rows.forEachRecord([&](const QList<QStringList> &cells) {
        out += '{';
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += ',';
            // Cells past the last caption get a key "Column N", counted from 1.
            appendString(out, i < keys.size() ? keys[i] : QStringLiteral("Column %1").arg(i + 1));
            out += ':';
            const QStringList &parts = cells[i];
            // One part is written as a plain string; any other count, zero included, as an array,
            // so a cell with no parts gives "[]".
            if (parts.size() == 1) {
                appendString(out, parts.first());
                continue;
            }
            out += '[';
            for (qsizetype p = 0; p < parts.size(); ++p) {
                if (p > 0)
                    out += ',';
                appendString(out, parts[p]);
            }
            out += ']';
        }
        out += "}\n";
    });
    return out;
}

std::unique_ptr<OutputWriter> MakeJsonlWriter(const OutputOptions &options)
{
    return std::make_unique<JsonlWriter>(options);
}

} // namespace harvexa
