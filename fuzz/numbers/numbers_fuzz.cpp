// The number parsers: the string class's scanners (8 and 16 bit, scanning
// and strict) and the C-locale scanners of the platform layer.
#include "base/strings/vstring.h"
#include "platform/text/cformat.h"
#include "support/text.h"

// Builds one 8-bit and one 16-bit string from the input and feeds both to the number scanners. The
// parsed values and return codes are ignored, so a run shows only whether a scanner gets through
// the text without crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Veltraxon::ConstString;
    // The scanners receive a bare pointer without a length, so the terminator behind c_str() is
    // their only end mark.
    const std::string narrow = Fuzzing::text8(data, size);
    const std::u16string wide = Fuzzing::text16(data, size);
    for (bool scan : {false, true})
    {
        int64 i = 0;
        uint64 u = 0;
        uint8 h = 0;
        double d = 0;
        ConstString::scanInt64(narrow.c_str(), i, scan);
        ConstString::scanUInt64(narrow.c_str(), u, scan);
        ConstString::scanHex(narrow.c_str(), h, scan);
        ConstString::scanFloat(narrow.c_str(), d, scan);
        ConstString::scanInt64(wide.c_str(), i, scan);
        ConstString::scanUInt64(wide.c_str(), u, scan);
        ConstString::scanHex(wide.c_str(), h, scan);
        ConstString::scanFloat(wide.c_str(), d, scan);
    }
    // These scanners take no mode flag, so one pass outside the loop is enough.
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    Platform::scanInt64(narrow.c_str(), i);
    Platform::scanUInt64(narrow.c_str(), u);
    Platform::scanHex(narrow.c_str(), u);
    Platform::scanDouble(narrow.c_str(), d);
    return 0;
}
