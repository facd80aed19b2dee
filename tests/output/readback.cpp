/*
 * Reads files written by the tests back through outside programs. ProgramOutput runs a program and
 * returns its standard output, recording a test failure on a timeout or a nonzero exit.
 * ReadWorkbook runs the embedded Python script on an xlsx path; the script prints the sheets,
 * their rows, their frozen state and the core document times as JSON, which is then copied into
 * Workbook and Sheet values. Query runs the sqlite3 shell in JSON mode and returns its rows as an
 * array.
 */
#include "readback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace harvexa::test {

namespace {

// The workbook as JSON: its sheets in order, each with its rows of texts.
// A text cell's "_xHHHH_" is the character HHHH, as a spreadsheet reads it.
const char *const ReadXlsx = R"(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
m = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
r = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
ns = {'m': m}
z = zipfile.ZipFile(sys.argv[1])
def text(si):
    raw = ''.join(t.text or '' for t in si.iter('{%s}t' % m))
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda g: chr(int(g.group(1), 16)), raw)
strings = [text(si) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)] \
    if 'xl/sharedStrings.xml' in z.namelist() else []
rels = {rel.get('Id'): rel.get('Target')
        for rel in ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))}
sheets = []
for entry in ET.fromstring(z.read('xl/workbook.xml')).find('m:sheets', ns):
    sheet = ET.fromstring(z.read('xl/' + rels[entry.get('{%s}id' % r)]))
    rows = []
    for row in sheet.find('m:sheetData', ns).findall('m:row', ns):
        cells = {}
        for c in row.findall('m:c', ns):
            col = ''.join(ch for ch in c.get('r') if ch.isalpha())
            assert c.get('t') == 's', 'not a text cell: ' + c.get('r')
            cells[col] = strings[int(c.find('m:v', ns).text)]
        rows.append([cells.get(k, '') for k in sorted(cells, key=lambda k: (len(k), k))])
    pane = sheet.find('m:sheetViews/m:sheetView/m:pane', ns)
    sheets.append({'name': entry.get('name'), 'rows': rows,
                   'frozen': pane is not None and pane.get('state') == 'frozen'})
core = ET.fromstring(z.read('docProps/core.xml'))
dc = '{http://purl.org/dc/terms/}'
print(json.dumps({'sheets': sheets, 'created': core.find(dc + 'created').text,
                  'modified': core.find(dc + 'modified').text}))
)";

} // namespace

QByteArray ProgramOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 seconds. EXPECT rather than ASSERT, because gtest's ASSERT cannot return
    // from a function that returns a value, so whatever output exists is still returned.
    EXPECT_TRUE(process.waitForFinished(60000));
    // Standard error goes into the failure message, so a Python assertion about a non-text cell or
    // an sqlite3 error shows in the test log.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

Workbook ReadWorkbook(const QString &path)
{
    // The script is passed with -c and the path becomes its sys.argv[1]; output that is not JSON
    // gives an empty object, so the workbook comes back with no sheets and empty times.
    const QJsonObject read
        = QJsonDocument::fromJson(
              ProgramOutput(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(ReadXlsx), path}))
              .object();
    Workbook book;
    book.created = read.value(QStringLiteral("created")).toString();
    book.modified = read.value(QStringLiteral("modified")).toString();
    for (const QJsonValue &value : read.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject object = value.toObject();
        Sheet sheet;
        sheet.name = object.value(QStringLiteral("name")).toString();
        sheet.frozen = object.value(QStringLiteral("frozen")).toBool();
        // Each row holds only the cells the sheet stores, ordered by column letters with shorter
        // names first (Z before AA); an absent cell is skipped rather than padded.
        for (const QJsonValue &row : object.value(QStringLiteral("rows")).toArray()) {
            QStringList texts;
            for (const QJsonValue &cell : row.toArray())
                texts.append(cell.toString());
            sheet.rows.append(texts);
        }
        book.sheets.append(sheet);
    }
    return book;
}

QJsonArray Query(const QString &database, const QString &sql)
{
    const QByteArray json = ProgramOutput(QStringLiteral("sqlite3"), {QStringLiteral("-json"), database, sql});
    // Empty output is taken as no rows instead of being parsed as JSON.
    return json.trimmed().isEmpty() ? QJsonArray() : QJsonDocument::fromJson(json).array();
}

} // namespace harvexa::test
