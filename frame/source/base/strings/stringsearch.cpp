// Searching and comparing. None of these change the string they are called
// on: where the widths differ, the 8-bit side is widened in a temporary copy.
//
// Case-blind matching of characters and first differences maps both sides to
// lower case; finding texts and comparing maps 16-bit text to upper case and
// compares 8-bit text as strcasecmp does in the "C" locale; natural order maps
// through the "C" locale's toupper in both widths.

#include "base/strings/vstring.h"

#include "platform/text/charclass.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Veltraxon
{
namespace
{

// strncasecmp as the "C" locale answers it, whatever the process locale.
int32 caseCompare8(const char8* a, const char8* b, std::size_t count)
{
    // Bytes are compared as unsigned values after folding to lower case, so '_' (0x5F) sorts
    // before every letter and 0xE9 after them. The loop ends at the first difference or at a
    // shared terminator, where ca - cb is 0; that is why compareAt can pass SIZE_MAX for "no
    // limit".
    for (std::size_t i = 0; i < count; ++i)
    {
        int ca = static_cast<unsigned char>(Platform::toLowerC(a[i]));
        int cb = static_cast<unsigned char>(Platform::toLowerC(b[i]));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

char8 lower8(char8 c)
{
    return Platform::toLowerC(c);
}

// Compares exactly `count` units and does not stop at a zero, so the caller must make sure that
// both sides hold that many. The text searches do this by keeping pos at or below length - n.
bool sameText8(const char8* a, const char8* b, int32 count, bool ignoreCase)
{
    if (!ignoreCase) return std::memcmp(a, b, static_cast<std::size_t>(count)) == 0;
    for (int32 i = 0; i < count; ++i)
        if (lower8(a[i]) != lower8(b[i])) return false;
    return true;
}

bool sameText16(const char16* a, const char16* b, int32 count, bool ignoreCase)
{
    for (int32 i = 0; i < count; ++i)
    {
        char16 ca = a[i], cb = b[i];
        // Equal units skip the case mapping, so toUpper16 runs just for pairs that differ and
        // could still match when case is ignored.
        if (ca == cb) continue;
        if (!ignoreCase || Platform::toUpper16(ca) != Platform::toUpper16(cb)) return false;
    }
    return true;
}

// Traits for naturalOrder over 8-bit text. value() is signed, so bytes from 0x80 up sort before
// ASCII: 0xE9 counts as -23.
struct Natural8
{
    using Char = char8;
    static bool isDigit(char8 c) { return Platform::isDigitC(c); }
    static int32 value(char8 c) { return static_cast<signed char>(c); }
};

// The 16-bit counterpart, with the same signed order: units from 0x8000 up are negative and sort
// before all lower ones.
struct Natural16
{
    using Char = char16;
    static bool isDigit(char16 c) { return Platform::isDigit16(c); }
    static int32 value(char16 c) { return static_cast<int16>(c); }
};

// Walks both texts together, comparing digit runs by their numeric value and other characters one
// by one. The result is negative, zero or positive; its size means nothing, since it may be a
// difference of lengths, zeros or characters.
template <typename Traits>
int32 naturalOrder(const typename Traits::Char* a, const typename Traits::Char* b, bool caseSensitive)
{
    using Char = typename Traits::Char;
    // A null text sorts before any other, even an empty one; two nulls are equal.
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    for (;;)
    {
        Char ca = *a, cb = *b;
        if (ca == 0) return cb == 0 ? 0 : -1;
        if (cb == 0) return 1;
        if (Traits::isDigit(ca) && Traits::isDigit(cb))
        {
            // Leading zeros are counted and skipped first, so that the lengths of the remaining
            // runs can stand for the size of the numbers.
            int32 zerosA = 0, zerosB = 0;
            while (*a == '0')
                ++a, ++zerosA;
            while (*b == '0')
                ++b, ++zerosB;
            int32 runA = 0, runB = 0;
            while (Traits::isDigit(a[runA]))
                ++runA;
            while (Traits::isDigit(b[runB]))
                ++runB;
            // Without leading zeros the longer run is the larger number, so no value is computed
            // and long runs cannot overflow. "file2" against "file10" gives 1 - 2 = -1.
            if (runA != runB) return runA - runB;
            // With runs of equal length, the first differing digit decides: "127" sorts before
            // "131" at the second digit.
            for (int32 i = 0; i < runA; ++i)
                if (a[i] != b[i]) return Traits::value(a[i]) - Traits::value(b[i]);
            // Equal numbers are ordered by their leading zeros, fewer first, and this settles the
            // result before the rest of the text is seen: "a1z" sorts before "a01b".
            if (zerosA != zerosB) return zerosA - zerosB;
            a += runA;
            b += runB;
            // At least one character of each text has been passed here, a zero or a digit, so the
            // loop always moves on.
            continue;
        }
        // Folding to upper case puts '_' (0x5F) after the letters: "a_" sorts after "ab" when case
        // is ignored, but before it when case counts, as 'b' is 0x62.
        if (!caseSensitive)
        {
            // The "C" locale's toupper: ASCII letters only, in either width.
            using Unit = std::make_unsigned_t<Char>;
            if (static_cast<Unit>(ca) < 0x80)
                ca = static_cast<Char>(Platform::toUpperC(static_cast<char>(ca)));
            if (static_cast<Unit>(cb) < 0x80)
                cb = static_cast<Char>(Platform::toUpperC(static_cast<char>(cb)));
        }
        if (ca != cb) return Traits::value(ca) - Traits::value(cb);
        ++a;
        ++b;
    }
}

} // namespace

//------------------------------------------------------------------------------
// Characters

int32 ConstString::findNext(int32 start, char8 c, bool ignoreCase) const
{
    // The search runs in the width of this string. A character that cannot be brought to that
    // width is reported as not found.
    if (isWide())
    {
        char16 wide;
        return widenChar(c, wide) ? findNext(start, wide, ignoreCase) : -1;
    }
    int32 length = len();
    // A negative start means the beginning. A start at or past the end finds nothing, so the
    // terminator is never matched here, unlike in findPrev.
    if (start < 0) start = 0;
    if (!buffer || start >= length) return -1;
    const char8* text = buffer8();
    if (ignoreCase)
    {
        char8 wanted = lower8(c);
        for (int32 i = start; i < length; ++i)
            if (lower8(text[i]) == wanted) return i;
        return -1;
    }
    for (int32 i = start; i < length; ++i)
        if (text[i] == c) return i;
    return -1;
}

int32 ConstString::findNext(int32 start, char16 c, bool ignoreCase) const
{
    if (!isWide())
    {
        char8 narrow;
        return narrowChar(c, narrow) ? findNext(start, narrow, ignoreCase) : -1;
    }
    int32 length = len();
    if (start < 0) start = 0;
    if (!buffer || start >= length) return -1;
    const char16* text = buffer16();
    if (ignoreCase)
    {
        char16 wanted = Platform::toLower16(c);
        for (int32 i = start; i < length; ++i)
            if (Platform::toLower16(text[i]) == wanted) return i;
        return -1;
    }
    for (int32 i = start; i < length; ++i)
        if (text[i] == c) return i;
    return -1;
}

// Searches backwards from start, which is itself included, down to index 0. A negative start, or
// one past the end, means the end of the text.
int32 ConstString::findPrev(int32 start, char8 c, bool ignoreCase) const
{
    if (isWide())
    {
        char16 wide;
        return widenChar(c, wide) ? findPrev(start, wide, ignoreCase) : -1;
    }
    int32 length = len();
    if (length == 0) return -1;
    if (start < 0 || start > length) start = length;
    const char8* text = buffer8();
    char8 wanted = ignoreCase ? lower8(c) : c;
    // The first place looked at may be the terminator's, so searching "abc" for character 0 with
    // start -1 returns 3. The zero is supplied by the test on i and not read from the buffer.
    for (int32 i = start; i >= 0; --i)
    {
        char8 here = i == length ? 0 : text[i]; // the terminator's place
        if ((ignoreCase ? lower8(here) : here) == wanted) return i;
    }
    return -1;
}

int32 ConstString::findPrev(int32 start, char16 c, bool ignoreCase) const
{
    if (!isWide())
    {
        char8 narrow;
        return narrowChar(c, narrow) ? findPrev(start, narrow, ignoreCase) : -1;
    }
    int32 length = len();
    if (length == 0) return -1;
    if (start < 0 || start > length) start = length;
    const char16* text = buffer16();
    char16 wanted = ignoreCase ? Platform::toLower16(c) : c;
    for (int32 i = start; i >= 0; --i)
    {
        char16 here = i == length ? 0 : text[i];
        if ((ignoreCase ? Platform::toLower16(here) : here) == wanted) return i;
    }
    return -1;
}

// Counts by calling findNext again from one past each hit. A character that cannot be converted to
// this string's width gives -1, not 0, so callers must not take the result as a plain count.
int32 ConstString::count(char8 c, int32 start, bool ignoreCase) const
{
    if (isWide())
    {
        char16 wide;
        return widenChar(c, wide) ? count(wide, start, ignoreCase) : -1;
    }
    int32 found = 0;
    for (int32 i = findNext(start, c, ignoreCase); i >= 0; i = findNext(i + 1, c, ignoreCase))
        ++found;
    return found;
}

int32 ConstString::count(char16 c, int32 start, bool ignoreCase) const
{
    if (!isWide())
    {
        char8 narrow;
        return narrowChar(c, narrow) ? count(narrow, start, ignoreCase) : -1;
    }
    int32 found = 0;
    for (int32 i = findNext(start, c, ignoreCase); i >= 0; i = findNext(i + 1, c, ignoreCase))
        ++found;
    return found;
}

//------------------------------------------------------------------------------
// Texts

int32 ConstString::findNext(int32 start, const ConstString& other, int32 count, bool ignoreCase) const
{
    int32 n = other.len();
    // `count` limits the search to the first units of `other`; a negative value, or one beyond its
    // length, uses the whole text. Nothing to look for, whether from an empty text or a count of
    // 0, gives -1.
    if (count >= 0 && count < n) n = count;
    if (n < 1) return -1;
    if (isWide() != other.isWide())
    {
        // Only the 8-bit side is copied and widened. The second call then sees two wide texts, so
        // this branch is taken at most once.
        String widened(isWide() ? other : *this);
        if (!widened.toWideString(0)) return -1;
        return isWide() ? findNext(start, widened, count, ignoreCase)
                        : widened.findNext(start, other, count, ignoreCase);
    }
    int32 length = len();
    if (start < 0) start = 0;
    if (start >= length) return -1;
    // The last position leaves room for n units: with length 5 and n 2 it is 3. When n exceeds the
    // length, the bound is negative and the loop does not run.
    for (int32 pos = start; pos <= length - n; ++pos)
    {
        bool same = isWide() ? sameText16(buffer16() + pos, other.buffer16(), n, ignoreCase)
                             : sameText8(buffer8() + pos, other.buffer8(), n, ignoreCase);
        if (same) return pos;
    }
    return -1;
}

int32 ConstString::findPrev(int32 start, const ConstString& other, int32 count, bool ignoreCase) const
{
    int32 n = other.len();
    if (count >= 0 && count < n) n = count;
    if (n < 1) return -1;
    if (isWide() != other.isWide())
    {
        String widened(isWide() ? other : *this);
        if (!widened.toWideString(0)) return -1;
        return isWide() ? findPrev(start, widened, count, ignoreCase)
                        : widened.findPrev(start, other, count, ignoreCase);
    }
    int32 length = len();
    if (length == 0) return -1;
    // A start outside the text means its last character. The next step then moves it back so that
    // n units fit: length 6 and n 2 turn -1 into 5, then 4. If n exceeds the length, start goes
    // negative and the result is -1.
    if (start < 0 || start >= length) start = length - 1;
    // Positions nearer the end than the text's length cannot match.
    if (start > length - n) start = length - n;
    for (int32 pos = start; pos >= 0; --pos)
    {
        bool same = isWide() ? sameText16(buffer16() + pos, other.buffer16(), n, ignoreCase)
                             : sameText8(buffer8() + pos, other.buffer8(), n, ignoreCase);
        if (same) return pos;
    }
    return -1;
}

//------------------------------------------------------------------------------
// Comparing

int32 ConstString::compareAt(int32 index, const ConstString& other, int32 count, bool ignoreCase) const
{
    // Compares this string from `index` on with `other` from its beginning, over at most `count`
    // units, or up to the terminator when count is negative. Comparing no units counts as equal,
    // whatever the texts hold.
    if (count == 0) return 0;
    // Empty texts are settled before the widths are compared: a string without a buffer equals one
    // of length 0, and either sorts before any text.
    bool otherEmpty = !other.buffer || other.len() == 0;
    bool thisEmpty = !buffer || len() == 0;
    if (otherEmpty) return thisEmpty ? 0 : 1;
    if (thisEmpty) return -1;
    if (isWide() != other.isWide())
    {
        String widened(isWide() ? other : *this);
        // Text that cannot be widened cannot equal the other side.
        if (!widened.toWideString(0)) return isWide() ? 1 : -1;
        return isWide() ? compareAt(index, widened, count, ignoreCase)
                        : widened.compareAt(index, other, count, ignoreCase);
    }
    if (index < 0) index = 0;
    // An index past the end leaves nothing on this side, so it sorts before `other`, which is
    // known here not to be empty.
    if (index != 0 && index >= len()) return -1;
    if (!isWide())
    {
        const char8* a = buffer8() + index;
        const char8* b = other.buffer8();
        // Just the sign of the result can be relied on, as strcmp promises no particular size.
        if (count < 0) return ignoreCase ? caseCompare8(a, b, SIZE_MAX) : std::strcmp(a, b);
        return ignoreCase ? caseCompare8(a, b, static_cast<std::size_t>(count))
                          : std::strncmp(a, b, static_cast<std::size_t>(count));
    }
    const char16* a = buffer16() + index;
    const char16* b = other.buffer16();
    // With a negative count only a difference or the shared terminator ends the loop, so both
    // buffers must be terminated.
    for (int32 i = 0; count < 0 || i < count; ++i)
    {
        char16 ca = a[i], cb = b[i];
        if (ignoreCase)
        {
            ca = Platform::toUpper16(ca);
            cb = Platform::toUpper16(cb);
        }
        if (ca != cb)
        {
            // The terminator is tested before the signed subtraction so that a shorter text sorts
            // first. Otherwise 0 against 0xAC00, which is -21504 as a signed unit, would give
            // +21504 and put the shorter text last.
            if (ca == 0) return -1;
            if (cb == 0) return 1;
            return static_cast<int16>(ca) - static_cast<int16>(cb);
        }
        if (ca == 0) break;
    }
    return 0;
}

int32 ConstString::naturalCompare(const ConstString& other, bool ignoreCase) const
{
    // Here a null buffer and an empty text are equal, whereas the static overloads place null
    // before an empty text.
    bool otherEmpty = !other.buffer || other.len() == 0;
    bool thisEmpty = !buffer || len() == 0;
    if (otherEmpty) return thisEmpty ? 0 : 1;
    if (thisEmpty) return -1;
    if (isWide() != other.isWide())
    {
        String widened(isWide() ? other : *this);
        if (!widened.toWideString(0)) return isWide() ? 1 : -1;
        return isWide() ? naturalCompare(widened, ignoreCase) : widened.naturalCompare(other, ignoreCase);
    }
    // The static overloads take the opposite flag, caseSensitive, hence the negation.
    if (isWide()) return naturalCompare(buffer16(), other.buffer16(), !ignoreCase);
    return naturalCompare(buffer8(), other.buffer8(), !ignoreCase);
}

int32 ConstString::naturalCompare(const char8* first, const char8* second, bool caseSensitive)
{
    return naturalOrder<Natural8>(first, second, caseSensitive);
}

int32 ConstString::naturalCompare(const char16* first, const char16* second, bool caseSensitive)
{
    return naturalOrder<Natural16>(first, second, caseSensitive);
}

// Returns the index of the first unit that differs. When one text is the beginning of the other,
// that is the shorter length: "abc" and "abcd" give 3. The result -1 means no difference, but also
// comes back when the 8-bit side cannot be widened.
int32 ConstString::firstDifference(const ConstString& other, bool ignoreCase) const
{
    if (isWide() != other.isWide())
    {
        String widened(isWide() ? other : *this);
        if (!widened.toWideString(0)) return -1;
        return isWide() ? firstDifference(widened, ignoreCase) : widened.firstDifference(other, ignoreCase);
    }
    int32 lengthA = buffer ? len() : 0;
    int32 lengthB = other.buffer ? other.len() : 0;
    for (int32 i = 0;; ++i)
    {
        if (isWide())
        {
            // Past its end a text reads as zeros, so the longer one differs there without a
            // separate check of the lengths.
            char16 a = i < lengthA ? buffer16()[i] : 0;
            char16 b = i < lengthB ? other.buffer16()[i] : 0;
            if (ignoreCase)
            {
                a = Platform::toLower16(a);
                b = Platform::toLower16(b);
            }
            if (a != b) return i;
        }
        else
        {
            char8 a = i < lengthA ? buffer8()[i] : 0;
            char8 b = i < lengthB ? other.buffer8()[i] : 0;
            if (ignoreCase)
            {
                a = lower8(a);
                b = lower8(b);
            }
            if (a != b) return i;
        }
        // Tested after the comparison, so the loop ends once both texts have run out without a
        // difference.
        if (i >= lengthA && i >= lengthB) return -1;
    }
}

// An empty string, or one without a buffer, counts as ASCII.
bool ConstString::isAsciiString() const
{
    int32 length = buffer ? len() : 0;
    if (isWide())
    {
        for (int32 i = 0; i < length; ++i)
            if (buffer16()[i] >= 0x80) return false;
        return true;
    }
    for (int32 i = 0; i < length; ++i)
        if (static_cast<unsigned char>(buffer8()[i]) >= 0x80) return false;
    return true;
}

bool ConstString::operator==(const char8* other) const
{
    // 8-bit text against 8-bit text, as names are compared: no view needed.
    if (!isWide())
    {
        // Null and "" both count as empty, and an empty string equals either.
        const bool otherEmpty = !other || !*other;
        if (!buffer || len() == 0) return otherEmpty;
        return !otherEmpty && std::strcmp(buffer8(), other) == 0;
    }
    return compareAt(0, ConstString(other), -1, false) == 0;
}

bool ConstString::operator==(const char16* other) const
{
    return compareAt(0, ConstString(other), -1, false) == 0;
}

} // namespace Veltraxon
