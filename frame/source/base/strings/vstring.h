#pragma once
// Veltraxon::ConstString and Veltraxon::String, the text types of the whole
// program and of the plug-in interfaces.
//
// One object holds either 8-bit text in a code page (most often the system
// encoding) or 16-bit UTF-16 text, and says which by the wide flag beside its
// 30-bit length. ConstString is a view that owns nothing. String owns its text
// in one block from malloc, sized exactly to the text and its terminator with no
// spare capacity, so that blocks can be handed over to and taken from other code
// (takeBuffer, detachBuffer, Variant). Asking a String for the other width
// converts it in place, for good, which is why even its const getters change it.
//
// Code pages: 0 the system text encoding (SystemEncoding), 2 Mac Roman, 932
// Shift-JIS X0213, 1252 Windows Latin 1, 10029 Mac Central European, 65001
// UTF-8, any other ASCII. Conversions never substitute: a character without a
// form in the target encoding makes the conversion fail and leaves the string as
// it was. Where the two sides of an operation differ in width, the 8-bit side is
// widened through code page 0.
//
// Conventions: a count of -1 means the whole text, start indexes below 0 mean 0,
// searches answer -1 for "none". Strings take no locks; a String is used by one
// thread at a time.

#include "base/object/ftypes.h"

namespace Platform
{
class PlatformString;
}
class Variant;

namespace Veltraxon
{

class IStringResult;
class String;

class ConstString
{
public:
    ConstString(const char8* text);
    ConstString(const char16* text);
    // A view of `other` from character `offset` on (empty at or beyond its end).
    ConstString(const ConstString& other, int32 offset);
    // A view of the text inside a variant; an empty 8-bit view for other kinds.
    explicit ConstString(const ::Variant& variant);
    ConstString(const ConstString& other) = default;

    // Virtual slots, in published order: destructor, deleting destructor, then
    // the getters below and toCFString.
    virtual ~ConstString() = default;
    virtual int32 length() const { return static_cast<int32>(lengthWord & kLengthMask); }
    // The 8-bit text, or "" when there is none of that width.
    virtual const char8* text8() const;
    // The 16-bit text, or a shared empty text when there is none of that width.
    virtual const char16* text16() const;
    // The program's native text, which is 16-bit.
    virtual const char16* text() const { return text16(); }
    // The text pointer as stored, of either width; may be null.
    virtual const void* rawText() const { return buffer; }
    // The character at index; 0 beyond the end or for the other width.
    virtual char8 getChar8(int32 index) const;
    virtual char16 getChar16(int32 index) const;
    // A new platform string owned by the caller (null only when the platform
    // fails). kDefaultEncoding means ASCII for 8-bit and UTF-16 for 16-bit text;
    // 16-bit text is always read as UTF-16.
    virtual Platform::PlatformString* toCFString(uint32 encoding = kDefaultEncoding,
                                                 bool isMutable = false) const;

    bool isWide() const { return (lengthWord & kWideFlag) != 0; }
    bool isEmpty() const { return (lengthWord & kLengthMask) == 0; }

    // True when the character at index equals c converted to this width; at or
    // beyond the end, true exactly for c == 0.
    bool testChar(int32 index, char8 c) const;
    bool testChar(int32 index, char16 c) const;
    bool isDigitAt(int32 index) const;
    // True when every character is below 128.
    bool isAsciiString() const;

    // Copying out. `extract` copies count characters from index into
    // `destination` in this width (false, destination unchanged, when empty or
    // index >= length). copyTo8 and copyTo16 write at most destinationSize - 1
    // characters and a terminator into a buffer of destinationSize characters
    // and answer the number copied; text of the other width is converted (code
    // page 0) first, and 0 is answered when that fails.
    bool extract(int32 index, int32 count, String& destination) const;
    int32 copyTo8(char8* destination, int32 destinationSize, int32 index = 0, int32 count = -1) const;
    int32 copyTo16(char16* destination, int32 destinationSize, int32 index = 0, int32 count = -1) const;
    // A length byte (at most 255), the 8-bit text and, when it fits, a zero byte
    // into 256 bytes.
    void toPascalString(uint8* destination) const;

    // Searching. Characters of the other width are converted first; a character
    // or text that does not convert finds nothing. Indexes into 8-bit text
    // searched for 16-bit text count units of the widened text.
    int32 findNext(int32 start, char8 c, bool ignoreCase = false) const;
    int32 findNext(int32 start, char16 c, bool ignoreCase = false) const;
    int32 findPrev(int32 start, char8 c, bool ignoreCase = false) const;
    int32 findPrev(int32 start, char16 c, bool ignoreCase = false) const;
    int32 count(char8 c, int32 start = 0, bool ignoreCase = false) const;
    int32 count(char16 c, int32 start = 0, bool ignoreCase = false) const;
    int32 findNext(int32 start, const ConstString& other, int32 count = -1, bool ignoreCase = false) const;
    int32 findPrev(int32 start, const ConstString& other, int32 count = -1, bool ignoreCase = false) const;

    // Comparing: negative, zero or positive.
    int32 compareAt(int32 index, const ConstString& other, int32 count = -1, bool ignoreCase = false) const;
    // Numbers inside the texts compare by value ("x2" before "x10").
    int32 naturalCompare(const ConstString& other, bool ignoreCase = false) const;
    static int32 naturalCompare(const char8* first, const char8* second, bool caseSensitive);
    static int32 naturalCompare(const char16* first, const char16* second, bool caseSensitive);
    // The index of the first differing character (terminators included), -1
    // when equal.
    int32 firstDifference(const ConstString& other, bool ignoreCase = false) const;

    // Exact, whole-text equality with a zero-terminated text; a null text equals
    // the empty strings.
    bool operator==(const char8* other) const;
    bool operator==(const char16* other) const;
    bool operator!=(const char8* other) const { return !(*this == other); }
    bool operator!=(const char16* other) const { return !(*this == other); }

    // Number text, read in the "C" locale from `offset`. Without `scan` the
    // number must start there (after white space); with it every later position
    // is tried until one gives a number. False, value untouched, when none does.
    bool scanInt64(int32 offset, int64& value, bool scan = true) const;
    bool scanUInt64(int32 offset, uint64& value, bool scan = true) const;
    // Hexadecimal; keeps the low 8 bits of the number read.
    bool scanHex(int32 offset, uint8& value, bool scan = true) const;
    // Accepts one decimal comma in place of the point.
    bool scanFloat(int32 offset, double& value, bool scan = true) const;
    static bool scanInt64(const char8* text, int64& value, bool scan = true);
    static bool scanInt64(const char16* text, int64& value, bool scan = true);
    static bool scanUInt64(const char8* text, uint64& value, bool scan = true);
    static bool scanUInt64(const char16* text, uint64& value, bool scan = true);
    static bool scanHex(const char8* text, uint8& value, bool scan = true);
    static bool scanHex(const char16* text, uint8& value, bool scan = true);
    static bool scanFloat(const char8* text, double& value, bool scan = true);
    static bool scanFloat(const char16* text, double& value, bool scan = true);

    // Where the run of digits ending the text begins; -1 when there is none, or
    // when digitCount > 0 and the run is not exactly that long.
    int32 trailingNumberStart(int32 digitCount = 0) const;

    // Points `variant` at this text (not owned): valid while the text is unchanged.
    void toVariant(::Variant& variant) const;
    // Hands the text to a plug-in's result object: 16-bit text through IString
    // when the object offers it, else 8-bit (code page 0) through setText. A null
    // result is left alone.
    void toStringResult(IStringResult* result) const;

    static constexpr int32 kMaxLength = 0x3FFFFFFF;
    static constexpr uint32 kDefaultEncoding = 65535;

protected:
    // Views are rebuilt rather than reassigned, so that a String can never have
    // its block replaced through a reference to its view part.
    ConstString& operator=(const ConstString&) = default;
    ConstString() : buffer(nullptr), lengthWord(kWideFlag) {}

    static constexpr uint32 kLengthMask = 0x3FFFFFFF;
    static constexpr uint32 kWideFlag = 0x40000000;

    const char8* buffer8() const { return static_cast<const char8*>(buffer); }
    const char16* buffer16() const { return static_cast<const char16*>(buffer); }
    int32 len() const { return static_cast<int32>(lengthWord & kLengthMask); }
    // Bit 31 is not ours: every change keeps it.
    void setLengthField(int32 length) const
    {
        lengthWord = (lengthWord & ~kLengthMask) | (static_cast<uint32>(length) & kLengthMask);
    }
    void setWideFlag(bool wide) const
    {
        lengthWord = wide ? (lengthWord | kWideFlag) : (lengthWord & ~kWideFlag);
    }

    // Characters before the terminator, at most `limit` (limit < 0: kMaxLength).
    static int32 measure(const char8* text, int32 limit = -1);
    static int32 measure(const char16* text, int32 limit = -1);
    // One character to the other width through code page 0; 0 always maps to 0.
    static bool widenChar(char8 c, char16& result);
    static bool narrowChar(char16 c, char8& result);

    // A String's getters convert it in place, so the fields change under const.
    mutable void* buffer;
    mutable uint32 lengthWord;

    friend class String;
};

class String : public ConstString
{
public:
    String();
    String(const char8* text, int32 count = -1, bool isTerminated = true);
    String(const char16* text, int32 count = -1, bool isTerminated = true);
    String(const ConstString& other, int32 count = -1);
    String(const String& other);
    String(String&& other) noexcept;
    explicit String(const ::Variant& variant);
    ~String() override;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    // These convert the string itself to the asked width (code page 0) first.
    const char8* text8() const override;
    const char16* text16() const override;
    char8 getChar8(int32 index) const override;
    char16 getChar16(int32 index) const override;
    // Virtual slot 11: the text of a platform string in this string's present
    // width; kDefaultEncoding means ASCII for 8-bit (at most two bytes per
    // character fit). False, and the string empty, when it is null, empty or
    // does not convert or fit.
    virtual bool fromCFString(const Platform::PlatformString* string, uint32 encoding = kDefaultEncoding);

    // Assignment. With isTerminated the text is measured and count, when >= 0,
    // caps it; without, exactly count characters are taken (count < 0 changes
    // nothing). Taking nothing leaves an empty string without block.
    String& assign(const char8* text, int32 count = -1, bool isTerminated = true);
    String& assign(const char16* text, int32 count = -1, bool isTerminated = true);
    String& assign(const ConstString& other, int32 count = -1);
    // count copies of c in c's width.
    String& fill(char8 c, int32 count);
    String& fill(char16 c, int32 count);

    // The one place blocks are made, resized and freed: (length + 1) characters
    // of the asked width; pad fills new characters with spaces. Sets no length.
    // False, unchanged, when the allocator fails.
    bool resize(int32 length, bool wide, bool pad = false);
    // Adopts a terminated block from malloc, freeing the present one.
    void takeBuffer(void* block, bool wide);
    // Moves the other's text here; the other is left empty, keeping its width.
    void take(String& other);
    // Hands the block (free it with free) to the caller; the string is left empty.
    void* detachBuffer();
    // Recounts the length after a caller wrote into the block.
    void updateLength();

    // Width conversion; true when the string ends in the asked width.
    bool toWideString(uint32 codePage = 0);
    bool toMultiByte(uint32 codePage = 0);
    bool fromUtf8(const char8* text);
    // 8-bit text to UTF-16: with a null destination the units needed (terminator
    // not counted); else at most destinationSize - 1 units and a terminator,
    // answering the units written. 0 when the bytes do not convert.
    static int32 multiByteToWideString(char16* destination, const char8* source, int32 destinationSize,
                                       uint32 codePage = 0);
    // UTF-16 to 8-bit text: with a null destination an upper bound of the bytes
    // (terminator not counted); else the bytes written including the terminator,
    // 0 when a character does not convert or the room is too small.
    static int32 wideStringToMultiByte(char8* destination, const char16* source, int32 destinationSize,
                                       uint32 codePage = 0);
    // Assigns a length-byte-prefixed text (8-bit).
    String& fromPascalString(const uint8* source);

    // Editing. Text of the other width follows the width rules: 8-bit text for a
    // 16-bit string is widened (code page 0); 16-bit text makes an 8-bit string
    // 16-bit first; a failed conversion changes nothing.
    String& append(const char8* text, int32 count = -1);
    String& append(const char16* text, int32 count = -1);
    String& append(const ConstString& other, int32 count = -1);
    String& append(char8 c, int32 count = 1);
    String& append(char16 c, int32 count = 1);
    String& insertAt(int32 index, const char8* text, int32 count = -1);
    String& insertAt(int32 index, const char16* text, int32 count = -1);
    String& insertAt(int32 index, const ConstString& other, int32 count = -1);
    // Replaces count characters at index (count < 0: to the end; 0: nothing).
    String& replace(int32 index, int32 count, const char8* text, int32 textCount = -1);
    String& replace(int32 index, int32 count, const char16* text, int32 textCount = -1);
    String& replace(int32 index, int32 count, const ConstString& other, int32 textCount = -1);
    // Replaces occurrences (exact case) and answers how many; the search goes on
    // behind each replacement.
    int32 replaceAll(const char8* text, const char8* replacement, bool all = true);
    int32 replaceAll(const char16* text, const char16* replacement, bool all = true);
    String& remove(int32 index = 0, int32 count = -1);
    // Stores c at index, growing the string with spaces when index is beyond
    // it; storing 0 cuts the string there.
    bool setChar(int32 index, char8 c);
    bool setChar(int32 index, char16 c);

    String& toUpper();
    String& toLower();
    String& toUpper(int32 index);
    String& toLower(int32 index);
    static char16 toUpper(char16 c);
    static char16 toLower(char16 c);

    enum TrimGroup
    {
        kTrimWhiteSpace = 0,
        kTrimNonAlphaNumeric = 1,
        kTrimNonAlpha = 2,
    };
    // Removes characters of the group from both ends; true when the length changed.
    bool trim(int32 group = kTrimWhiteSpace);
    // Replaces every character of the zero-terminated set (0 as replacement
    // means a space); true when one was replaced.
    bool replaceChars(const char16* set, char16 replacement);
    bool replaceChars(const char8* set, char8 replacement);
    // Removes every character of the set; false only when the set does not
    // convert to this width.
    bool removeChars(const char16* set);
    bool removeChars(const char8* set);

    // Formatting in the "C" locale. The 8-bit form keeps at most 4095 bytes and
    // makes the string 8-bit; the 16-bit form is our UTF-16 printf (%s and %S
    // take 16-bit text), keeps at most 4096 units, makes the string 16-bit and
    // leaves it empty when the format is invalid.
    String& printf(const char8* format, ...) __attribute__((format(printf, 2, 3)));
    String& printf(const char16* format, ...);
    // The 16-bit formatting into a caller's buffer of destinationSize units: at
    // most destinationSize - 1 units and a terminator. False when the format is
    // invalid (nothing written) or the result was cut to fit.
    static bool formatWide(char16* destination, int32 destinationSize, const char16* format, ...);

    // Numbers to text in the string's present width.
    String& printInt64(int64 value);
    // "%lf" without trailing zeros, keeping one decimal: 3 gives "3.0".
    String& printFloat(double value);
    // Gives a name the next number of its series: "Name" becomes "Name 01" and
    // "Name 09" "Name 10" (width 2, separator ' ', minimum 1). A separator of 0
    // appends the number alone. False, unchanged, for a width above 32.
    bool incrementTrailingNumber(uint32 width, char8 separator, int32 minimum);

    enum NormalizationForm
    {
        kNormalizationC = 0,
        kNormalizationD = 1,
        kNormalizationKC = 2,
        kNormalizationKD = 3,
    };
    // Unicode normalisation of 16-bit text (8-bit text answers false).
    bool normalize(int32 form);

    // Hands the block to the variant as an owned text; the string is left empty.
    void detachToVariant(::Variant& variant);
    // Numbers are printed, texts assigned; an object or empty variant empties the
    // string and answers false.
    bool fromVariant(const ::Variant& variant);

private:
    // True when `text` points into this string's block: such text must be
    // copied before the block moves.
    bool ownsPointer(const void* text) const;
    bool appendUnits8(const char8* text, int32 count);
    bool appendUnits16(const char16* text, int32 count);
    bool insertUnits(int32 index, const void* text, int32 count, bool wide);
    bool replaceUnits(int32 index, int32 count, const void* text, int32 textCount, bool wide);
    bool storeChar(int32 index, char16 c, bool wide);
    int32 replaceAllUnits(const ConstString& text, const ConstString& replacement, bool all);
    bool replaceCharsIn(const String& set, char16 replacement);
    bool removeCharsIn(const String& set);
    bool printAscii(const char8* text);
    void freeBlock();
};

String operator+(const ConstString& first, const ConstString& second);
String operator+(const ConstString& first, const char8* second);

} // namespace Veltraxon
