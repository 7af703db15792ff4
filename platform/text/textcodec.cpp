/*
 * Converts whole texts between 8-bit encodings and host-order UTF-16 with iconv. `decodeText` and
 * `encodeText` take a descriptor from the calling thread's `converters`, and `run` drives it
 * through the input and a final flush. Empty input succeeds without touching iconv.
 */
#include "platform/text/textcodec.h"

#include <bit>
#include <cerrno>
#include <iconv.h>

namespace Platform
{
namespace
{

const char* iconvName(TextEncoding encoding)
{
    switch (encoding)
    {
    case TextEncoding::MacRoman:
        return "MACINTOSH";
    case TextEncoding::ShiftJisX0213:
        return "SHIFT_JISX0213";
    case TextEncoding::WindowsLatin1:
        return "CP1252";
    case TextEncoding::MacCentralEurope:
        return "MAC-CENTRALEUROPE";
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Ascii:
        return "ASCII";
    }
    return "ASCII";
}

constexpr const char* kUtf16Host = (std::endian::native == std::endian::little) ? "UTF-16LE" : "UTF-16BE";

// Must match the number of `TextEncoding` members, whose values index the arrays below.
constexpr int kEncodingCount = 6;

// iconv descriptors are not safe for concurrent use, and opening one is costly:
// keep one per thread, encoding and direction.
struct Converters
{
    iconv_t decoders[kEncodingCount];
    iconv_t encoders[kEncodingCount];
    Converters()
    {
        // `iconv_open` reports failure with this same value, so a slot that failed to open looks
        // unopened and is tried again on the next `get`.
        for (int i = 0; i < kEncodingCount; ++i)
            decoders[i] = encoders[i] = reinterpret_cast<iconv_t>(-1);
    }
    ~Converters()
    {
        for (int i = 0; i < kEncodingCount; ++i)
        {
            if (decoders[i] != reinterpret_cast<iconv_t>(-1)) iconv_close(decoders[i]);
            if (encoders[i] != reinterpret_cast<iconv_t>(-1)) iconv_close(encoders[i]);
        }
    }
    iconv_t get(TextEncoding encoding, bool decode)
    {
        iconv_t& slot = (decode ? decoders : encoders)[static_cast<int>(encoding)];
        if (slot == reinterpret_cast<iconv_t>(-1))
            slot = decode ? iconv_open(kUtf16Host, iconvName(encoding))
                          : iconv_open(iconvName(encoding), kUtf16Host);
        else
            iconv(slot, nullptr, nullptr, nullptr, nullptr); // reset shift state
        return slot;
    }
};

thread_local Converters converters;

// Runs the whole input through `cd`, growing `out` as needed.
template <typename Out>
bool run(iconv_t cd, const char* in, std::size_t inBytes, Out& out)
{
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    using Unit = typename Out::value_type;
    // A first guess only. Ten bytes to decode give room for 18 UTF-16 units; ten bytes of UTF-16
    // to encode give room for 28 bytes.
    out.assign(inBytes / sizeof(Unit) * 2 + 8, Unit(0));
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = inBytes;
    std::size_t done = 0;
    for (;;)
    {
        // Worked out anew each round, since a resize may move the buffer. `done` counts bytes, not
        // units.
        char* outPtr = reinterpret_cast<char*>(out.data()) + done;
        std::size_t outLeft = out.size() * sizeof(Unit) - done;
        std::size_t rc = iconv(cd, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
        done = out.size() * sizeof(Unit) - outLeft;
        if (rc != static_cast<std::size_t>(-1))
        {
            if (inLeft != 0) continue;
            if (rc != 0) return false; // irreversible (substituted) conversions
            break;
        }
        if (errno != E2BIG) return false; // EILSEQ or EINVAL: not convertible
        // iconv has already moved `inPtr` and `inLeft` past what it converted, so the next round
        // carries on from there.
        out.resize(out.size() * 2 + 16);
    }
    // A converter may hold back the last character (Shift-JIS X0213 waits for
    // a combining mark that would join it): flush it out.
    for (;;)
    {
        char* outPtr = reinterpret_cast<char*>(out.data()) + done;
        std::size_t outLeft = out.size() * sizeof(Unit) - done;
        std::size_t rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        done = out.size() * sizeof(Unit) - outLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno != E2BIG) return false;
        out.resize(out.size() * 2 + 16);
    }
    // Cuts off the zero padding that the guess and the growth left behind.
    out.resize(done / sizeof(Unit));
    return true;
}

} // namespace

bool decodeText(TextEncoding encoding, const char* text, std::size_t length, std::u16string& out)
{
    if (length == 0)
    {
        out.clear();
        return true;
    }
    return run(converters.get(encoding, true), text, length, out);
}

bool encodeText(TextEncoding encoding, const char16_t* text, std::size_t length, std::string& out)
{
    if (length == 0)
    {
        out.clear();
        return true;
    }
    // `run` counts its input in bytes, hence two for each unit.
    return run(converters.get(encoding, false), reinterpret_cast<const char*>(text), length * 2, out);
}

std::size_t maxEncodedBytes(TextEncoding encoding, std::size_t units)
{
    switch (encoding)
    {
    case TextEncoding::Utf8:
        // A single unit needs at most 3 bytes. A surrogate pair needs 4, within the 6 allowed for
        // its two units.
        return units * 3;
    case TextEncoding::ShiftJisX0213:
        return units * 4;
    default:
        // The remaining encodings are single-byte: at most one byte for a unit.
        return units;
    }
}

} // namespace Platform
