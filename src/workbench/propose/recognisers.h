#pragma once
// The capture's recognisers of e-mail addresses, web addresses and phone
// numbers as the proposer asks them: does a value hold one, which one would
// a field of these values use, and is it the same address or number as
// another value.

#include <QString>
#include <QStringList>

namespace harvexa::propose {

enum class Recogniser { None, Emails, HTTPs, Phones };

// The phone number in a value as the recogniser would find it were the
// page's no-break spaces (&nbsp;, which the recogniser does not take) blanks,
// cut from the value itself; empty when there is none.
QString PhoneIn(const QString &value);
// A phone number (PhoneIn) with at least seven digits: the recogniser also
// takes a date or a run of figures.
bool HasPhone(const QString &value);
bool HasEmail(const QString &value);
bool HasWebAddress(const QString &value);

// Whether the recogniser finds something in at least half of values.
bool FindsInHalf(Recogniser recogniser, const QStringList &values);
// The recogniser a field whose values these are would use: the one that finds
// something in at least half of them, e-mail before web before phone (the
// capture's own order when several flags are set).
Recogniser RecogniserFor(const QStringList &values);
// What the recogniser takes from value; the value itself for None.
QString Recognised(Recogniser recogniser, const QString &value);
// What a field of the recogniser's values is called: "E-mail", "Web address", "Phone".
QString RecogniserCaption(Recogniser recogniser);
// What a text holds: "email", "web", "phone" or "text".
QString TextType(const QString &text);

// Whether two values a recogniser gave are the same address or number, as
// a link's text and its target give them ("www.x.test", "http://www.x.test/").
bool SameValue(Recogniser recogniser, QString a, QString b);

} // namespace harvexa::propose
