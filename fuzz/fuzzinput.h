#pragma once
// Turns the bytes a fuzz target is given into the texts and small numbers it
// needs, and stops the run when a target finds a broken promise.
//
//   FuzzInput in(data, size);
//   const int n = in.nextByte() % 8 + 1;
//   const QString pattern = in.nextText();   // up to the next NUL byte
//   const QString page = in.restText();      // everything left, NULs included
//
// Texts are UTF-8, except that a part opening with the UTF-16LE byte-order mark
// (FF FE) is taken as raw UTF-16 code units, so that lone surrogates and other
// text UTF-8 cannot carry reach the code under test as well.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace harvexa::fuzz {

class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, std::size_t size);

    // One byte from the front of what is left; 0 once the input is used up.
    uint8_t nextByte();
    // The bytes up to the next NUL (which is consumed), or all that is left.
    QByteArrayView nextPart();
    QString nextText() { return decodeText(nextPart()); }
    // Everything not yet consumed, as one text.
    QString restText();
    bool atEnd() const { return m_pos >= m_data.size(); }

    static QString decodeText(QByteArrayView bytes);

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Reports a broken invariant and aborts, which libFuzzer records as a crash.
[[noreturn]] void invariantFailed(const char *what, const QString &input);

// Checks an invariant of the code under test; `input` is shown on failure.
inline void check(bool holds, const char *what, const QString &input = QString())
{
    if (!holds)
        invariantFailed(what, input);
}

} // namespace harvexa::fuzz
