/*
 * Wraps the capture's e-mail, web-address and phone extractors so the proposer can ask whether a
 * value holds one, pick the recogniser a field's values call for, take the recognised part, name
 * it, and compare two recognised values. Presence is read from each extractor's found flag, and
 * phone presence also needs seven digits. Comparison normalises each kind in its own way before
 * testing equality.
 */
#include "workbench/propose/recognisers.h"

#include "base/textclean.h"

#include <algorithm>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

QString PhoneIn(const QString &value)
{
    // Each no-break space becomes one blank, so the text keeps its length and the phone's position
    // in spaced lies at the same place in value, which is what the cut below relies on.
    QString spaced = value;
    spaced.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    bool found = false;
    const QString phone = ExtractPhone(spaced, &found);
    return found ? value.mid(spaced.indexOf(phone), phone.size()) : QString();
}

bool HasPhone(const QString &value)
{
    const QString phone = PhoneIn(value);
    return std::count_if(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); }) >= 7;
}

bool HasEmail(const QString &value)
{
    bool found = false;
    ExtractEmail(value, &found);
    return found;
}

bool HasWebAddress(const QString &value)
{
    bool found = false;
    ExtractWebAddress(value, &found);
    return found;
}

bool FindsInHalf(Recogniser recogniser, const QStringList &values)
{
    bool (*has)(const QString &) = recogniser == Recogniser::Emails  ? HasEmail
                                   : recogniser == Recogniser::HTTPs ? HasWebAddress
                                                                     : HasPhone;
    // An empty list never qualifies; otherwise, for example, 2 hits among 4 values gives 4 >= 4
    // and qualifies, while 1 among 3 gives 2 < 3 and does not.
    return !values.isEmpty() && std::count_if(values.begin(), values.end(), has) * 2 >= values.size();
}

Recogniser RecogniserFor(const QStringList &values)
{
    for (const Recogniser recogniser : {Recogniser::Emails, Recogniser::HTTPs, Recogniser::Phones}) {
        if (FindsInHalf(recogniser, values))
            return recogniser;
    }
    return Recogniser::None;
}

QString Recognised(Recogniser recogniser, const QString &value)
{
    switch (recogniser) {
    case Recogniser::Emails:
        return ExtractEmail(value);
    case Recogniser::HTTPs:
        return ExtractWebAddress(value);
    case Recogniser::Phones:
        return ExtractPhone(value);
    case Recogniser::None:
        break;
    }
    // With no recogniser the whole value stands as the field's value.
    return value;
}

QString RecogniserCaption(Recogniser recogniser)
{
    switch (recogniser) {
    case Recogniser::Emails:
        return QStringLiteral("E-mail");
    case Recogniser::HTTPs:
        return QStringLiteral("Web address");
    case Recogniser::Phones:
        return QStringLiteral("Phone");
    case Recogniser::None:
        break;
    }
    return QString();
}

QString TextType(const QString &text)
{
    if (HasEmail(text))
        return QStringLiteral("email");
    if (HasWebAddress(text))
        return QStringLiteral("web");
    if (HasPhone(text))
        return QStringLiteral("phone");
    return QStringLiteral("text");
}

bool SameValue(Recogniser recogniser, QString a, QString b)
{
    switch (recogniser) {
    case Recogniser::HTTPs:
        for (QString *v : {&a, &b}) {
            *v = v->toLower();
            for (const QString &scheme : {u"https://"_s, u"http://"_s}) {
                if (v->startsWith(scheme))
                    v->remove(0, scheme.size());
            }
            while (v->endsWith(u'/'))
                v->chop(1);
        }
        return a == b;
    case Recogniser::Phones:
        // Only digits are compared, so spacing and marks are ignored. A number that ends with the
        // other (one carries a prefix) counts as the same, and a first value with no digits never
        // matches.
        a.removeIf([](QChar c) { return !c.isDigit(); });
        b.removeIf([](QChar c) { return !c.isDigit(); });
        return !a.isEmpty() && (a == b || a.endsWith(b) || b.endsWith(a));
    case Recogniser::Emails:
        return a.compare(b, Qt::CaseInsensitive) == 0;
    case Recogniser::None:
        break;
    }
    return a == b;
}

} // namespace harvexa::propose
