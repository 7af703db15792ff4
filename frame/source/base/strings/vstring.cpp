// Representation, construction, the owned block, width conversion and copying
// out. Searching is in stringsearch.cpp, editing in stringedit.cpp, formatting
// and number text in stringformat.cpp.

#include "base/strings/vstring.h"

#include "base/strings/systemencoding.h"
#include "base/strings/variant.h"
#include "platform/text/charclass.h"
#include "platform/text/platformstring.h"
#include "platform/text/textcodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Veltraxon
{
namespace
{

// Lets text16 hand out a readable, terminated text where there is none, instead of null.
const char16 kEmptyText16[1] = {0};

// Code page 0 is resolved at each call, so a conversion follows the system encoding of that
// moment. Numbers outside the list do not fail: 1250, for one, is handled as ASCII.
uint32 encodingForCodePage(uint32 codePage)
{
    switch (codePage)
    {
    case 0:
        return SystemEncoding::get();
    case 2:
        return Platform::kStringEncodingMacRoman;
    case 932:
        return Platform::kStringEncodingShiftJisX0213;
    case 1252:
        return Platform::kStringEncodingWindowsLatin1;
    case 10029:
        return Platform::kStringEncodingMacCentralEurope;
    case 65001:
        return Platform::kStringEncodingUtf8;
    default:
        return Platform::kStringEncodingAscii;
    }
}

bool codecForCodePage(uint32 codePage, Platform::TextEncoding& codec)
{
    return Platform::codecForEncoding(encodingForCodePage(codePage), codec);
}

// The codec's conversions, with running out of memory as one more failure.
bool decode(Platform::TextEncoding codec, const char8* text, int32 length, std::u16string& out)
{
    // The length must not be negative, as the cast would turn -1 into an enormous size. Callers
    // pass results of measure, which start at 0.
    try
    {
        return Platform::decodeText(codec, text, static_cast<std::size_t>(length), out);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool encode(Platform::TextEncoding codec, const char16* text, int32 length, std::string& out)
{
    try
    {
        return Platform::encodeText(codec, text, static_cast<std::size_t>(length), out);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

} // namespace

//------------------------------------------------------------------------------
// ConstString

ConstString::ConstString(const char8* text) : buffer(const_cast<char8*>(text)), lengthWord(0)
{
    // The text is borrowed and scanned once: the view must not outlive it, and a later change of
    // its length goes unnoticed.
    setLengthField(measure(text));
}

ConstString::ConstString(const char16* text) : buffer(const_cast<char16*>(text)), lengthWord(kWideFlag)
{
    setLengthField(measure(text));
}

// A view of the tail of another text in the same memory. The offset counts units: 2 on a wide text
// of 6 moves the pointer by 4 bytes and leaves a length of 4. An offset past the end gives an
// empty view.
ConstString::ConstString(const ConstString& other, int32 offset)
    : buffer(other.buffer), lengthWord(other.lengthWord)
{
    if (offset <= 0) return;
    int32 length = other.len();
    if (offset > length) offset = length;
    if (buffer)
    {
        std::size_t bytes = static_cast<std::size_t>(offset) * (isWide() ? 2 : 1);
        buffer = static_cast<char*>(buffer) + bytes;
    }
    setLengthField(length - offset);
}

// Borrows the variant's text, which is freed when an owning variant is cleared or destroyed.
// Numbers and objects give an empty narrow view.
ConstString::ConstString(const ::Variant& variant) : buffer(nullptr), lengthWord(0)
{
    switch (variant.getKind())
    {
    case ::Variant::kString8:
        buffer = const_cast<char8*>(variant.string8);
        setLengthField(measure(variant.string8));
        break;
    case ::Variant::kString16:
        buffer = const_cast<char16*>(variant.string16);
        setWideFlag(true);
        setLengthField(measure(variant.string16));
        break;
    default:
        break;
    }
}

// Nothing is converted here, so a wide text reads as empty; String's own version converts first.
const char8* ConstString::text8() const
{
    return (!isWide() && buffer) ? buffer8() : "";
}

const char16* ConstString::text16() const
{
    return (isWide() && buffer) ? buffer16() : kEmptyText16;
}

// Positions from len() on read as 0, like a terminator, so the text itself need not have one
// there.
char8 ConstString::getChar8(int32 index) const
{
    if (isWide() || !buffer || index < 0 || index >= len()) return 0;
    return buffer8()[index];
}

char16 ConstString::getChar16(int32 index) const
{
    if (!isWide() || !buffer || index < 0 || index >= len()) return 0;
    return buffer16()[index];
}

// A negative limit means kMaxLength. With limit 3, "Volume" gives 3 and "Hi" gives 2; nothing past
// the limit is read, so a text at least that long needs no terminator.
int32 ConstString::measure(const char8* text, int32 limit)
{
    if (!text) return 0;
    std::size_t most = (limit < 0 || limit > kMaxLength) ? kMaxLength : static_cast<std::size_t>(limit);
    return static_cast<int32>(strnlen(text, most));
}

int32 ConstString::measure(const char16* text, int32 limit)
{
    if (!text) return 0;
    int32 most = (limit < 0 || limit > kMaxLength) ? kMaxLength : limit;
    int32 length = 0;
    while (length < most && text[length])
        ++length;
    return length;
}

// Goes through the system encoding and succeeds only when the byte becomes exactly one unit;
// otherwise the result is untouched. Zero is answered directly because an empty source converts to
// 0 units, which would look like a failure.
bool ConstString::widenChar(char8 c, char16& result)
{
    if (c == 0)
    {
        result = 0;
        return true;
    }
    const char8 source[2] = {c, 0};
    // Room for two units and a terminator: a byte that decodes to two returns 2 and is refused,
    // while a shorter buffer would cut it to 1 and let it pass.
    char16 wide[3] = {};
    if (String::multiByteToWideString(wide, source, 3, 0) != 1) return false;
    result = wide[0];
    return true;
}

bool ConstString::narrowChar(char16 c, char8& result)
{
    // An empty source would yield its terminator alone, a count of 1, and fail the test for 2
    // below.
    if (c == 0)
    {
        result = 0;
        return true;
    }
    const char16 source[2] = {c, 0};
    char8 narrow[8] = {};
    // Exactly one byte and its terminator.
    if (String::wideStringToMultiByte(narrow, source, sizeof narrow, 0) != 2) return false;
    result = narrow[0];
    return true;
}

// Every position from the end on counts as a terminator: on "abc", index 3 matches 0 and nothing
// else. On a wide text the character is widened first, and one without a single-unit form matches
// nothing.
bool ConstString::testChar(int32 index, char8 c) const
{
    if (index < 0) return false;
    if (index >= len()) return c == 0;
    if (!isWide()) return buffer8()[index] == c;
    char16 wide;
    return widenChar(c, wide) && buffer16()[index] == wide;
}

bool ConstString::testChar(int32 index, char16 c) const
{
    if (index < 0) return false;
    if (index >= len()) return c == 0;
    if (isWide()) return buffer16()[index] == c;
    char8 narrow;
    return narrowChar(c, narrow) && buffer8()[index] == narrow;
}

bool ConstString::isDigitAt(int32 index) const
{
    if (!buffer || index < 0 || index >= len()) return false;
    return isWide() ? Platform::isDigit16(buffer16()[index]) : Platform::isDigitC(buffer8()[index]);
}

// Returns false and leaves the destination alone when there is nothing to take. A negative index
// means the start, a negative or too large count the rest: index 2 and count 10 on 6 units ask for
// 4. The destination may be this very string, since assign handles a source inside its own block.
bool ConstString::extract(int32 index, int32 count, String& destination) const
{
    int32 length = len();
    if (!buffer || length == 0 || index >= length) return false;
    if (index < 0) index = 0;
    // Comparing with length - index avoids index + count, which could overflow for a large count.
    if (count < 0 || count > length - index) count = length - index;
    if (isWide())
        destination.assign(buffer16() + index, count, false);
    else
        destination.assign(buffer8() + index, count, false);
    return true;
}

// Index and count apply to the converted text, so for a wide source they are bytes of its system
// encoding, not units. With 10 bytes, index 4, count -1 and a destination of 4, the remaining 6
// are cut to 3 plus the terminator, and 3 is returned.
int32 ConstString::copyTo8(char8* destination, int32 destinationSize, int32 index, int32 count) const
{
    if (!destination || destinationSize <= 0) return 0;
    // Terminated at once, so the early returns below leave a valid empty text.
    destination[0] = 0;
    if (!buffer) return 0;
    String narrow;
    const ConstString* source = this;
    if (isWide())
    {
        narrow.assign(*this);
        if (!narrow.toMultiByte(0)) return 0;
        source = &narrow;
    }
    int32 length = source->len();
    if (index < 0) index = 0;
    if (index >= length) return 0;
    int32 n = (count < 0 || count > length - index) ? length - index : count;
    if (n > destinationSize - 1) n = destinationSize - 1;
    std::memcpy(destination, source->buffer8() + index, static_cast<std::size_t>(n));
    destination[n] = 0;
    return n;
}

// Clips as copyTo8 does, but destinationSize, index and count are in 16-bit units.
int32 ConstString::copyTo16(char16* destination, int32 destinationSize, int32 index, int32 count) const
{
    if (!destination || destinationSize <= 0) return 0;
    destination[0] = 0;
    if (!buffer) return 0;
    String wide;
    const ConstString* source = this;
    if (!isWide())
    {
        wide.assign(*this);
        if (!wide.toWideString(0)) return 0;
        source = &wide;
    }
    int32 length = source->len();
    if (index < 0) index = 0;
    if (index >= length) return 0;
    int32 n = (count < 0 || count > length - index) ? length - index : count;
    if (n > destinationSize - 1) n = destinationSize - 1;
    std::memcpy(destination, source->buffer16() + index, static_cast<std::size_t>(n) * sizeof(char16));
    destination[n] = 0;
    return n;
}

// The destination needs 256 bytes: a length byte and up to 255 characters. A text of 300 is cut to
// 255.
void ConstString::toPascalString(uint8* destination) const
{
    if (!destination) return;
    destination[0] = 0;
    if (!buffer) return;
    String narrow;
    const ConstString* source = this;
    if (isWide())
    {
        narrow.assign(*this);
        if (!narrow.toMultiByte(0)) return;
        source = &narrow;
    }
    int32 n = source->len() > 255 ? 255 : source->len();
    destination[0] = static_cast<uint8>(n);
    if (n > 0) std::memcpy(destination + 1, source->buffer8(), static_cast<std::size_t>(n));
    // A terminator is added where it fits: after 254 characters it lands in byte 255, after 255
    // there is no room.
    if (n + 1 < 256) destination[n + 1] = 0;
}

//------------------------------------------------------------------------------
// String: construction and assignment

String::String() : ConstString() {}

String::String(const char8* text, int32 count, bool isTerminated) : ConstString()
{
    // Settles the width for a null text too, when assign does not run.
    setWideFlag(false);
    if (text) assign(text, count, isTerminated);
}

String::String(const char16* text, int32 count, bool isTerminated) : ConstString()
{
    if (text) assign(text, count, isTerminated);
}

String::String(const ConstString& other, int32 count) : ConstString()
{
    // Set first, so the width matches the source even if memory runs out and the string stays
    // empty.
    setWideFlag(other.isWide());
    assign(other, count);
}

String::String(const String& other) : ConstString()
{
    setWideFlag(other.isWide());
    assign(other);
}

String::String(String&& other) noexcept : ConstString()
{
    take(other);
}

String::String(const ::Variant& variant) : ConstString()
{
    fromVariant(variant);
}

String::~String()
{
    freeBlock();
}

String& String::operator=(const String& other)
{
    if (this != &other) assign(other);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    take(other);
    return *this;
}

// Length and width still describe the old block afterwards, so code that goes on using the string
// must set them next.
void String::freeBlock()
{
    std::free(buffer);
    buffer = nullptr;
}

// The terminator belongs to the range: 3 wide units cover 8 bytes. Addresses are compared as
// integers because the order of unrelated pointers is not defined.
bool String::ownsPointer(const void* text) const
{
    if (!buffer || !text) return false;
    auto start = reinterpret_cast<std::uintptr_t>(buffer);
    auto end = start + (static_cast<std::uintptr_t>(len()) + 1) * (isWide() ? 2 : 1);
    auto p = reinterpret_cast<std::uintptr_t>(text);
    return p >= start && p < end;
}

// With isTerminated, count is only a limit and copying stops at a terminator. Without it exactly
// count characters are copied, zeros included, and a negative count changes nothing. When memory
// runs out the old text stays.
String& String::assign(const char8* text, int32 count, bool isTerminated)
{
    int32 n;
    if (isTerminated)
        n = measure(text, count);
    else if (count < 0)
        return *this;
    else
        n = text ? count : 0;
    if (n > kMaxLength) return *this;
    if (ownsPointer(text))
    {
        // Our own text: as it stands there is nothing to do; a part of it is
        // copied out first, since resizing may move the block.
        if (text == buffer && n == len() && !isWide()) return *this;
        String copy(text, n, false);
        // A copy that got no memory has length 0 instead of n; the present text is then kept.
        if (copy.len() == n) take(copy);
        return *this;
    }
    if (n == 0)
    {
        resize(0, false);
        return *this;
    }
    if (!resize(n, false)) return *this;
    std::memcpy(buffer, text, static_cast<std::size_t>(n));
    static_cast<char8*>(buffer)[n] = 0;
    // For a nonzero size resize does not store the length, so it is set once the characters are in
    // place.
    setLengthField(n);
    return *this;
}

String& String::assign(const char16* text, int32 count, bool isTerminated)
{
    int32 n;
    if (isTerminated)
        n = measure(text, count);
    else if (count < 0)
        return *this;
    else
        n = text ? count : 0;
    if (n > kMaxLength) return *this;
    if (ownsPointer(text))
    {
        if (text == buffer && n == len() && isWide()) return *this;
        String copy(text, n, false);
        if (copy.len() == n) take(copy);
        return *this;
    }
    if (n == 0)
    {
        resize(0, true);
        return *this;
    }
    if (!resize(n, true)) return *this;
    std::memcpy(buffer, text, static_cast<std::size_t>(n) * sizeof(char16));
    static_cast<char16*>(buffer)[n] = 0;
    setLengthField(n);
    return *this;
}

// Count can shorten the text but not extend it. Copying also stops at the first zero, so a source
// with one inside arrives shorter.
String& String::assign(const ConstString& other, int32 count)
{
    int32 n = other.len();
    if (count >= 0 && count < n) n = count;
    if (other.isWide()) return assign(other.buffer16(), n, true);
    return assign(other.buffer8(), n, true);
}

// A count below 1 empties the string; one that is too large, or a lack of memory, leaves it as it
// was.
String& String::fill(char8 c, int32 count)
{
    if (count < 1)
    {
        resize(0, false);
        return *this;
    }
    if (!resize(count, false)) return *this;
    std::memset(buffer, c, static_cast<std::size_t>(count));
    static_cast<char8*>(buffer)[count] = 0;
    setLengthField(count);
    return *this;
}

String& String::fill(char16 c, int32 count)
{
    if (count < 1)
    {
        resize(0, true);
        return *this;
    }
    if (!resize(count, true)) return *this;
    auto* units = static_cast<char16*>(buffer);
    // memset repeats a single byte, so 16-bit units are written one by one.
    for (int32 i = 0; i < count; ++i)
        units[i] = c;
    units[count] = 0;
    setLengthField(count);
    return *this;
}

//------------------------------------------------------------------------------
// String: the owned block

bool String::resize(int32 newLength, bool wide, bool pad)
{
    // This makes room and sets the width, but converts no characters and stores no length other
    // than 0: the caller fills the block and then sets the length. On failure nothing has changed.
    if (newLength < 0 || newLength > kMaxLength) return false;
    if (newLength == 0)
    {
        freeBlock();
        setWideFlag(wide);
        setLengthField(0);
        return true;
    }
    std::size_t newSize = (static_cast<std::size_t>(newLength) + 1) * (wide ? 2 : 1);
    int32 oldLength = 0;
    if (!buffer)
    {
        void* block = std::malloc(newSize);
        if (!block) return false;
        buffer = block;
    }
    else
    {
        oldLength = len();
        std::size_t oldSize = (static_cast<std::size_t>(oldLength) + 1) * (isWide() ? 2 : 1);
        // Sizes are compared in bytes: 7 narrow characters and 3 wide ones both need 8, so a
        // switch between them keeps the block.
        if (oldSize != newSize)
        {
            void* block = std::realloc(buffer, newSize);
            // A failed realloc leaves the old block valid, so buffer is replaced only after this
            // check.
            if (!block) return false;
            buffer = block;
        }
    }
    setWideFlag(wide);
    if (wide)
    {
        auto* units = static_cast<char16*>(buffer);
        // Growing from 2 to 5 with padding puts spaces at 2, 3 and 4 and the terminator at 5.
        if (pad)
            for (int32 i = oldLength; i < newLength; ++i)
                units[i] = u' ';
        // Without earlier text the block starts with a terminator, so measuring it before it is
        // filled gives 0 instead of reading uninitialised memory.
        if (oldLength == 0 && !pad) units[0] = 0;
        units[newLength] = 0;
    }
    else
    {
        auto* bytes = static_cast<char8*>(buffer);
        if (pad && newLength > oldLength)
            std::memset(bytes + oldLength, ' ', static_cast<std::size_t>(newLength - oldLength));
        if (oldLength == 0 && !pad) bytes[0] = 0;
        bytes[newLength] = 0;
    }
    return true;
}

// The string becomes the owner of the block, which must come from malloc or realloc and hold a
// terminated text of the given width. Null empties the string.
void String::takeBuffer(void* block, bool wide)
{
    // The string's own block may be handed back; it is then measured again, not freed.
    if (block != buffer) freeBlock();
    buffer = block;
    setWideFlag(wide);
    if (!block)
    {
        setLengthField(0);
        return;
    }
    int32 length =
        wide ? measure(static_cast<const char16*>(block)) : measure(static_cast<const char8*>(block));
    // Longer texts than a length field holds are cut at its limit.
    if (length == kMaxLength)
    {
        // A measured length of kMaxLength means the block has a unit at that index, either the
        // terminator or the first one to drop, so this write stays inside it.
        if (wide)
            static_cast<char16*>(block)[length] = 0;
        else
            static_cast<char8*>(block)[length] = 0;
    }
    setLengthField(length);
}

// Moves the block without allocating, so it cannot fail. The other string must lose its pointer,
// or both destructors would free the same block; it stays usable as an empty string of its width.
void String::take(String& other)
{
    if (&other == this) return;
    freeBlock();
    buffer = other.buffer;
    setWideFlag(other.isWide());
    setLengthField(other.len());
    other.buffer = nullptr;
    other.setLengthField(0);
}

// The caller now owns the block and must pass it to free; it is null if the string had none. The
// width flag stays as it was.
void* String::detachBuffer()
{
    void* block = buffer;
    buffer = nullptr;
    setLengthField(0);
    return block;
}

// For use after writing into the block directly. The length becomes the position of the first
// zero, so there must be one; resize puts one at the end of the room it makes.
void String::updateLength()
{
    if (!buffer)
        setLengthField(0);
    else
        setLengthField(isWide() ? measure(buffer16()) : measure(buffer8()));
}

//------------------------------------------------------------------------------
// String: width conversion

const char8* String::text8() const
{
    // Although the method is const, the string itself turns narrow and its wide block is freed,
    // which ends the life of pointers from an earlier text16. If the conversion fails, the text
    // stays wide and the base class answers with an empty one.
    if (isWide()) const_cast<String*>(this)->toMultiByte(0);
    return ConstString::text8();
}

const char16* String::text16() const
{
    if (!isWide()) const_cast<String*>(this)->toWideString(0);
    return ConstString::text16();
}

// The index counts bytes of the converted text, which need not match positions in the wide one.
char8 String::getChar8(int32 index) const
{
    if (isWide()) const_cast<String*>(this)->toMultiByte(0);
    return ConstString::getChar8(index);
}

char16 String::getChar16(int32 index) const
{
    if (!isWide()) const_cast<String*>(this)->toWideString(0);
    return ConstString::getChar16(index);
}

bool String::toWideString(uint32 codePage)
{
    // The code page names the encoding of the stored bytes, so it has no meaning for a text that
    // is already wide.
    if (isWide()) return true;
    // Decoding to no units counts as a failure further down, so an empty string just changes its
    // width here.
    if (len() == 0)
    {
        resize(0, true);
        return true;
    }
    Platform::TextEncoding codec;
    if (!codecForCodePage(codePage, codec)) return false;
    // The text is converted up to its terminator.
    int32 bytes = measure(buffer8(), len());
    std::u16string units;
    if (bytes == 0 || !decode(codec, buffer8(), bytes, units)) return false;
    if (units.empty() || units.size() > static_cast<std::size_t>(kMaxLength)) return false;
    auto* block = static_cast<char16*>(std::malloc((units.size() + 1) * sizeof(char16)));
    if (!block) return false;
    std::memcpy(block, units.data(), units.size() * sizeof(char16));
    block[units.size()] = 0;
    // The old block goes only once the new one is complete, so every failure above leaves the
    // string unchanged.
    freeBlock();
    buffer = block;
    setWideFlag(true);
    setLengthField(measure(block));
    return true;
}

bool String::toMultiByte(uint32 codePage)
{
    if (!isWide())
    {
        // Narrow text is taken to be in the system encoding already, which is what code page 0
        // asks for.
        if (codePage == 0) return true;
        // From the system encoding to another code page, through UTF-16; the
        // string changes only when both steps succeed.
        String converted(*this);
        // The copy is wide by the time toMultiByte runs on it, so that call takes the path below
        // and does not come back here.
        if (!converted.toWideString(0) || !converted.toMultiByte(codePage)) return false;
        take(converted);
        return true;
    }
    if (len() == 0)
    {
        resize(0, false);
        return true;
    }
    Platform::TextEncoding codec;
    if (!codecForCodePage(codePage, codec)) return false;
    int32 units = measure(buffer16(), len());
    std::string bytes;
    if (!encode(codec, buffer16(), units, bytes)) return false;
    // Unlike in toWideString, an empty result is a success and empties the string.
    if (bytes.empty())
    {
        resize(0, false);
        return true;
    }
    if (bytes.size() > static_cast<std::size_t>(kMaxLength)) return false;
    auto* block = static_cast<char8*>(std::malloc(bytes.size() + 1));
    if (!block) return false;
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    freeBlock();
    buffer = block;
    setWideFlag(false);
    setLengthField(measure(block));
    return true;
}

// The bytes are first stored narrow, then converted in place. When they cannot be decoded the
// answer is false and they remain as a narrow text.
bool String::fromUtf8(const char8* text)
{
    assign(text);
    return toWideString(65001);
}

// Returns the number of units without the terminator, or 0 on failure, when the destination is
// left untouched. A null destination asks for the full count.
int32 String::multiByteToWideString(char16* destination, const char8* source, int32 destinationSize,
                                    uint32 codePage)
{
    Platform::TextEncoding codec;
    if (!codecForCodePage(codePage, codec)) return 0;
    int32 bytes = measure(source);
    std::u16string units;
    if (!decode(codec, source ? source : "", bytes, units)) return 0;
    if (units.empty() || units.size() > static_cast<std::size_t>(kMaxLength)) return 0;
    auto n = static_cast<int32>(units.size());
    if (!destination) return n;
    if (destinationSize <= 1) return 0;
    // A text that is too long is cut: 5 units into a destination of 4 store 3 and the terminator,
    // and 3 is returned.
    if (n > destinationSize - 1) n = destinationSize - 1;
    std::memcpy(destination, units.data(), static_cast<std::size_t>(n) * sizeof(char16));
    destination[n] = 0;
    return n;
}

// The result counts the terminator, unlike that of multiByteToWideString, so an empty text gives 1
// and 0 means failure.
int32 String::wideStringToMultiByte(char8* destination, const char16* source, int32 destinationSize,
                                    uint32 codePage)
{
    if (!source) return 0;
    Platform::TextEncoding codec;
    if (!codecForCodePage(codePage, codec)) return 0;
    int32 units = measure(source);
    // Without a destination nothing is encoded: the answer is the codec's upper bound for this
    // many units, which may exceed the bytes finally written.
    if (!destination)
    {
        std::size_t most = Platform::maxEncodedBytes(codec, static_cast<std::size_t>(units));
        return most > static_cast<std::size_t>(kMaxLength) ? kMaxLength : static_cast<int32>(most);
    }
    std::string bytes;
    if (!encode(codec, source, units, bytes)) return 0;
    // Nothing is cut here: 5 bytes need a destination of 6, and with 5 the call returns 0 and
    // writes nothing.
    if (destinationSize <= 0 || bytes.size() + 1 > static_cast<std::size_t>(destinationSize)) return 0;
    std::memcpy(destination, bytes.data(), bytes.size());
    destination[bytes.size()] = 0;
    return static_cast<int32>(bytes.size() + 1);
}

// The first byte is the length and the characters follow without needing a terminator; zeros among
// them are copied too. Null empties the string and makes it narrow.
String& String::fromPascalString(const uint8* source)
{
    if (!source) return assign(static_cast<const char8*>(nullptr));
    return assign(reinterpret_cast<const char8*>(source + 1), source[0], false);
}

} // namespace Veltraxon
