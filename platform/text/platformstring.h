#pragma once
// PlatformString: our own in place of the platform's string objects. A heap object
// holding UTF-16 text, made from bytes in one of the platform's encoding numbers,
// read back in an encoding, and normalised. Whoever creates one owns it and
// ends it with `release`. Conversions never substitute characters: bytes or
// characters without a form on the other side make the whole call fail.

#include "platform/text/textcodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{

// The platform's encoding numbers that the program uses.
using StringEncoding = std::uint32_t;
constexpr StringEncoding kStringEncodingMacRoman = 0;
constexpr StringEncoding kStringEncodingMacCentralEurope = 29;
constexpr StringEncoding kStringEncodingUtf16 = 0x100; // host byte order
constexpr StringEncoding kStringEncodingWindowsLatin1 = 0x500;
constexpr StringEncoding kStringEncodingAscii = 0x600;
constexpr StringEncoding kStringEncodingShiftJisX0213 = 0x628;
constexpr StringEncoding kStringEncodingUtf8 = 0x08000100;

// Unicode normalisation forms, numbered as the platform numbers them.
enum class NormalizationForm
{
    D = 0,
    KD = 1,
    C = 2,
    KC = 3,
};

// The codec of an 8-bit encoding number; false for UTF-16 and unknown numbers.
bool codecForEncoding(StringEncoding encoding, TextEncoding& codec);

class PlatformString
{
public:
    // An immutable string from `byteCount` bytes in `encoding` (UTF-16 takes an
    // even count of bytes in host order); null when they do not convert.
    static PlatformString* create(const void* bytes, std::size_t byteCount, StringEncoding encoding);
    // The same from a zero-terminated 8-bit text.
    static PlatformString* createWithCString(const char* text, StringEncoding encoding);
    // An empty mutable string.
    static PlatformString* createMutable();

    void release();

    bool isMutable() const { return mutableFlag; }
    std::size_t length() const { return units.size(); }
    // The UTF-16 units, zero-terminated; valid until the string changes.
    const char16_t* characters() const { return units.c_str(); }

    // Mutable strings only; false, unchanged, otherwise or when the text does
    // not convert.
    bool appendCString(const char* text, StringEncoding encoding);
    bool appendCharacters(const char16_t* text, std::size_t count);

    // The whole text in `encoding` (without terminator); false when a character
    // has no form there or the encoding is unknown.
    bool getBytes(StringEncoding encoding, std::string& out) const;
    // The whole text as a zero-terminated 8-bit text in `encoding`, into `size`
    // bytes; false when it does not convert or does not fit with its terminator.
    bool getCString(char* buffer, std::size_t size, StringEncoding encoding) const;
    // An upper bound of the bytes `getBytes` produces for `length` units.
    static std::size_t maximumSizeForEncoding(std::size_t length, StringEncoding encoding);

    // Mutable strings only: replaces the text by its normal form.
    bool normalize(NormalizationForm form);

    PlatformString(const PlatformString&) = delete;
    PlatformString& operator=(const PlatformString&) = delete;

private:
    explicit PlatformString(bool isMutable) : mutableFlag(isMutable) {}
    ~PlatformString() = default;

    static bool decode(const void* bytes, std::size_t byteCount, StringEncoding encoding,
                       std::u16string& out);

    std::u16string units;
    bool mutableFlag;
};

} // namespace Platform
