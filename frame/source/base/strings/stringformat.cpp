// Formatting, number text, numbered names, platform strings, variants and
// plug-in results. Numbers are always written and read as in the "C" locale.

#include "base/strings/vstring.h"

#include "base/strings/plugstring.h"
#include "base/strings/variant.h"
#include "platform/text/cformat.h"
#include "platform/text/platformstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Veltraxon
{
namespace
{

constexpr int32 kFormatLimit8 = 4096;  // bytes, terminator included
constexpr int32 kFormatLimit16 = 4096; // units kept, terminator not included

__attribute__((format(printf, 3, 4))) int formatC(char8* text, std::size_t size, const char8* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = Platform::formatC(text, size, format, args);
    va_end(args);
    return written;
}

// The text the number reader sees: 8-bit text as it is; 16-bit text one byte
// per unit, units outside ASCII becoming a byte that no number contains, so
// that offsets stay character offsets and text outside the system encoding
// cannot stop a number from being read.
bool scanText(const ConstString& string, std::string& text)
{
    // Running out of memory is turned into false here, so the scan methods report it as no number
    // found.
    try
    {
        int32 length = string.length();
        if (!string.isWide())
        {
            text.assign(string.text8(), static_cast<std::size_t>(length));
            return true;
        }
        const char16* units = string.text16();
        text.resize(static_cast<std::size_t>(length));
        for (int32 i = 0; i < length; ++i)
            text[static_cast<std::size_t>(i)] = units[i] < 0x80 ? static_cast<char>(units[i]) : '\x7F';
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Tries to read a number at offset and, with `scan`, at every later position.
template <typename Value, typename Reader>
bool scanAt(const std::string& text, int32 offset, bool scan, Value& value, Reader read)
{
    // Without `scan` only the position at the offset is tried. With it, the integer readers fail
    // on "Track12" at 0 to 4 and give 12 at 5.
    auto length = static_cast<int32>(text.size());
    if (length == 0) return false;
    if (offset < 0) offset = 0;
    for (int32 pos = offset; pos < length; ++pos)
    {
        if (read(text.c_str() + pos, value)) return true;
        if (!scan) return false;
    }
    return false;
}

bool readInt64(const char* text, int64& value)
{
    // Read into a std::int64_t first, since int64 may be a different type of the same size, to
    // which the reader's reference would not bind. A failed read leaves `value` untouched.
    std::int64_t result;
    if (!Platform::scanInt64(text, result)) return false;
    value = result;
    return true;
}

bool readUInt64(const char* text, uint64& value)
{
    std::uint64_t result;
    if (!Platform::scanUInt64(text, result)) return false;
    value = result;
    return true;
}

bool readHex(const char* text, uint8& value)
{
    std::uint64_t result;
    if (!Platform::scanHex(text, result)) return false;
    // Only the lowest 8 bits are kept: "1FF" gives 0xFF.
    value = static_cast<uint8>(result & 0xFF);
    return true;
}

bool readDouble(const char* text, double& value)
{
    return Platform::scanDouble(text, value);
}

} // namespace

//------------------------------------------------------------------------------
// Formatting

String& String::printf(const char8* format, ...)
{
    char8 text[kFormatLimit8];
    // Formatting into a local block lets the arguments point into this string's own text, which
    // assign replaces only afterwards. The first byte is cleared so that a formatter that writes
    // nothing leaves an empty text.
    text[0] = 0;
    va_list args;
    va_start(args, format);
    Platform::formatC(text, sizeof text, format, args);
    va_end(args);
    return assign(text);
}

String& String::printf(const char16* format, ...)
{
    char16 text[kFormatLimit16 + 1];
    va_list args;
    va_start(args, format);
    int written = Platform::formatUtf16(text, kFormatLimit16 + 1, format, args);
    va_end(args);
    if (written < 0)
    {
        resize(0, true);
        return *this;
    }
    return assign(text);
}

bool String::formatWide(char16* destination, int32 destinationSize, const char16* format, ...)
{
    if (!destination || destinationSize <= 0 || !format) return false;
    va_list args;
    va_start(args, format);
    // A first pass that writes nothing, so that an invalid format leaves the
    // caller's buffer untouched.
    va_list check;
    // An argument list can be walked only once, so the measuring pass gets its own copy.
    va_copy(check, args);
    int needed = Platform::formatUtf16(nullptr, 0, format, check);
    va_end(check);
    if (needed >= 0)
        Platform::formatUtf16(destination, static_cast<std::size_t>(destinationSize), format, args);
    va_end(args);
    // `needed` does not count the terminator, so it must stay below the size. A size of 4 takes
    // "abc"; "abcd" needs 4 and is answered with false, although the buffer has been written.
    return needed >= 0 && needed < destinationSize;
}

bool String::printAscii(const char8* text)
{
    if (!isWide())
    {
        assign(text);
        return !isWide();
    }
    // Bytes are widened by value, without a code page, which is right for ASCII only; a 16-bit
    // string takes at most 511 characters.
    char16 wide[512];
    int32 length = measure(text, 511);
    for (int32 i = 0; i < length; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    wide[length] = 0;
    assign(wide);
    return true;
}

String& String::printInt64(int64 value)
{
    // The longest value, -9223372036854775808, takes 20 characters and the terminator.
    char8 text[32];
    formatC(text, sizeof text, "%lld", static_cast<long long>(value));
    printAscii(text);
    return *this;
}

String& String::printFloat(double value)
{
    // "%lf" of the largest double needs 317 characters.
    char8 text[512];
    formatC(text, sizeof text, "%lf", value);
    if (const char8* dot = std::strrchr(text, '.'))
    {
        // "%lf" writes six decimals. For 1.5 the text "1.500000" has the point at 1, `keep` is 3
        // and the zeros go until "1.5" is left; 2 gives "2.0". Infinity and NaN have no point and
        // stay as formatted.
        std::size_t keep = static_cast<std::size_t>(dot - text) + 2; // one decimal at least
        std::size_t end = std::strlen(text);
        while (end > keep && text[end - 1] == '0')
            --end;
        text[end] = 0;
    }
    printAscii(text);
    return *this;
}

//------------------------------------------------------------------------------
// Text to numbers

bool ConstString::scanInt64(int32 offset, int64& value, bool scan) const
{
    // A negative offset passes this test and is taken as 0 by scanAt; an offset at or behind the
    // end, or a string without text, gives false.
    if (!buffer || offset >= len()) return false;
    std::string text;
    return scanText(*this, text) && scanAt(text, offset, scan, value, readInt64);
}

bool ConstString::scanUInt64(int32 offset, uint64& value, bool scan) const
{
    if (!buffer || offset >= len()) return false;
    std::string text;
    return scanText(*this, text) && scanAt(text, offset, scan, value, readUInt64);
}

bool ConstString::scanHex(int32 offset, uint8& value, bool scan) const
{
    if (!buffer || offset >= len()) return false;
    std::string text;
    return scanText(*this, text) && scanAt(text, offset, scan, value, readHex);
}

bool ConstString::scanFloat(int32 offset, double& value, bool scan) const
{
    if (!buffer || offset >= len()) return false;
    std::string text;
    if (!scanText(*this, text)) return false;
    // One decimal comma is read as the point.
    std::size_t comma = text.find(',', static_cast<std::size_t>(offset < 0 ? 0 : offset));
    // Changed in the local copy, not in the string, and only for the first comma from the offset
    // on: "1,5" reads as 1.5, while "1,234,5" reads as 1.234.
    if (comma != std::string::npos) text[comma] = '.';
    return scanAt(text, offset, scan, value, readDouble);
}

bool ConstString::scanInt64(const char8* text, int64& value, bool scan)
{
    return ConstString(text).scanInt64(0, value, scan);
}

bool ConstString::scanInt64(const char16* text, int64& value, bool scan)
{
    return ConstString(text).scanInt64(0, value, scan);
}

bool ConstString::scanUInt64(const char8* text, uint64& value, bool scan)
{
    return ConstString(text).scanUInt64(0, value, scan);
}

bool ConstString::scanUInt64(const char16* text, uint64& value, bool scan)
{
    return ConstString(text).scanUInt64(0, value, scan);
}

bool ConstString::scanHex(const char8* text, uint8& value, bool scan)
{
    return ConstString(text).scanHex(0, value, scan);
}

bool ConstString::scanHex(const char16* text, uint8& value, bool scan)
{
    return ConstString(text).scanHex(0, value, scan);
}

bool ConstString::scanFloat(const char8* text, double& value, bool scan)
{
    return ConstString(text).scanFloat(0, value, scan);
}

bool ConstString::scanFloat(const char16* text, double& value, bool scan)
{
    return ConstString(text).scanFloat(0, value, scan);
}

//------------------------------------------------------------------------------
// Numbered names

int32 ConstString::trailingNumberStart(int32 digitCount) const
{
    // Walks back over the digits at the end: "Track 12" gives 6, a text of digits only gives 0. A
    // `digitCount` above 0 must match the run exactly, so 3 gives -1 for "Track 12".
    int32 length = len();
    if (!buffer || length == 0) return -1;
    int32 start = length;
    while (start > 0 && isDigitAt(start - 1))
        --start;
    if (start == length) return -1;
    if (digitCount > 0 && length - start != digitCount) return -1;
    return start;
}

bool String::incrementTrailingNumber(uint32 width, char8 separator, int32 minimum)
{
    // The limit keeps the text within the 48 bytes below: a separator, at most 32 digits and the
    // terminator. The separator is widened here, before anything is removed, so a failure leaves
    // the string unchanged.
    if (width > 32) return false;
    char16 wideSeparator = 0;
    if (isWide() && !widenChar(separator, wideSeparator)) return false;

    // Used when there is no number at the end or it cannot be read; a name without a number
    // therefore gets 1, or `minimum` if that is larger.
    uint64 number = 1;
    int32 start = trailingNumberStart(0);
    if (start >= 0)
    {
        // The run alone is read, so that text before it never stops the reading.
        String run;
        extract(start, -1, run);
        int64 value;
        if (run.scanInt64(0, value, true)) number = static_cast<uint64>(value) + 1;
        int32 cut = start;
        // The separator goes with the number, since it is written again below. "Take 09" with a
        // space and width 2 is cut at 4 to "Take" and becomes "Take 10"; "Take09" is cut at 4 as
        // well and gains the space.
        if (start > 0 && separator != 0 && testChar(start - 1, separator)) cut = start - 1;
        remove(cut, -1);
    }
    auto signedNumber = static_cast<int64>(number);
    if (signedNumber < minimum) signedNumber = minimum;

    char8 text[48];
    int32 used = 0;
    if (separator != 0) text[used++] = separator;
    // Prints the low 32 bits, padded with zeros to `width`: 7 with a width of 3 gives "007".
    formatC(text + used, sizeof text - static_cast<std::size_t>(used), "%0*u", static_cast<int>(width),
            static_cast<unsigned>(static_cast<uint64>(signedNumber) & 0xFFFFFFFFu));
    if (!isWide())
    {
        append(text);
        return true;
    }
    char16 wide[48];
    int32 length = measure(text);
    for (int32 i = 0; i < length; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    // Digits are ASCII and may be widened by value; the separator need not be ASCII, so its
    // converted form takes the first place.
    if (separator != 0) wide[0] = wideSeparator;
    wide[length] = 0;
    append(wide);
    return true;
}

//------------------------------------------------------------------------------
// Platform strings

Platform::PlatformString* ConstString::toCFString(uint32 encoding, bool isMutable) const
{
    using Platform::PlatformString;
    // The caller owns the returned string and must release it; null means that it could not be
    // made.
    int32 length = buffer ? len() : 0;
    if (isWide())
    {
        // 16-bit text is UTF-16 whatever encoding is asked for.
        const char16* units = length > 0 ? buffer16() : u"";
        if (!isMutable)
            return PlatformString::create(units, static_cast<std::size_t>(length) * 2,
                                          Platform::kStringEncodingUtf16);
        PlatformString* string = PlatformString::createMutable();
        if (string && !string->appendCharacters(units, static_cast<std::size_t>(length)))
        {
            string->release();
            return nullptr;
        }
        return string;
    }
    if (encoding == kDefaultEncoding) encoding = Platform::kStringEncodingAscii;
    const char8* text = length > 0 ? buffer8() : "";
    if (!isMutable) return PlatformString::createWithCString(text, encoding);
    PlatformString* string = PlatformString::createMutable();
    if (string && !string->appendCString(text, encoding))
    {
        string->release();
        return nullptr;
    }
    return string;
}

bool String::fromCFString(const Platform::PlatformString* string, uint32 encoding)
{
    bool wide = isWide();
    std::size_t length = string ? string->length() : 0;
    // Half of kMaxLength is the limit for both widths, because the 8-bit branch reserves two bytes
    // for each character. A null, empty or too long source empties the string.
    if (length == 0 || length > static_cast<std::size_t>(kMaxLength) / 2)
    {
        resize(0, wide);
        return false;
    }
    auto units = static_cast<int32>(length);
    if (wide)
    {
        // 16-bit text takes the units as they are, whatever encoding is asked for.
        if (!resize(units, true))
        {
            resize(0, true);
            return false;
        }
        std::memcpy(buffer, string->characters(), length * sizeof(char16));
        static_cast<char16*>(buffer)[units] = 0;
        // Measured instead of taken from the source: a zero unit inside it ends the text, so that
        // 4 units with a zero at 2 give a length of 2.
        setLengthField(measure(buffer16(), units));
    }
    else
    {
        if (encoding == kDefaultEncoding) encoding = Platform::kStringEncodingAscii;
        // Room for two bytes per character, as the callers have always had.
        if (!resize(units * 2, false) ||
            !string->getCString(static_cast<char8*>(buffer), length * 2 + 1, encoding))
        {
            resize(0, false);
            return false;
        }
        setLengthField(measure(buffer8(), units * 2));
    }
    if (len() == 0)
    {
        resize(0, wide);
        return false;
    }
    return true;
}

bool String::normalize(int32 form)
{
    if (len() == 0) return true;
    if (!isWide()) return false;
    Platform::NormalizationForm platformForm;
    switch (form)
    {
    case kNormalizationC:
        platformForm = Platform::NormalizationForm::C;
        break;
    case kNormalizationD:
        platformForm = Platform::NormalizationForm::D;
        break;
    case kNormalizationKC:
        platformForm = Platform::NormalizationForm::KC;
        break;
    case kNormalizationKD:
        platformForm = Platform::NormalizationForm::KD;
        break;
    default:
        return false;
    }
    // A mutable string is needed because the normalization works in place. The length may change:
    // "e" followed by a combining acute accent is 2 units and becomes 1 in form C.
    Platform::PlatformString* string = toCFString(kDefaultEncoding, true);
    if (!string) return false;
    bool done = string->normalize(platformForm) && fromCFString(string, kDefaultEncoding);
    string->release();
    return done;
}

//------------------------------------------------------------------------------
// Variants and plug-in results

void ConstString::toVariant(::Variant& variant) const
{
    // The variant only points at this string's text and is not marked as owner, so it can be used
    // only until the string changes or ends.
    variant.clear();
    if (isWide())
    {
        variant.type = ::Variant::kString16;
        variant.string16 = ConstString::text16();
    }
    else
    {
        variant.type = ::Variant::kString8;
        variant.string8 = ConstString::text8();
    }
}

void String::detachToVariant(::Variant& variant)
{
    variant.clear();
    bool wide = isWide();
    void* block = detachBuffer();
    if (!block)
    {
        // Plug-ins read the text without testing it for null.
        block = std::calloc(1, wide ? sizeof(char16) : 1);
        if (!block)
        {
            // Without a block the variant must not be marked as owner, so it gets the unowned
            // form.
            toVariant(variant);
            return;
        }
    }
    // From here the block belongs to the variant, which the owner flag records; the string has
    // given it up.
    variant.type =
        static_cast<uint16>((wide ? ::Variant::kString16 : ::Variant::kString8) | ::Variant::kOwner);
    if (wide)
        variant.string16 = static_cast<const char16*>(block);
    else
        variant.string8 = static_cast<const char8*>(block);
}

bool String::fromVariant(const ::Variant& variant)
{
    // The kind is asked for rather than `type`, which can carry the owner flag too. Numbers are
    // written in the string's present width.
    switch (variant.getKind())
    {
    case ::Variant::kInteger:
        printInt64(variant.intValue);
        return true;
    case ::Variant::kFloat:
        printFloat(variant.floatValue);
        return true;
    case ::Variant::kString8:
        assign(variant.string8);
        return true;
    case ::Variant::kString16:
        assign(variant.string16);
        return true;
    default:
        remove();
        return false;
    }
}

void ConstString::toStringResult(IStringResult* result) const
{
    if (!result) return;
    if (isWide())
    {
        // queryInterface hands over a counted reference, released once the text is set. 8-bit text
        // skips the query, since setText takes it directly.
        IString* string = nullptr;
        if (result->queryInterface(IString::iid, reinterpret_cast<void**>(&string)) == kResultOk && string)
        {
            string->setText16(ConstString::text16());
            string->release();
            return;
        }
    }
    // The text is narrowed in a copy, which leaves this string as it is and ends with the
    // function: the receiver must copy what it is given during the call. Text that does not narrow
    // is sent as empty.
    String narrow(*this);
    result->setText(narrow.toMultiByte(0) ? narrow.ConstString::text8() : "");
}

} // namespace Veltraxon
