/*
 * Pins down how String, the owning string, and ConstString, the view it derives from, treat text
 * that is either 8-bit or 16-bit at a time. Most cases follow that width: the getters of a String
 * convert it in place, a failed getter or code page conversion leaves the text as it was, and even
 * an empty string keeps a width. Owned text sits in a malloc block, which detachBuffer and
 * takeBuffer pass across the class boundary and resize changes without setting the length. Where
 * no code page is named, bytes are read in the system encoding, which one case swaps for a scope.
 */
#include "base/strings/vstring.h"

#include "base/strings/systemencoding.h"
#include "base/strings/variant.h"
#include "strings/stringtesting.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator query (its header is not always installed).
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

using namespace Veltraxon;
using StringTesting::narrow;
using StringTesting::wide;

namespace
{

// The slot of a virtual function in its class's table, counted from the
// address point (Itanium C++ ABI: a pointer to a virtual member holds
// 1 + the slot's byte offset).
template <typename Member>
std::ptrdiff_t stringSlotOf(Member member)
{
    // In this ABI a pointer to a member function is two words; copying its bytes into this struct
    // reads both without a cast the language forbids.
    struct Representation
    {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    // Stops the build where member pointers have another size, as the memcpy below would then copy
    // too little or overrun.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    // The low bit marks a virtual member. With 8-byte pointers, slot 3 is held as 1 + 24 = 25, and
    // (25 - 1) / 8 gives 3 back.
    EXPECT_EQ(r.pointer & 1, 1) << "not a virtual function";
    return (r.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Checks the size of the block a string owns, where the allocator can tell.
void expectBlockSize(const void* block, std::size_t expected)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports the size asked for, not the rounded one, so a single byte too many
    // fails here. In other builds the check does nothing.
    EXPECT_EQ(__sanitizer_get_allocated_size(block), expected);
#else
    (void)block;
    (void)expected;
#endif
}

} // namespace

// Compiled callers reach a virtual function by its slot number, so a function inserted or moved
// among these would send callers that were not rebuilt to the wrong one. An override keeps its
// slot, as text8 does at 3, and what String adds follows the inherited slots.
TEST(String, VirtualSlotsKeepThePublishedOrder)
{
    // Slots 0 and 1 are the two destructors.
    EXPECT_EQ(stringSlotOf(&ConstString::length), 2);
    EXPECT_EQ(stringSlotOf(&ConstString::text8), 3);
    EXPECT_EQ(stringSlotOf(&ConstString::text16), 4);
    EXPECT_EQ(stringSlotOf(&ConstString::text), 5);
    EXPECT_EQ(stringSlotOf(&ConstString::rawText), 6);
    EXPECT_EQ(stringSlotOf(&ConstString::getChar8), 7);
    EXPECT_EQ(stringSlotOf(&ConstString::getChar16), 8);
    EXPECT_EQ(stringSlotOf(&ConstString::toCFString), 9);
    EXPECT_EQ(stringSlotOf(&String::text8), 3);
    EXPECT_EQ(stringSlotOf(&String::fromCFString), 10);
    // The table pointer, the text pointer and the length word.
    EXPECT_EQ(sizeof(ConstString), 2 * sizeof(void*) + 8);
    // String must add nothing to the size of its base; with 8-byte pointers both take 2 * 8 + 8 =
    // 24 bytes.
    EXPECT_EQ(sizeof(String), sizeof(ConstString));
}

TEST(String, EmptyStringsAndTheirWidths)
{
    // No text is given, yet the string has a width, and it is the wide one. For the null pointers
    // below, the pointer's type decides.
    String fresh;
    EXPECT_TRUE(fresh.isWide());
    EXPECT_EQ(fresh.length(), 0);
    EXPECT_EQ(fresh.rawText(), nullptr);

    String fromNull8(static_cast<const char8*>(nullptr));
    EXPECT_FALSE(fromNull8.isWide());
    EXPECT_EQ(fromNull8.length(), 0);
    EXPECT_STREQ(fromNull8.text8(), "");

    String fromNull16(static_cast<const char16*>(nullptr));
    EXPECT_TRUE(fromNull16.isWide());
    EXPECT_EQ(fromNull16.text16()[0], 0);

    // The rawText of this string was null a moment ago; the text getters answer a terminated empty
    // text instead, so their callers need no null check.
    EXPECT_STREQ(fresh.text8(), "");
    EXPECT_EQ(fresh.length(), 0);

    ConstString view8(static_cast<const char8*>(nullptr));
    ConstString view16(static_cast<const char16*>(nullptr));
    EXPECT_FALSE(view8.isWide());
    EXPECT_TRUE(view16.isWide());
    EXPECT_EQ(view8.length(), 0);
    EXPECT_STREQ(view8.text8(), "");
    EXPECT_EQ(view16.text16()[0], 0);
    EXPECT_STREQ(view16.text8(), ""); // a view never converts
    EXPECT_TRUE(view16.isWide());
}

TEST(String, GettersConvertInPlaceForGood)
{
    String s("abc");
    ASSERT_FALSE(s.isWide());
    // The pointer belongs to the string's current wide text, so it is compared before the text8
    // call below turns the string back.
    const char16* units = s.text16();
    EXPECT_EQ(std::u16string(units), u"abc");
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(wide(s), u"abc");
    EXPECT_STREQ(s.text8(), "abc");
    EXPECT_FALSE(s.isWide());

    // Through the view's table, and through the character getters.
    String t("xyz");
    // A virtual call through a const view still reaches String's own getter, so reading by const
    // reference can change the width of the object behind it.
    const ConstString& view = t;
    EXPECT_EQ(view.getChar16(1), u'y');
    EXPECT_TRUE(t.isWide());
    EXPECT_EQ(view.getChar8(2), 'z');
    EXPECT_FALSE(t.isWide());
    // Index 3 equals the length and -1 lies before the text; both answer 0 instead of reading
    // outside.
    EXPECT_EQ(view.getChar8(3), 0);
    EXPECT_EQ(view.getChar8(-1), 0);

    // A failed conversion leaves the string as it was and answers the empty text.
    String japanese(u"\u65e5\u672c");
    EXPECT_STREQ(japanese.text8(), "");
    EXPECT_EQ(wide(japanese), u"\u65e5\u672c");
    EXPECT_EQ(japanese.getChar8(0), 0);
}

TEST(String, CodePagesSelectTheirEncodings)
{
    // Each row runs both ways, bytes to UTF-16 and back to the same bytes, so a mapping that
    // cannot be reversed fails as well.
    struct Case
    {
        uint32 codePage;
        const char* bytes;
        const char16_t* text;
    };
    // The UTF-8 row includes a character above U+FFFF: its 3 + 4 bytes become one unit and a
    // surrogate pair, three units in all.
    const Case cases[] = {
        {0, "caf\x8E", u"caf\u00e9"},                                 // system encoding: Mac Roman
        {2, "\xA5\xDB", u"\u2022\u20ac"},                             // Mac Roman
        {932, "\x93\xfa\x96\x7b", u"\u65e5\u672c"},                   // Shift-JIS X0213
        {1252, "\x80\xE9", u"\u20ac\u00e9"},                          // Windows Latin 1
        {10029, "\x87\xCB", u"\u00e1\u0148"},                         // Mac Central European
        {65001, "\xE2\x82\xAC\xF0\x9F\x8E\xB5", u"\u20ac\U0001F3B5"}, // UTF-8
        {437, "ascii", u"ascii"},                                     // any other: ASCII
    };
    for (const auto& c : cases)
    {
        String s(c.bytes);
        ASSERT_TRUE(s.toWideString(c.codePage)) << c.codePage;
        EXPECT_EQ(wide(s), c.text) << c.codePage;
        ASSERT_TRUE(s.toMultiByte(c.codePage)) << c.codePage;
        EXPECT_EQ(narrow(s), c.bytes) << c.codePage;
    }
    // Shift-JIS X0213, not CP932: the X0213 additions convert, and the wave
    // dash is U+301C (CP932 reads U+FF5E).
    String x0213("\x82\xf5\x81\x60");
    // The first byte pair alone yields two units, a letter and a combining mark, so four bytes
    // give three units here. Room for the result cannot be reckoned as one unit per pair.
    EXPECT_TRUE(x0213.toWideString(932));
    EXPECT_EQ(wide(x0213), u"\u304b\u309a\u301c");

    // ASCII refuses everything above 127.
    String high("\x80");
    EXPECT_FALSE(high.toWideString(20127));
    EXPECT_EQ(narrow(high), "\x80");
}

TEST(String, CodePageZeroIsTheSystemEncodingNeverTheLocale)
{
    // The name of a UTF-8 locale differs between systems, hence several candidates.
    StringTesting::LocaleScope utf8Locale({"C.UTF-8", "C.utf8", "en_US.UTF-8"});
    {
        // UTF-8 bytes read in Mac Roman, even under a UTF-8 locale.
        String s("\xC3\xA9");
        // Each byte is a character of its own in Mac Roman, so two come out; a UTF-8 reading would
        // give the single U+00E9.
        ASSERT_TRUE(s.toWideString(0));
        EXPECT_EQ(wide(s), u"\u221a\u00a9");
    }
    {
        // Page 0 and text8 both use the system encoding in force, so the scope object has to live
        // until the bytes have been compared.
        StringTesting::SystemEncodingScope japanese(SystemEncoding::kShiftJisX0213);
        String s("\x93\xfa");
        ASSERT_TRUE(s.toWideString(0));
        EXPECT_EQ(wide(s), u"\u65e5");
        EXPECT_STREQ(s.text8(), "\x93\xfa");
    }
}

TEST(String, ConversionsNeverSubstitute)
{
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The valid "ab" in front
    // does not help: the conversion succeeds for the whole text or not at all.
    String invalid("ab\xC3\x28");
    EXPECT_FALSE(invalid.toWideString(65001));
    EXPECT_EQ(narrow(invalid), "ab\xC3\x28");

    // The letter a exists in Mac Roman but U+65E5 does not, and one such character is enough to
    // refuse the text.
    String outside(u"a\u65e5");
    EXPECT_FALSE(outside.toMultiByte(2));
    EXPECT_EQ(wide(outside), u"a\u65e5");

    // From one code page to another; a failure keeps the original bytes.
    String roman("caf\x8E");
    // An 8-bit string is read in the system encoding first and then written in the page named:
    // 0x8E is U+00E9 in Mac Roman, which page 1252 stores as 0xE9.
    EXPECT_TRUE(roman.toMultiByte(1252));
    EXPECT_EQ(narrow(roman), "caf\xE9");
    String bullet("\xA5");
    // Reading 0xA5 as a bullet works, but writing it as ASCII does not. The string must end with
    // its old byte, not with a halfway wide text.
    EXPECT_FALSE(bullet.toMultiByte(20127));
    EXPECT_EQ(narrow(bullet), "\xA5");

    // Empty strings change width freely.
    String empty8(static_cast<const char8*>(nullptr));
    // No characters means nothing can be refused, so just the width changes.
    EXPECT_TRUE(empty8.toWideString(65001));
    EXPECT_TRUE(empty8.isWide());
    EXPECT_TRUE(empty8.toMultiByte(2));
    EXPECT_FALSE(empty8.isWide());
}

TEST(String, FromUtf8)
{
    String s;
    EXPECT_TRUE(s.fromUtf8("\xE6\x97\xA5 ok"));
    EXPECT_EQ(wide(s), u"\u65e5 ok");
    // Failure works differently here from the conversions above: the old text is gone, and the
    // bytes that could not be converted stay as 8-bit text.
    EXPECT_FALSE(s.fromUtf8("\xFF"));
    EXPECT_EQ(narrow(s), "\xFF");
}

TEST(String, AssignCountsAndTerminators)
{
    const char bytes[] = {'a', 0, 'b', 'c'};
    String s;
    // With false as third argument the count is taken as it stands, so the zero inside is kept and
    // the array needs no terminator. With true the copy ends at the first zero, which leaves "a".
    s.assign(bytes, 3, false);
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(narrow(s), std::string("a\0b", 3));
    s.assign(bytes, 3, true);
    EXPECT_EQ(narrow(s), "a");
    s.assign("hello", 2);
    EXPECT_EQ(narrow(s), "he");
    s.assign("xyz", -1, false); // unmeasured and no count: unchanged
    EXPECT_EQ(narrow(s), "he");
    // When the third argument is left out the text is measured and the count is just an upper
    // limit: of 10 asked for, the 4 units present are copied.
    s.assign(u"wide", 10);
    EXPECT_EQ(wide(s), u"wide");
    // The string was wide until here; an empty 8-bit text releases it to no block at all and still
    // sets the width.
    s.assign("", 0);
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.rawText(), nullptr);
    // A null source wins over the count: 5 is not believed and the string ends up empty.
    s.assign(static_cast<const char8*>(nullptr), 5, false);
    EXPECT_EQ(s.length(), 0);

    String other(u"other");
    s.assign(other, 3);
    EXPECT_EQ(wide(s), u"oth");
}

TEST(String, AssigningOwnTextIsSafe)
{
    String s("keep");
    // The argument below is the start of the string's own block. Releasing that block before
    // copying would read freed memory, so the address must be the same afterwards.
    const void* block = s.rawText();
    s.assign(s.text8());
    EXPECT_EQ(s.rawText(), block);
    EXPECT_EQ(narrow(s), "keep");
    auto& self = s; // through a reference: the assignment itself is what is tested
    s = self;
    EXPECT_EQ(narrow(s), "keep");

    // A part of its own text: copied before the block moves.
    String tail("prefix-tail");
    // The pointer lies 7 characters into the block, past "prefix-", so it is not equal to the
    // block's address and a plain comparison of the two would miss the overlap.
    tail.assign(tail.text8() + 7);
    EXPECT_EQ(narrow(tail), "tail");
    String head(u"head-rest");
    // Here the pointer is the block itself but the text gets shorter, 4 of 9 units, so leaving the
    // string alone would be wrong too.
    head.assign(head.text16(), 4);
    EXPECT_EQ(wide(head), u"head");
}

TEST(String, FillInEitherWidth)
{
    String s;
    // The type of the character picks the width, even with a count of 0, which empties the string.
    s.fill('x', 3);
    EXPECT_EQ(narrow(s), "xxx");
    s.fill(u'\u00e9', 2);
    EXPECT_EQ(wide(s), u"\u00e9\u00e9");
    s.fill('y', 0);
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.length(), 0);
}

TEST(String, OwnsOneMallocBlockSizedToItsText)
{
    String s("four");
    // Four characters and a terminator take 5 bytes; widened they take 5 * 2 = 10.
    expectBlockSize(s.rawText(), 5);
    s.text16();
    expectBlockSize(s.rawText(), 10);

    // Handed over with detachBuffer: the caller frees it with free.
    void* block = s.detachBuffer();
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.rawText(), nullptr);
    // The width survives the loss of the block: text16 made the string wide, and it stays so while
    // empty.
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(std::u16string(static_cast<char16_t*>(block)), u"four");
    std::free(block);

    // Taken with takeBuffer: the string frees it.
    auto* own = static_cast<char*>(std::malloc(8));
    // The block has to come from malloc, since the string will release it. It may be larger than
    // its text, which ends at the terminator: 6 of 8 bytes are used.
    std::strcpy(own, "taken");
    s.takeBuffer(own, false);
    EXPECT_EQ(narrow(s), "taken");
    // A null buffer empties the string, and the flag still decides the width.
    s.takeBuffer(nullptr, true);
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.isWide());
}

TEST(String, ResizeIsTheOneBlockOperation)
{
    String s("ab");
    // The arguments are the character count, the width and whether new room is padded with blanks.
    // Until updateLength measures the text, length still reports the old value.
    ASSERT_TRUE(s.resize(5, false, true));
    EXPECT_EQ(s.length(), 2); // the caller sets the length
    EXPECT_STREQ(static_cast<const char*>(s.rawText()), "ab   ");
    s.updateLength();
    EXPECT_EQ(narrow(s), "ab   ");
    expectBlockSize(s.rawText(), 6);

    // Shrinking must put a terminator at the new end, or updateLength would run on past the one
    // character left.
    ASSERT_TRUE(s.resize(1, false));
    s.updateLength();
    EXPECT_EQ(narrow(s), "a");

    String w(u"x");
    ASSERT_TRUE(w.resize(3, true, true));
    w.updateLength();
    EXPECT_EQ(wide(w), u"x  ");

    // A size of 0 drops the block and takes the width asked for. No updateLength is needed, as the
    // length is already 0.
    ASSERT_TRUE(w.resize(0, false));
    EXPECT_EQ(w.rawText(), nullptr);
    EXPECT_EQ(w.length(), 0);
    EXPECT_FALSE(w.isWide());

    String fresh;
    ASSERT_TRUE(fresh.resize(2, true, true));
    fresh.updateLength();
    EXPECT_EQ(wide(fresh), u"  ");

    // A negative size and one above kMaxLength are refused before anything changes, so the text is
    // still there.
    EXPECT_FALSE(s.resize(-1, false));
    EXPECT_FALSE(s.resize(ConstString::kMaxLength + 1, false));
    EXPECT_EQ(narrow(s), "a");
}

TEST(String, TakeCopyAndMove)
{
    String source(u"moved");
    String target("old");
    // The block changes hands and the old text of the target goes. The source is left empty but
    // keeps its width.
    target.take(source);
    EXPECT_EQ(wide(target), u"moved");
    EXPECT_EQ(source.length(), 0);
    EXPECT_EQ(source.rawText(), nullptr);
    EXPECT_TRUE(source.isWide());
    // Taking from itself must do nothing; emptying the source as usual would lose the text.
    target.take(target);
    EXPECT_EQ(wide(target), u"moved");

    String copy(target);
    // Two owners need two blocks, or both destructors would free the same one.
    EXPECT_NE(copy.rawText(), target.rawText());
    EXPECT_EQ(wide(copy), u"moved");
    String assigned("x");
    assigned = copy;
    EXPECT_EQ(wide(assigned), u"moved");

    String moved(std::move(copy));
    EXPECT_EQ(wide(moved), u"moved");
    // Reading the moved-from string is deliberate: it must have let go of its block, which now
    // belongs to the other.
    EXPECT_EQ(copy.rawText(), nullptr);
    String empty8(static_cast<const char8*>(nullptr));
    // An empty source passes on its width as well, so the wide target becomes 8-bit.
    moved = std::move(empty8);
    EXPECT_FALSE(moved.isWide());
    EXPECT_EQ(moved.length(), 0);
}

TEST(String, ViewsWithAnOffset)
{
    ConstString base("abcdef");
    ConstString tail(base, 2);
    EXPECT_EQ(narrow(tail), "cdef");
    // A negative offset counts as 0, and one past the end, such as 60 below, as the end. The view
    // never starts outside the text.
    ConstString same(base, -3);
    EXPECT_EQ(same.rawText(), base.rawText());
    EXPECT_EQ(same.length(), 6);
    ConstString atEnd(base, 6);
    EXPECT_EQ(atEnd.length(), 0);
    EXPECT_STREQ(atEnd.text8(), "");
    ConstString beyond(base, 60);
    EXPECT_EQ(beyond.length(), 0);
    EXPECT_STREQ(beyond.text8(), "");

    ConstString wideBase(u"\u00e9t\u00e9");
    // The offset counts characters, not bytes: 1 skips one 16-bit unit.
    ConstString wideTail(wideBase, 1);
    EXPECT_EQ(wide(wideTail), u"t\u00e9");
}

TEST(String, ViewsOfVariants)
{
    Variant text8("eight");
    EXPECT_EQ(narrow(ConstString(text8)), "eight");
    Variant text16(u"sixteen");
    EXPECT_EQ(wide(ConstString(text16)), u"sixteen");
    Variant number(int64(5));
    // A variant without text gives an empty 8-bit view; the number is not turned into digits.
    ConstString none(number);
    EXPECT_FALSE(none.isWide());
    EXPECT_EQ(none.length(), 0);
}

TEST(String, TestCharAndDigits)
{
    String s("ab1");
    EXPECT_TRUE(s.testChar(0, 'a'));
    EXPECT_FALSE(s.testChar(0, 'b'));
    EXPECT_TRUE(s.testChar(1, u'b'));
    EXPECT_FALSE(s.testChar(1, u'\u65e5')); // does not narrow
    // A position at or past the end compares as the terminator, so 3 and 7 match a zero in a text
    // of 3.
    EXPECT_TRUE(s.testChar(3, '\0'));
    EXPECT_FALSE(s.testChar(3, 'x'));
    EXPECT_TRUE(s.testChar(7, u'\0'));
    EXPECT_FALSE(s.testChar(-1, 'a'));
    // The comparisons with 16-bit characters must leave the width alone, unlike getChar16.
    EXPECT_FALSE(s.isWide());

    String w(u"\u00e9x\uff15");
    EXPECT_TRUE(w.testChar(0, '\x8E')); // é in Mac Roman
    EXPECT_TRUE(w.testChar(1, 'x'));
    EXPECT_TRUE(w.isDigitAt(2)); // fullwidth five
    EXPECT_FALSE(w.isDigitAt(1));
    EXPECT_TRUE(s.isDigitAt(2));
    EXPECT_FALSE(s.isDigitAt(0));
    EXPECT_FALSE(s.isDigitAt(3));
    EXPECT_FALSE(String().isDigitAt(0));
}

TEST(String, Extract)
{
    String s(u"abcdef");
    String part("old");
    EXPECT_TRUE(s.extract(2, 3, part));
    EXPECT_EQ(wide(part), u"cde");
    // The count is cut to what is left, 2 of 99, and -1 asks for all the rest.
    EXPECT_TRUE(s.extract(4, 99, part));
    EXPECT_EQ(wide(part), u"ef");
    EXPECT_TRUE(s.extract(1, -1, part));
    EXPECT_EQ(wide(part), u"bcdef");
    // A start equal to the length is already outside; the call fails and the target keeps its
    // previous part.
    EXPECT_FALSE(s.extract(6, 1, part));
    EXPECT_EQ(wide(part), u"bcdef");
    EXPECT_FALSE(String().extract(0, 1, part));
    EXPECT_TRUE(s.extract(1, 2, s)); // into itself
    EXPECT_EQ(wide(s), u"bc");
}

TEST(String, CopyToNeverWritesPastTheBuffer)
{
    String s("abcdef");
    char out[8];
    // The marks show any byte written too far. A size of 4 includes the terminator, so three
    // characters and a zero fill out[0] to out[3], and out[4] must keep its mark.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(s.copyTo8(out, 4), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], '#');
    EXPECT_EQ(s.copyTo8(out, sizeof out, 2, 2), 2);
    EXPECT_STREQ(out, "cd");
    EXPECT_EQ(s.copyTo8(out, sizeof out, 6), 0);
    EXPECT_STREQ(out, "");
    // A size of 0 has no room even for a terminator, so nothing may be written.
    EXPECT_EQ(s.copyTo8(out, 0), 0);
    EXPECT_EQ(s.copyTo8(nullptr, 8), 0);

    char16_t units[8];
    std::fill(units, units + 8, u'#');
    // The size is in units, not bytes: 5 units take "bcde" and the terminator. The string itself
    // stays 8-bit, so the widening happens on the side.
    EXPECT_EQ(s.copyTo16(units, 5, 1), 4); // an 8-bit string is widened first
    EXPECT_EQ(std::u16string(units), u"bcde");
    EXPECT_EQ(units[5], u'#');
    EXPECT_FALSE(s.isWide());

    String w(u"\u00e9t\u00e9");
    EXPECT_EQ(w.copyTo8(out, sizeof out), 3);
    EXPECT_STREQ(out, "\x8Et\x8E");
    EXPECT_TRUE(w.isWide());
    String japanese(u"\u65e5");
    // When the text has no 8-bit form the buffer is still terminated, or the caller would read the
    // leftover of the call before.
    EXPECT_EQ(japanese.copyTo8(out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(String, PascalStrings)
{
    std::string longText(300, 'p');
    String s(longText.c_str());
    uint8 out[256];
    std::memset(out, 0xAA, sizeof out);
    s.toPascalString(out);
    // The length byte can say no more than 255, so the 300 characters are cut to fill the 256
    // bytes exactly.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 255), std::string(255, 'p'));

    String shortText(u"hi\u00e9");
    shortText.toPascalString(out);
    EXPECT_EQ(out[0], 3);
    // The fourth byte compared lies after the text. It held 'p' from the first call, so its zero
    // shows that a terminator is written there.
    EXPECT_EQ(std::memcmp(out + 1, "hi\x8E\0", 4), 0);

    String none;
    none.toPascalString(out);
    EXPECT_EQ(out[0], 0);

    // The length byte alone ends the text: the zero inside is kept and the z after the third
    // character is ignored.
    const uint8 pascal[] = {3, 'a', 0, 'c', 'z'};
    String back(u"x");
    back.fromPascalString(pascal);
    EXPECT_EQ(narrow(back), std::string("a\0c", 3));
}

TEST(String, StaticConversionHelpers)
{
    char16_t units[4];
    // Without a buffer the call just tells the units needed. Neither this answer nor the next
    // counts the terminator.
    EXPECT_EQ(String::multiByteToWideString(nullptr, "\xE6\x97\xA5!", 0, 65001), 2);
    EXPECT_EQ(String::multiByteToWideString(units, "\xE6\x97\xA5!", 4, 65001), 2);
    EXPECT_EQ(std::u16string(units), u"\u65e5!");
    EXPECT_EQ(String::multiByteToWideString(units, "abcdef", 4, 0), 3); // cut to the room
    EXPECT_EQ(std::u16string(units), u"abc");
    EXPECT_EQ(String::multiByteToWideString(units, "\xFF", 4, 65001), 0);
    EXPECT_EQ(String::multiByteToWideString(units, nullptr, 4, 0), 0);

    char bytes[4];
    // With no buffer only a lower limit is checked, so the answer may be larger than the text
    // needs.
    EXPECT_GE(String::wideStringToMultiByte(nullptr, u"\u65e5", 0, 65001), 3);
    // In this direction the result counts the terminator: 3 bytes and a zero make 4. With room for
    // 3 the call below fails outright, where multiByteToWideString would cut the text.
    EXPECT_EQ(String::wideStringToMultiByte(bytes, u"\u65e5", 4, 65001), 4);
    EXPECT_STREQ(bytes, "\xE6\x97\xA5");
    EXPECT_EQ(String::wideStringToMultiByte(bytes, u"\u65e5", 3, 65001), 0); // no room
    EXPECT_EQ(String::wideStringToMultiByte(bytes, u"\u65e5", 4, 2), 0);     // not in Mac Roman
    EXPECT_EQ(String::wideStringToMultiByte(bytes, nullptr, 4, 0), 0);
}
