// Editing. Every operation decides what happens when the string and its
// argument differ in width:
// - 8-bit text for a 16-bit string is widened in a temporary copy (code page 0);
// - 16-bit text makes an 8-bit string 16-bit first, for good;
// - a single 16-bit character for an 8-bit string must narrow to one byte;
// - counts given with a text count characters of the width finally used.
// A failed conversion changes nothing. Text that lies inside the string's own
// block is copied before the block is resized, since resizing may move it.

#include "base/strings/vstring.h"

#include "platform/text/charclass.h"

#include <cstring>

namespace Veltraxon
{
namespace
{

std::size_t unitSize(bool wide)
{
    return wide ? sizeof(char16) : 1;
}

} // namespace

//------------------------------------------------------------------------------
// Appending

bool String::appendUnits8(const char8* text, int32 count)
{
    // Expects `text` outside the string's block and a string that is already 8-bit or empty. The
    // length is read before the resize, because it marks where the new bytes begin.
    int32 length = len();
    // Subtracting from kMaxLength instead of adding to the length keeps the test free of integer
    // overflow, however large `count` is.
    if (count < 1 || count > kMaxLength - length) return false;
    if (!resize(length + count, false)) return false;
    auto* bytes = static_cast<char8*>(buffer);
    std::memcpy(bytes + length, text, static_cast<std::size_t>(count));
    bytes[length + count] = 0;
    setLengthField(length + count);
    return true;
}

bool String::appendUnits16(const char16* text, int32 count)
{
    int32 length = len();
    if (count < 1 || count > kMaxLength - length) return false;
    if (!resize(length + count, true)) return false;
    auto* units = static_cast<char16*>(buffer);
    std::memcpy(units + length, text, static_cast<std::size_t>(count) * sizeof(char16));
    units[length + count] = 0;
    setLengthField(length + count);
    return true;
}

String& String::append(const char8* text, int32 count)
{
    // A string given its own buffer stays as it is. A pointer further into the block is treated as
    // text: with "abcd" and a pointer to the "c", the copy holds "cd" and the result is "abcdcd".
    if (text && text == buffer) return *this;
    if (ownsPointer(text))
    {
        String copy(text);
        return append(copy.buffer8(), count);
    }
    if (len() == 0) return assign(text, count);
    if (isWide())
    {
        // The count is applied after the widening: if 4 bytes become 2 units, a count of 3 covers
        // both units, not 3 bytes. When the copy does not widen, or holds no text, the string is
        // left alone.
        String wide(text);
        if (!wide.toWideString(0) || !wide.buffer) return *this;
        appendUnits16(wide.buffer16(), measure(wide.buffer16(), count));
        return *this;
    }
    appendUnits8(text, measure(text, count));
    return *this;
}

String& String::append(const char16* text, int32 count)
{
    if (text && text == buffer) return *this;
    if (ownsPointer(text))
    {
        String copy(text);
        return append(copy.buffer16(), count);
    }
    if (len() == 0) return assign(text, count);
    // Measured before any widening, so that a text with nothing to append does not turn an 8-bit
    // string into a 16-bit one.
    int32 n = measure(text, count);
    if (n < 1) return *this;
    if (!isWide() && !toWideString(0)) return *this;
    appendUnits16(text, n);
    return *this;
}

String& String::append(const ConstString& other, int32 count)
{
    if (other.isWide()) return append(other.buffer16(), count);
    return append(other.buffer8(), count);
}

String& String::append(char8 c, int32 count)
{
    if (count == 1)
    {
        const char8 text[2] = {c, 0};
        return append(text, 1);
    }
    // Zero characters would only hide behind the terminator.
    if (count < 1 || c == 0 || count > kMaxLength - len()) return *this;
    int32 length = len();
    if (isWide())
    {
        char16 wide;
        // The character is widened before the block grows, so a character without a 16-bit form
        // changes nothing.
        if (!widenChar(c, wide) || !resize(length + count, true)) return *this;
        auto* units = static_cast<char16*>(buffer);
        for (int32 i = 0; i < count; ++i)
            units[length + i] = wide;
        units[length + count] = 0;
    }
    else
    {
        if (!resize(length + count, false)) return *this;
        auto* bytes = static_cast<char8*>(buffer);
        std::memset(bytes + length, c, static_cast<std::size_t>(count));
        bytes[length + count] = 0;
    }
    setLengthField(length + count);
    return *this;
}

String& String::append(char16 c, int32 count)
{
    if (count == 1)
    {
        const char16 text[2] = {c, 0};
        return append(text, 1);
    }
    if (count < 1 || c == 0 || count > kMaxLength - len()) return *this;
    if (!isWide() && !toWideString(0)) return *this;
    // Read only after the widening, which may have reduced the number of characters; the new units
    // would otherwise start beyond the end of the text.
    int32 length = len();
    if (!resize(length + count, true)) return *this;
    auto* units = static_cast<char16*>(buffer);
    for (int32 i = 0; i < count; ++i)
        units[length + i] = c;
    units[length + count] = 0;
    setLengthField(length + count);
    return *this;
}

String operator+(const ConstString& first, const ConstString& second)
{
    // Works on a copy of `first`, so both operands stay unchanged. The width follows append: an
    // 8-bit `first` with a non-empty 16-bit `second` gives a 16-bit result.
    String result(first);
    result.append(second);
    return result;
}

String operator+(const ConstString& first, const char8* second)
{
    String result(first);
    result.append(second);
    return result;
}

//------------------------------------------------------------------------------
// Inserting and replacing

bool String::insertUnits(int32 index, const void* text, int32 count, bool wide)
{
    // Relies on the callers for an index that is not negative and for a `wide` that matches the
    // string's present width.
    int32 length = len();
    if (count < 1 || index > length || count > kMaxLength - length) return false;
    if (!resize(length + count, wide)) return false;
    std::size_t size = unitSize(wide);
    auto* bytes = static_cast<char*>(buffer);
    // The tail moves before the text is copied into the gap. Inserting "cd" at 2 into "abef" moves
    // "ef" from 2 to 4, fills units 2 and 3 and puts the terminator at 6. memmove is needed
    // because the two ranges may overlap.
    std::memmove(bytes + (index + count) * size, bytes + index * size,
                 static_cast<std::size_t>(length - index) * size);
    std::memcpy(bytes + index * size, text, static_cast<std::size_t>(count) * size);
    std::memset(bytes + (length + count) * size, 0, size);
    setLengthField(length + count);
    return true;
}

String& String::insertAt(int32 index, const char8* text, int32 count)
{
    if (index > len()) return *this;
    if (index < 0) index = 0;
    if (ownsPointer(text))
    {
        String copy(text);
        return insertAt(index, copy.buffer8(), count);
    }
    if (isWide())
    {
        String wide(text);
        if (!wide.toWideString(0) || !wide.buffer) return *this;
        insertUnits(index, wide.buffer, measure(wide.buffer16(), count), true);
        return *this;
    }
    insertUnits(index, text, measure(text, count), false);
    return *this;
}

String& String::insertAt(int32 index, const char16* text, int32 count)
{
    if (index > len()) return *this;
    if (index < 0) index = 0;
    if (ownsPointer(text))
    {
        String copy(text);
        return insertAt(index, copy.buffer16(), count);
    }
    int32 n = measure(text, count);
    if (n < 1) return *this;
    // Widening can shorten the string, so the index tested above may now lie behind the end.
    // insertUnits tests it again and then inserts nothing, though the string stays 16-bit.
    if (!isWide() && !toWideString(0)) return *this;
    insertUnits(index, text, n, true);
    return *this;
}

String& String::insertAt(int32 index, const ConstString& other, int32 count)
{
    if (other.isWide()) return insertAt(index, other.buffer16(), count);
    return insertAt(index, other.buffer8(), count);
}

bool String::replaceUnits(int32 index, int32 count, const void* text, int32 textCount, bool wide)
{
    int32 length = len();
    if (index < 0 || count < 0 || textCount < 0 || count > length - index) return false;
    int32 newLength = length - count + textCount;
    if (newLength > kMaxLength) return false;
    // A shorter result keeps the larger block until the next resize.
    if (newLength > length && !resize(newLength, wide)) return false;
    std::size_t size = unitSize(wide);
    auto* bytes = static_cast<char*>(buffer);
    // Growing comes first to make room, then the tail moves, then the text is copied. For "abcdef"
    // with index 1, count 2 and the text "XYZ", the length becomes 7, "def" moves from 3 to 4 and
    // the result is "aXYZdef".
    std::memmove(bytes + (index + textCount) * size, bytes + (index + count) * size,
                 static_cast<std::size_t>(length - index - count) * size);
    if (textCount > 0) std::memcpy(bytes + index * size, text, static_cast<std::size_t>(textCount) * size);
    std::memset(bytes + newLength * size, 0, size);
    setLengthField(newLength);
    return true;
}

String& String::replace(int32 index, int32 count, const char8* text, int32 textCount)
{
    if (!text || index > len()) return *this;
    if (index < 0) index = 0;
    // A negative or too large count means everything up to the end. A count of 0 does nothing, so
    // this cannot be used to insert; an empty text, on the other hand, deletes the range.
    if (count < 0 || count > len() - index) count = len() - index;
    if (count == 0) return *this;
    if (ownsPointer(text))
    {
        String copy(text);
        // An empty copy may have no block, and a null text would be taken as nothing to do. The
        // literal keeps it an empty text, so that the range is still deleted.
        return replace(index, count, copy.buffer8() ? copy.buffer8() : "", textCount);
    }
    if (isWide())
    {
        String wide(text);
        if (!wide.toWideString(0)) return *this;
        // An empty text may leave `wide.buffer` null; replaceUnits copies only when the measured
        // count is above 0.
        replaceUnits(index, count, wide.buffer, measure(wide.buffer16(), textCount), true);
        return *this;
    }
    replaceUnits(index, count, text, measure(text, textCount), false);
    return *this;
}

String& String::replace(int32 index, int32 count, const char16* text, int32 textCount)
{
    if (!text || index > len()) return *this;
    if (index < 0) index = 0;
    if (count == 0) return *this;
    if (ownsPointer(text))
    {
        String copy(text);
        return replace(index, count, copy.buffer16() ? copy.buffer16() : u"", textCount);
    }
    // Widening may shorten the text (two bytes to one unit): the range is
    // fitted to the text as it is afterwards.
    if (!isWide() && !toWideString(0)) return *this;
    if (index > len()) return *this;
    if (count < 0 || count > len() - index) count = len() - index;
    if (count == 0) return *this;
    replaceUnits(index, count, text, measure(text, textCount), true);
    return *this;
}

String& String::replace(int32 index, int32 count, const ConstString& other, int32 textCount)
{
    // A view without text is still a text: the empty one.
    if (other.isWide()) return replace(index, count, other.buffer16() ? other.buffer16() : u"", textCount);
    return replace(index, count, other.buffer8() ? other.buffer8() : "", textCount);
}

int32 String::replaceAllUnits(const ConstString& text, const ConstString& replacement, bool all)
{
    // Both texts must have this string's width and lie outside its block, which the two callers
    // see to by making copies.
    int32 findLength = text.len();
    int32 replaceLength = replacement.len();
    int32 replaced = 0;
    // The search goes on behind the inserted text, so a replacement that contains the search text
    // is not replaced again. Replacing "a" by "aa" in "aba" gives "aaba", continues at 2, and ends
    // as "aabaa" with 2 replacements.
    for (int32 pos = findNext(0, text, -1, false); pos >= 0;
         pos = findNext(pos + replaceLength, text, -1, false))
    {
        if (!replaceUnits(pos, findLength, replacement.buffer, replaceLength, isWide())) break;
        ++replaced;
        if (!all) break;
    }
    return replaced;
}

int32 String::replaceAll(const char8* text, const char8* replacement, bool all)
{
    if (!text || !replacement) return 0;
    // Copies keep the texts apart from the block they may lie in, and give
    // them this string's width.
    String find(text), with(replacement);
    if (isWide() && (!find.toWideString(0) || !with.toWideString(0))) return 0;
    return replaceAllUnits(find, with, all);
}

int32 String::replaceAll(const char16* text, const char16* replacement, bool all)
{
    if (!text || !replacement) return 0;
    String find(text), with(replacement);
    // The string is widened before the search, so it becomes 16-bit even when the text is not
    // found.
    if (!isWide() && !toWideString(0)) return 0;
    return replaceAllUnits(find, with, all);
}

String& String::remove(int32 index, int32 count)
{
    int32 length = len();
    if (!buffer || length == 0 || index >= length || count == 0) return *this;
    if (index < 0) index = 0;
    // For "abcdef" with index 1 and count 2, three units move from 3 to 1, the terminator goes to
    // 4 and the text is "adef". A negative count removes up to the end.
    if (count < 0 || count > length - index) count = length - index;
    std::size_t size = unitSize(isWide());
    auto* bytes = static_cast<char*>(buffer);
    std::memmove(bytes + index * size, bytes + (index + count) * size,
                 static_cast<std::size_t>(length - index - count) * size);
    int32 newLength = length - count;
    std::memset(bytes + newLength * size, 0, size);
    // Shrinks the block (still sized for the old length), or frees it.
    resize(newLength, isWide());
    updateLength();
    return *this;
}

//------------------------------------------------------------------------------
// Single characters

bool String::storeChar(int32 index, char16 c, bool wide)
{
    int32 length = len();
    // Storing 0 ends the text at `index`. At the present end nothing has to change; behind it the
    // text is lengthened to `index` characters; inside it the zero is written below and
    // updateLength finds the shorter length.
    if (c == 0)
    {
        if (index == length) return true;
        if (index > length)
        {
            if (!resize(index, wide, true)) return false;
            setLengthField(index);
            return true;
        }
    }
    else if (index >= length)
    {
        // The upper limit is tested first, so index + 1 cannot overflow. With 3 characters and
        // index 5, the block is sized for 6 and the length becomes 6 before the character is
        // stored.
        if (index >= kMaxLength || !resize(index + 1, wide, true)) return false;
        setLengthField(index + 1);
    }
    if (!buffer) return false;
    if (wide)
        static_cast<char16*>(buffer)[index] = c;
    else
        static_cast<char8*>(buffer)[index] = static_cast<char8>(c);
    if (c == 0) updateLength();
    return true;
}

bool String::setChar(int32 index, char8 c)
{
    if (index < 0) return false;
    // The cast to unsigned keeps bytes from 0x80 up positive on their way through char16;
    // storeChar turns them back into the same byte.
    if (!isWide()) return storeChar(index, static_cast<unsigned char>(c), false);
    // Converted before anything changes, so that a character without a 16-bit
    // form leaves the string as it was and answers false.
    char16 wide;
    return widenChar(c, wide) && storeChar(index, wide, true);
}

bool String::setChar(int32 index, char16 c)
{
    if (index < 0) return false;
    if (isWide()) return storeChar(index, c, true);
    char8 narrow;
    return narrowChar(c, narrow) && storeChar(index, static_cast<unsigned char>(narrow), false);
}

//------------------------------------------------------------------------------
// Case

String& String::toUpper()
{
    // Each unit is replaced by one unit, so the length never changes and the halves of a surrogate
    // pair are mapped separately.
    int32 length = buffer ? len() : 0;
    if (isWide())
        for (int32 i = 0; i < length; ++i)
            static_cast<char16*>(buffer)[i] = Platform::toUpper16(buffer16()[i]);
    else
        for (int32 i = 0; i < length; ++i)
            static_cast<char8*>(buffer)[i] = Platform::toUpperC(buffer8()[i]);
    return *this;
}

String& String::toLower()
{
    int32 length = buffer ? len() : 0;
    if (isWide())
        for (int32 i = 0; i < length; ++i)
            static_cast<char16*>(buffer)[i] = Platform::toLower16(buffer16()[i]);
    else
        for (int32 i = 0; i < length; ++i)
            static_cast<char8*>(buffer)[i] = Platform::toLowerC(buffer8()[i]);
    return *this;
}

String& String::toUpper(int32 index)
{
    if (!buffer || index < 0 || index >= len()) return *this;
    if (isWide())
        static_cast<char16*>(buffer)[index] = Platform::toUpper16(buffer16()[index]);
    else
        static_cast<char8*>(buffer)[index] = Platform::toUpperC(buffer8()[index]);
    return *this;
}

String& String::toLower(int32 index)
{
    if (!buffer || index < 0 || index >= len()) return *this;
    if (isWide())
        static_cast<char16*>(buffer)[index] = Platform::toLower16(buffer16()[index]);
    else
        static_cast<char8*>(buffer)[index] = Platform::toLowerC(buffer8()[index]);
    return *this;
}

char16 String::toUpper(char16 c)
{
    return Platform::toUpper16(c);
}

char16 String::toLower(char16 c)
{
    return Platform::toLower16(c);
}

//------------------------------------------------------------------------------
// Trimming and character sets

bool String::trim(int32 group)
{
    int32 length = len();
    if (!buffer || length == 0) return false;
    if (group < kTrimWhiteSpace || group > kTrimNonAlpha) return false;
    bool wide = isWide();
    // The white-space group removes what belongs to its class, the other two remove what does not
    // belong to theirs. Only the ends are tested, so such characters between kept ones stay.
    auto removable = [&](int32 i)
    {
        if (wide)
        {
            char16 c = buffer16()[i];
            return group == kTrimWhiteSpace        ? Platform::isSpace16(c)
                   : group == kTrimNonAlphaNumeric ? !Platform::isAlnum16(c)
                                                   : !Platform::isAlpha16(c);
        }
        char8 c = buffer8()[i];
        return group == kTrimWhiteSpace        ? Platform::isSpaceC(c)
               : group == kTrimNonAlphaNumeric ? !Platform::isAlnumC(c)
                                               : !Platform::isAlphaC(c);
    };
    int32 first = 0;
    // The text "  ab c " has 7 characters: `first` stops at 2, `last` at 6, and 4 characters
    // remain. If everything is removable, `first` reaches the length and the second loop does not
    // run, giving 0.
    while (first < length && removable(first))
        ++first;
    int32 last = length;
    while (last > first && removable(last - 1))
        --last;
    int32 newLength = last - first;
    if (newLength == length) return false;
    std::size_t size = unitSize(wide);
    auto* bytes = static_cast<char*>(buffer);
    std::memmove(bytes, bytes + first * size, static_cast<std::size_t>(newLength) * size);
    std::memset(bytes + newLength * size, 0, size);
    resize(newLength, wide);
    setLengthField(newLength);
    return true;
}

bool String::replaceCharsIn(const String& set, char16 replacement)
{
    int32 length = len();
    int32 setLength = set.buffer ? set.len() : 0;
    bool replaced = false;
    for (int32 i = 0; i < length; ++i)
    {
        // Both sides are read as unsigned, so bytes from 0x80 up are not sign-extended before they
        // are compared. `set` must have this string's width, because isWide() of this string
        // decides how its buffer is read.
        char16 c = isWide() ? buffer16()[i] : static_cast<unsigned char>(buffer8()[i]);
        for (int32 k = 0; k < setLength; ++k)
        {
            char16 member = isWide() ? set.buffer16()[k] : static_cast<unsigned char>(set.buffer8()[k]);
            if (c != member) continue;
            if (isWide())
                static_cast<char16*>(buffer)[i] = replacement;
            else
                static_cast<char8*>(buffer)[i] = static_cast<char8>(replacement);
            replaced = true;
            break;
        }
    }
    return replaced;
}

bool String::replaceChars(const char16* set, char16 replacement)
{
    if (!buffer || len() == 0 || !set) return false;
    // A zero would end the text in the middle, so a space is stored in its place.
    if (replacement == 0) replacement = u' ';
    String members(set);
    if (isWide()) return replaceCharsIn(members, replacement);
    char8 narrow;
    // The set and the replacement are fitted to the string, not the string to them. If either
    // cannot be narrowed, nothing is changed and the answer is false, as when no character
    // matched.
    if (!members.toMultiByte(0) || !narrowChar(replacement, narrow)) return false;
    return replaceCharsIn(members, static_cast<unsigned char>(narrow));
}

bool String::replaceChars(const char8* set, char8 replacement)
{
    if (!buffer || len() == 0 || !set) return false;
    if (replacement == 0) replacement = ' ';
    String members(set);
    if (!isWide()) return replaceCharsIn(members, static_cast<unsigned char>(replacement));
    char16 wide;
    if (!members.toWideString(0) || !widenChar(replacement, wide)) return false;
    return replaceCharsIn(members, wide);
}

bool String::removeCharsIn(const String& set)
{
    int32 length = len();
    int32 setLength = set.buffer ? set.len() : 0;
    int32 kept = 0;
    for (int32 i = 0; i < length; ++i)
    {
        char16 c = isWide() ? buffer16()[i] : static_cast<unsigned char>(buffer8()[i]);
        bool member = false;
        for (int32 k = 0; k < setLength && !member; ++k)
            member = c == (isWide() ? set.buffer16()[k] : static_cast<unsigned char>(set.buffer8()[k]));
        if (member) continue;
        // Compacts in place: `kept` never runs ahead of `i`, so no unit is overwritten before it
        // is read. Taking "-" out of "a-b-c" writes a, b and c to 0, 1 and 2 and ends with `kept`
        // at 3.
        if (isWide())
            static_cast<char16*>(buffer)[kept] = c;
        else
            static_cast<char8*>(buffer)[kept] = static_cast<char8>(c);
        ++kept;
    }
    if (kept == length) return true;
    std::memset(static_cast<char*>(buffer) + kept * unitSize(isWide()), 0, unitSize(isWide()));
    resize(kept, isWide());
    setLengthField(kept);
    return true;
}

bool String::removeChars(const char16* set)
{
    // Nothing to remove counts as success; false is left for a set that cannot be converted to the
    // string's width.
    if (!buffer || len() == 0 || !set) return true;
    String members(set);
    if (!isWide() && !members.toMultiByte(0)) return false;
    return removeCharsIn(members);
}

bool String::removeChars(const char8* set)
{
    if (!buffer || len() == 0 || !set) return true;
    String members(set);
    if (isWide() && !members.toWideString(0)) return false;
    return removeCharsIn(members);
}

} // namespace Veltraxon
