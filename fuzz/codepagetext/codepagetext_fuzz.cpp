// Older 8-bit text in the code pages older files and systems wrote (Mac
// Roman, Shift-JIS X0213, Windows Latin-1, Mac Central European, UTF-8,
// ASCII): the first byte picks the code page, the rest is the text, decoded
// by the platform codec and by the string class as files' texts are. Besides
// not crashing, a text that decodes must encode back to text that decodes the
// same: a conversion that drops or changes characters loses the user's names.
#include "base/strings/vstring.h"
#include "platform/text/textcodec.h"
#include "support/text.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

constexpr Platform::TextEncoding kEncodings[] = {
    Platform::TextEncoding::MacRoman,      Platform::TextEncoding::ShiftJisX0213,
    Platform::TextEncoding::WindowsLatin1, Platform::TextEncoding::MacCentralEurope,
    Platform::TextEncoding::Utf8,          Platform::TextEncoding::Ascii,
};
// The same code pages as the string class names them.
constexpr uint32 kCodePages[] = {2, 932, 1252, 10029, 65001, 20127};

void lost(const char* what)
{
    std::fprintf(stderr, "codepagetext: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t which = data[0] % std::size(kEncodings);
    const std::string text = Fuzzing::text8(data + 1, size - 1);
    const Platform::TextEncoding encoding = kEncodings[which];

    std::u16string decoded;
    if (Platform::decodeText(encoding, text.data(), text.size(), decoded))
    {
        std::string encoded;
        if (!Platform::encodeText(encoding, decoded.data(), decoded.size(), encoded))
            lost("decoded text does not encode back");
        std::u16string again;
        if (!Platform::decodeText(encoding, encoded.data(), encoded.size(), again) || again != decoded)
            lost("decoded text encodes to other text");
    }

    // The string class stops at the first zero byte, as the texts of files do.
    const uint32 codePage = kCodePages[which];
    Veltraxon::String string(text.c_str());
    if (string.toWideString(codePage))
    {
        const std::u16string wide(string.text16() ? string.text16() : u"");
        if (!string.toMultiByte(codePage)) lost("widened string does not narrow back");
        if (!string.toWideString(codePage) || std::u16string(string.text16() ? string.text16() : u"") != wide)
            lost("widened string narrows to other text");
    }
    char16 small[4];
    Veltraxon::String::multiByteToWideString(small, text.c_str(), 4, codePage);
    Veltraxon::String::multiByteToWideString(nullptr, text.c_str(), 0, codePage);
    return 0;
}
