#pragma once
// The report of `harvexa --check`: a page preview (workbench/preview.h) as
// text for people or as JSON for programs. The JSON's shape is documented by
// docs/check-schema.json and stays stable: fields may be added, none renamed
// or removed.

#include "template/templateloader.h"
#include "workbench/preview.h"

#include <QByteArray>
#include <QString>

namespace harvexa {

struct CheckSubject
{
    QString templatePath;
    QString page; // the address or the page text file
    bool live = false; // read from the engine (elements and links too), not from a file
    QList<TemplateDiagnostic> warnings; // the template's load-time warnings
};

QString CheckReportText(const CheckSubject &subject, const TemplateState &state, const PagePreview &preview);
QByteArray CheckReportJson(const CheckSubject &subject, const TemplateState &state, const PagePreview &preview);

} // namespace harvexa
