/*
 * Turns bytes in a numbered encoding into a heap-held UTF-16 string and back, and normalises
 * mutable strings through ICU. UTF-16 is copied here byte for byte, while 8-bit encodings are
 * mapped by `codecForEncoding` and handed to `decodeText` or `encodeText`. Creating from bytes and
 * appending a C string both go through `decode`, so they accept the same input. A failed
 * conversion or allocation comes back as false or null.
 */
#include "platform/text/platformstring.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <unicode/unorm2.h>

namespace Platform
{

// On false `codec` is left unset, so callers test the result first. UTF-16 ends in `default`,
// which is why callers deal with it before asking.
bool codecForEncoding(StringEncoding encoding, TextEncoding& codec)
{
    switch (encoding)
    {
    case kStringEncodingMacRoman:
        codec = TextEncoding::MacRoman;
        return true;
    case kStringEncodingMacCentralEurope:
        codec = TextEncoding::MacCentralEurope;
        return true;
    case kStringEncodingWindowsLatin1:
        codec = TextEncoding::WindowsLatin1;
        return true;
    case kStringEncodingAscii:
        codec = TextEncoding::Ascii;
        return true;
    case kStringEncodingShiftJisX0213:
        codec = TextEncoding::ShiftJisX0213;
        return true;
    case kStringEncodingUtf8:
        codec = TextEncoding::Utf8;
        return true;
    default:
        return false;
    }
}

bool PlatformString::decode(const void* bytes, std::size_t byteCount, StringEncoding encoding,
                            std::u16string& out)
{
    // Empty input succeeds before the pointer or the encoding is looked at: null with a count of 0
    // gives an empty string.
    if (byteCount == 0)
    {
        out.clear();
        return true;
    }
    if (!bytes) return false;
    try
    {
        if (encoding == kStringEncodingUtf16)
        {
            // Two bytes make one unit: 6 bytes give 3 units, 5 are refused. Surrogate pairing is
            // not checked.
            if (byteCount % 2 != 0) return false;
            out.resize(byteCount / 2);
            std::memcpy(out.data(), bytes, byteCount);
            return true;
        }
        TextEncoding codec;
        if (!codecForEncoding(encoding, codec)) return false;
        return decodeText(codec, static_cast<const char*>(bytes), byteCount, out);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

PlatformString* PlatformString::create(const void* bytes, std::size_t byteCount, StringEncoding encoding)
{
    std::u16string text;
    if (!decode(bytes, byteCount, encoding, text)) return nullptr;
    auto* string = new (std::nothrow) PlatformString(false);
    if (string) string->units = std::move(text);
    return string;
}

PlatformString* PlatformString::createWithCString(const char* text, StringEncoding encoding)
{
    if (!text) text = "";
    return create(text, std::strlen(text), encoding);
}

PlatformString* PlatformString::createMutable()
{
    return new (std::nothrow) PlatformString(true);
}

void PlatformString::release()
{
    // There is no reference count: the object is gone after the one call, along with any pointer
    // from `characters`.
    delete this;
}

bool PlatformString::appendCString(const char* text, StringEncoding encoding)
{
    if (!mutableFlag) return false;
    if (!text) text = "";
    // Decoding into a separate string keeps `units` as it was when the text does not convert.
    std::u16string decoded;
    if (!decode(text, std::strlen(text), encoding, decoded)) return false;
    return appendCharacters(decoded.data(), decoded.size());
}

bool PlatformString::appendCharacters(const char16_t* text, std::size_t count)
{
    if (!mutableFlag || (!text && count > 0)) return false;
    try
    {
        // A null `text` gets here only with a count of 0; the empty literal gives `append` a real
        // pointer.
        units.append(text ? text : u"", count);
        return true;
    }
    catch (const std::exception&) // out of memory or beyond the largest string
    {
        return false;
    }
}

bool PlatformString::getBytes(StringEncoding encoding, std::string& out) const
{
    try
    {
        if (encoding == kStringEncodingUtf16)
        {
            // Host byte order, with no byte order mark in front.
            out.assign(reinterpret_cast<const char*>(units.data()), units.size() * 2);
            return true;
        }
        TextEncoding codec;
        if (!codecForEncoding(encoding, codec)) return false;
        return encodeText(codec, units.data(), units.size(), out);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool PlatformString::getCString(char* buffer, std::size_t size, StringEncoding encoding) const
{
    // UTF-16 is refused because its units may contain zero bytes, which would end a C string
    // early.
    if (!buffer || size == 0 || encoding == kStringEncodingUtf16) return false;
    std::string bytes;
    // A text of 5 bytes needs a `size` of 6. The buffer is not written to before this test passes.
    if (!getBytes(encoding, bytes) || bytes.size() + 1 > size) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    return true;
}

std::size_t PlatformString::maximumSizeForEncoding(std::size_t length, StringEncoding encoding)
{
    if (encoding == kStringEncodingUtf16) return length * 2;
    TextEncoding codec;
    if (!codecForEncoding(encoding, codec)) return 0;
    return maxEncodedBytes(codec, length);
}

bool PlatformString::normalize(NormalizationForm form)
{
    if (!mutableFlag) return false;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = nullptr;
    switch (form)
    {
    case NormalizationForm::C:
        normalizer = unorm2_getNFCInstance(&status);
        break;
    case NormalizationForm::D:
        normalizer = unorm2_getNFDInstance(&status);
        break;
    case NormalizationForm::KC:
        normalizer = unorm2_getNFKCInstance(&status);
        break;
    case NormalizationForm::KD:
        normalizer = unorm2_getNFKDInstance(&status);
        break;
    }
    if (!normalizer || U_FAILURE(status)) return false;
    if (units.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    auto length = static_cast<int32_t>(units.size());
    // With no buffer ICU only counts the units needed and reports an overflow for a non-empty
    // result, so that status is the expected one here.
    int32_t needed = unorm2_normalize(normalizer, units.data(), length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    try
    {
        std::u16string result(static_cast<std::size_t>(needed), u'\0');
        // ICU functions do nothing when handed a failure status, so the overflow must be cleared
        // before the second call.
        status = U_ZERO_ERROR;
        // ICU needs a destination apart from the source. Moving the result in only after success
        // leaves the text whole on failure.
        unorm2_normalize(normalizer, units.data(), length, result.data(), needed, &status);
        if (U_FAILURE(status)) return false;
        units = std::move(result);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

} // namespace Platform
