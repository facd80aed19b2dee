#pragma once
// Shows Qt strings as text, not as bytes, when a values test fails.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
