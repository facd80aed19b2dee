// The text recognisers and cleaners on arbitrary text, with the promises each
// makes about its result.

#include "fuzzinput.h"

#include "base/textclean.h"

using namespace harvexa;
using namespace harvexa::fuzz;

// The input becomes text by FuzzInput's rules: UTF-8, or raw UTF-16 units after an FF FE mark.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QString text
        = FuzzInput::decodeText(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));

    // The decoders and the tag stripper may only shorten or keep the length of the text.
    check(DecodeEntities(text).size() <= text.size(), "DecodeEntities made the text longer", text);
    check(DecodeURL(text).size() <= text.size(), "DecodeURL made the text longer", text);
    check(StripTags(text).size() <= text.size(), "StripTags made the text longer", text);

    // Capitalising must keep the length, and a second pass must change nothing.
    const QString capitalized = CapitalizeWords(text);
    check(capitalized.size() == text.size(), "CapitalizeWords changed the length", text);
    check(CapitalizeWords(capitalized) == capitalized, "CapitalizeWords is not idempotent", text);
    check(ReplaceControlChars(text).size() == text.size(), "ReplaceControlChars changed the length", text);
    // Each CR or LF must be replaced one for one, so the length stays the same and no line break
    // survives.
    const QString marked = MarkLineBreaks(text);
    check(marked.size() == text.size() && !marked.contains(u'\r') && !marked.contains(u'\n'),
          "MarkLineBreaks left a line break or changed the length", text);

    const QString phone = ExtractPhone(text);
    // Either the text comes back unchanged, or the result is a substring of it 8 to 20 units long.
    // Extracting again from that result must give it back.
    check(phone == text || (phone.size() >= 8 && phone.size() <= 20 && text.contains(phone)),
          "ExtractPhone gave something that is not a run of the text", text);
    check(ExtractPhone(phone) == phone, "ExtractPhone is not idempotent", text);
    const QString email = ExtractEmail(text);
    // An empty result passes trivially, since every text contains the empty string.
    check(text.contains(email), "ExtractEmail gave something that is not in the text", text);
    check(ExtractEmail(email) == email, "ExtractEmail is not idempotent", text);
    check(ExtractWebAddress(text).size() <= text.size(), "ExtractWebAddress made the text longer", text);
    return 0;
}
