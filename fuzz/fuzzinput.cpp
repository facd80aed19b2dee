/*
 * Walks the fuzzer's bytes with one cursor. nextByte and nextPart advance it, restText takes
 * whatever remains, and decodeText turns bytes into a QString. invariantFailed prints the broken
 * rule with the offending input and aborts the process.
 */
#include "fuzzinput.h"

#include <cstdio>
#include <cstdlib>

namespace harvexa::fuzz {

FuzzInput::FuzzInput(const uint8_t *data, std::size_t size)
    : m_data(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))
{}

uint8_t FuzzInput::nextByte()
{
    // Returning 0 past the end lets short inputs still yield counts and flags.
    if (atEnd())
        return 0;
    return static_cast<uint8_t>(m_data[m_pos++]);
}

QByteArrayView FuzzInput::nextPart()
{
    if (atEnd())
        return {};
    // Without a NUL, the part runs to the end and the cursor moves to size. With one, the NUL is
    // skipped and not returned.
    const qsizetype nul = m_data.indexOf('\0', m_pos);
    const qsizetype end = nul < 0 ? m_data.size() : nul;
    const QByteArrayView part = m_data.sliced(m_pos, end - m_pos);
    m_pos = nul < 0 ? m_data.size() : nul + 1;
    return part;
}

QString FuzzInput::restText()
{
    // The min keeps sliced within bounds whatever the cursor is.
    const QByteArrayView rest = m_data.sliced(std::min(m_pos, m_data.size()));
    m_pos = m_data.size();
    return decodeText(rest);
}

QString FuzzInput::decodeText(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf8(bytes);
    const QByteArrayView units = bytes.sliced(2);
    // An odd trailing byte is dropped. For example, FF FE 41 00 42 leaves 3 bytes and so 1 unit,
    // 'A'.
    QString text(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<unsigned char>(units[2 * i]);
        const auto high = static_cast<unsigned char>(units[2 * i + 1]);
        text[i] = QChar(char16_t(high << 8 | low));
    }
    return text;
}

void invariantFailed(const char *what, const QString &input)
{
    // The input shown is cut to its first 2000 UTF-16 units.
    std::fprintf(stderr, "Broken invariant: %s\nInput: %s\n", what, input.left(2000).toUtf8().constData());
    std::abort();
}

} // namespace harvexa::fuzz
