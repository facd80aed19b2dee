// File names round-trip byte for byte, whatever their encoding, and UTF-8
// names read as Qt reads them.

#include "base/nativename.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace harvexa;

TEST(NativeName, EveryNameComesBackByteForByte)
{
    const QByteArray names[] = {
        "plain.csv",
        "caf\xc3\xa9.csv", // UTF-8
        "caf\xe9.csv", // Latin-1
        "\xf0\x9f\x93\x9e.csv", // a character beyond the 16-bit plane
        "\xc0\xaf.csv", // an overlong slash
        "\xed\xa0\x80.csv", // an encoded surrogate
        "\xe2\x82", // a character cut short at the end
        "\xf4\x90\x80\x80", // beyond Unicode
        "\xff\xfe\x80 mixed \xc3\xa9\xe9",
    };
    for (const QByteArray &bytes : names) {
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        const QString name = FileNameFromNative(bytes);
        EXPECT_EQ(NativeFileName(name), bytes);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString qt = utf8(bytes);
        if (!utf8.hasError()) {
            EXPECT_EQ(name, qt);
        }
    }
    // A character whose low surrogate looks like an escape stays a character.
    const QString astral = QString::fromUtf8("\xf0\x9f\xb3\x80");
    EXPECT_EQ(NativeFileName(astral), QByteArray("\xf0\x9f\xb3\x80"));
}
