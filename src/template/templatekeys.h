#pragma once
// Where a QXT template keeps each value: the section and key names that the
// loader reads and the writer writes, in the order both go through them.

#include "template/templatestate.h"

#include <QString>

namespace harvexa::TemplateKeys {

inline const QString Fields = QStringLiteral("Fields");
inline const QString FieldCount = QStringLiteral("FieldCount");
inline const QString Formulas = QStringLiteral("Formulas");
inline const QString WebSource = QStringLiteral("WebSource");
inline const QString Url = QStringLiteral("URL");
inline const QString Author = QStringLiteral("Author");
inline const QString Name = QStringLiteral("Name");
inline const QString NextPage = QStringLiteral("NextPage");
inline const QString Pattern = QStringLiteral("Pattern");
inline const QString Type = QStringLiteral("Type");
inline const QString Delay = QStringLiteral("Delay");
inline const QString LinkType = QStringLiteral("LinkType");
inline const QString TagName = QStringLiteral("TagName");
inline const QString PhoneToggles = QStringLiteral("PhoneToggles");
inline const QString DetailPage = QStringLiteral("DetailPage");
inline const QString LinkField = QStringLiteral("LinkField");
inline const QString Link = QStringLiteral("Link");
inline const QString LinkFormula = QStringLiteral("LinkFormula");
// What a missing TagName gives.
inline const QString DefaultTagName = QStringLiteral("A");

// The per-field sections: key "i" of each holds field i's value.
struct FieldText
{
    QString section;
    QString FieldSpec::*member;
};
inline const FieldText FieldTexts[] = {
    {Fields, &FieldSpec::Label},
    {Formulas, &FieldSpec::Formula},
};

struct FieldFlag
{
    QString section;
    bool FieldSpec::*member;
};
inline const FieldFlag FieldFlags[] = {
    {QStringLiteral("Multiple"), &FieldSpec::Multiple},
    {QStringLiteral("Emails"), &FieldSpec::Emails},
    {QStringLiteral("HTTPs"), &FieldSpec::HTTPs},
    {QStringLiteral("Phones"), &FieldSpec::Phones},
    {QStringLiteral("Capitalized"), &FieldSpec::Capitalized},
};

// A detail field's key "i" lives in the section of the list field's key of
// the same kind, prefixed: [DetailFields], [DetailFormulas], [DetailEmails]...
inline QString DetailSection(const QString &listSection)
{
    return QStringLiteral("Detail") + listSection;
}

} // namespace harvexa::TemplateKeys
