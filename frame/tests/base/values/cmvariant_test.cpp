/*
 * Checks CmVariant, a value that is empty or holds an integer, a double, an 8-bit or 16-bit text
 * or an object. Its type is a kind plus an owned bit: constructors and setUnknown of a framework
 * object borrow, while copies, makeOwned and restored attributes own their text or object.
 * Comparison works on the value across kinds, and conversions read numbers out of text or write
 * them as text. Values also travel through the plain Variant, through FAttributes and, by a
 * globally installed table of setters, into GUI values.
 */
#include "base/values/cmvariant.h"

#include "base/archive/fattributes.h"
#include "base/object/cmuid.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"
#include "base/strings/variant.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/values/uvalue.h"
#include "strings/stringtesting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using StringTesting::narrow;
using StringTesting::wide;
using Veltraxon::String;

// A GUI value that records what the setters were given. It derives from the
// real UValue: a second class of that name here would break the one
// definition rule, and the linker could give this file's values the
// library's constructor or destructor.
class RecordingValue : public UValue
{
public:
    // Picks the setter assignTo uses: the float one when true, otherwise the integer one.
    bool isFloat = false;
    int32 intValue = 0;
    float floatValue = 0;
    std::u16string text;
    // Raised by every setter below, so 0 proves that no setter ran, which a field still at its
    // default could not.
    int calls = 0;
};

namespace
{

// A plug-in object that is not a framework object and counts its references.
class PlugObject : public Veltraxon::FUnknown
{
public:
    // Answers to FUnknown alone, so a variant cannot find a framework object behind it and has to
    // wrap it.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::FUID(iid) == Veltraxon::FUnknown::iid)
        {
            addRef();
            *obj = this;
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    // Only counts and does not delete at 0, so the object can live on the stack and be inspected
    // after the variant has let go.
    uint32 release() override { return static_cast<uint32>(--count); }
    int32 count = 1;
};

// A framework object whose class cannot be cloned.
class Unclonable : public CmObject
{
    // The copy tests use this class to reach the branch where an object gives no clone.
    CM_DECLARE_CLASS_IDENTITY(Unclonable, CmObject)
    CmObject* clone() const override { return nullptr; }
};

std::u16string textOf(const CmVariant& value)
{
    String out;
    if (!value.toString(out)) return u"<none>";
    // An 8-bit text comes out of toString still 8 bits wide, so it has to be widened before text16
    // is read.
    out.toWideString();
    return std::u16string(out.text16());
}

// The text form for failure messages; its ASCII characters are enough there.
std::string shownValue(const CmVariant& value)
{
    std::string shown;
    for (char16 c : textOf(value))
        shown.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return shown;
}

CmVariant borrowed8(const char8* text)
{
    CmVariant value;
    // Without the copy flag the variant keeps the caller's pointer, so the text has to outlive it.
    value.setString8(text, false);
    return value;
}

//------------------------------------------------------------------------------
// Ordering and equality

struct CompareCase
{
    const char* name;
    CmVariant left;
    CmVariant right;
    // The exact result, -1, 0 or 1, and not just its sign; the loop expects the negated value with
    // the sides swapped.
    int32 expected;
};

TEST(CmVariant, CompareValueAcrossKinds)
{
    CmVariant nullText8(static_cast<const char8*>(nullptr));
    // Two texts compare by character, so "10" comes before "9" because '1' is less than '9'. As
    // soon as one side is a number the values count: 10 against "9" gives 1, and u"1,5" is read as
    // 1.5, which is above 1.25.
    const CompareCase cases[] = {
        {"8-bit texts compare as texts", CmVariant("10"), CmVariant("9"), -1},
        {"integer against text compares numbers", CmVariant(int64(10)), CmVariant("9"), 1},
        {"only the sign of the byte difference", CmVariant("b"), CmVariant("a"), 1},
        {"z against a is also 1", CmVariant("z"), CmVariant("a"), 1},
        {"a against z", CmVariant("a"), CmVariant("z"), -1},
        {"same characters in both widths", CmVariant("abc"), CmVariant(u"abc"), 0},
        {"mixed widths compare as 16-bit text", CmVariant(u"b"), CmVariant("a"), 1},
        {"16-bit texts", CmVariant(u"abc"), CmVariant(u"abd"), -1},
        {"16-bit prefix is smaller", CmVariant(u"ab"), CmVariant(u"abc"), -1},
        {"float against integer", CmVariant(2.5), CmVariant(int64(2)), 1},
        {"equal numbers of different kinds", CmVariant(int64(2)), CmVariant(2.0), 0},
        {"a null text is the empty one", nullText8, CmVariant("5"), -1},
        {"a null text is no number either", nullText8, CmVariant("Jazz"), -1},
        {"empty against empty", CmVariant(), CmVariant(), 0},
        {"empty against a negative number", CmVariant(), CmVariant(-1.0), 1},
        {"16-bit number text against a float", CmVariant(u"1,5"), CmVariant(1.25), 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.left.compareValue(c.right), c.expected) << c.name;
        EXPECT_EQ(c.right.compareValue(c.left), -c.expected) << c.name << " (reversed)";
    }
}

struct TextNumberCase
{
    const char* name;
    CmVariant text;
    CmVariant number;
    // The text's order against the number; 0 means equal.
    int32 order;
};

// A text compares with a number by number only when all of it is one; any
// other text equals no number and orders after every number, either way round.
TEST(CmVariant, ATextEqualsANumberOnlyWhenAllOfItIsOne)
{
    CmVariant nullText8(static_cast<const char8*>(nullptr));
    // "3.0" is wholly a number and equals 3. "12 bars" is not, so it orders after 12 instead of
    // equalling it. This is stricter than getInt, which takes the leading -42 out of " -42x".
    const TextNumberCase cases[] = {
        {"an integer text", CmVariant("3"), CmVariant(int64(3)), 0},
        {"white space around it", CmVariant(" 3\t"), CmVariant(int64(3)), 0},
        {"a decimal text against an integer", CmVariant("3.0"), CmVariant(int64(3)), 0},
        {"a decimal text against a float", CmVariant("2.5"), CmVariant(2.5), 0},
        {"an exponent", CmVariant("1e3"), CmVariant(int64(1000)), 0},
        {"a 16-bit text with a decimal comma", CmVariant(u"1,5"), CmVariant(1.5), 0},
        {"a 16-bit integer text", CmVariant(u"-7"), CmVariant(int64(-7)), 0},
        {"numbers, not texts: 10 after 9", CmVariant("10"), CmVariant(int64(9)), 1},
        {"a negative text before a number", CmVariant("-2"), CmVariant(1.0), -1},
        {"a word against 0", CmVariant("Jazz"), CmVariant(int64(0)), 1},
        {"a word against 0.0", CmVariant("Jazz"), CmVariant(0.0), 1},
        {"a 16-bit word against 0", CmVariant(u"Jazz"), CmVariant(int64(0)), 1},
        {"after the greatest number", CmVariant("Jazz"), CmVariant(1e300), 1},
        {"after the least number", CmVariant("Jazz"), CmVariant(-1e300), 1},
        {"the empty text", CmVariant(""), CmVariant(int64(0)), 1},
        {"a null text", nullText8, CmVariant(int64(0)), 1},
        {"only white space", CmVariant("  "), CmVariant(int64(0)), 1},
        {"a number and a word", CmVariant("12 bars"), CmVariant(int64(12)), 1},
        {"a word and a number", CmVariant(u"abc12"), CmVariant(int64(12)), 1},
        {"an 8-bit text takes no decimal comma", CmVariant("1,5"), CmVariant(int64(1)), 1},
        {"a hexadecimal text", CmVariant("0x10"), CmVariant(int64(16)), 1},
        {"infinity is a word", CmVariant("inf"), CmVariant(1e300), 1},
        {"not a number is a word", CmVariant(u"nan"), CmVariant(int64(0)), 1},
        {"a sign alone", CmVariant("-"), CmVariant(int64(0)), 1},
        {"an exponent without digits", CmVariant("1e"), CmVariant(int64(1)), 1},
        {"a point alone", CmVariant("."), CmVariant(int64(0)), 1},
        {"a character beyond ASCII", CmVariant(u"3\u00B2"), CmVariant(int64(3)), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.compareValue(c.number), c.order);
        EXPECT_EQ(c.number.compareValue(c.text), -c.order);
        EXPECT_EQ(c.text.isEqualValue(c.number), c.order == 0);
        EXPECT_EQ(c.number.isEqualValue(c.text), c.order == 0);
        // The root operations isEqual and compare must give the same answers as the value
        // operations when both sides are variants.
        EXPECT_EQ(c.text.isEqual(&c.number), c.order == 0);
        EXPECT_EQ(c.number.compare(&c.text), -c.order);
    }
    // Without a number on either side nothing changes: empty still counts as 0.
    EXPECT_EQ(CmVariant("5").compareValue(CmVariant()), 1);
    EXPECT_EQ(CmVariant("Jazz").compareValue(CmVariant()), 1);
    EXPECT_EQ(CmVariant().compareValue(CmVariant("Jazz")), -1);
}

// Values of mixed kinds, as one attribute's column of a media database holds
// them: compareValue is a strict weak order over them, so sorting and a
// binary search agree, and it is zero exactly for equal values.
TEST(CmVariant, NumbersAndWordsSortAsOneStrictWeakOrder)
{
    // The list contains pairs that are equal across kinds, 2 with 2.0 and "Jazz" in both widths,
    // so the equal branches below are exercised too. It has an empty text but no empty variant.
    const std::vector<CmVariant> values = {
        CmVariant("Jazz"),    CmVariant(int64(0)), CmVariant(u"Blues"), CmVariant(2.5),
        CmVariant(int64(-3)), CmVariant(""),       CmVariant(int64(2)), CmVariant(u"jazz"),
        CmVariant(2.0),       CmVariant("Zydeco"), CmVariant(1e9),      CmVariant(u"Jazz"),
    };
    const auto less = [](const CmVariant& a, const CmVariant& b) { return a.compareValue(b) < 0; };
    for (const CmVariant& a : values)
    {
        // A value must not come before itself; std::stable_sort requires this of its predicate.
        EXPECT_FALSE(less(a, a)) << shownValue(a);
        for (const CmVariant& b : values)
        {
            SCOPED_TRACE(shownValue(a) + " against " + shownValue(b));
            EXPECT_EQ(a.compareValue(b), -b.compareValue(a));
            EXPECT_EQ(a.compareValue(b) == 0, a.isEqualValue(b));
            for (const CmVariant& c : values)
            {
                // Order must carry over: a before b and b before c puts a before c.
                if (less(a, b) && less(b, c)) EXPECT_TRUE(less(a, c));
                // Neither side being less means equivalent, and that must carry over as well. If
                // words counted as 0, "Jazz" and "Blues" would both be equivalent to 0 and yet
                // differ from each other, and a sort would have no consistent result.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual) EXPECT_TRUE(!less(a, c) && !less(c, a));
            }
        }
    }
    std::vector<CmVariant> sorted = values;
    // Stability fixes the order of equal values: integer 2 stands before 2.0 in the list, so "2"
    // is expected before "2.00".
    std::stable_sort(sorted.begin(), sorted.end(), less);
    std::vector<std::u16string> order;
    for (const CmVariant& each : sorted)
        order.push_back(textOf(each));
    // Numbers come first by value, then texts by character: the empty text leads them, and "jazz"
    // is last because lower-case letters follow upper-case ones.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"-3", u"0", u"2", u"2.00", u"2.50", u"1000000000.00", u"",
                                                  u"Blues", u"Jazz", u"Jazz", u"Zydeco", u"jazz"}));
}

TEST(CmVariant, CompareValueOfObjectsUsesTheirCompare)
{
    auto* apple = new CmString("apple");
    auto* pear = new CmString("pear");
    CmVariant a;
    CmVariant b;
    // Adds no reference, so the variants are cleared before the strings are released and do not
    // point at deleted objects.
    a.setUnknown(apple);
    b.setUnknown(pear);
    EXPECT_EQ(a.compareValue(b), -1);
    EXPECT_EQ(b.compareValue(a), 1);
    EXPECT_TRUE(a.isEqualValue(a));
    EXPECT_FALSE(a.isEqualValue(b));
    a.clear();
    b.clear();
    apple->release();
    pear->release();
}

struct EqualCase
{
    const char* name;
    CmVariant left;
    CmVariant right;
    bool expected;
};

TEST(CmVariant, IsEqualValue)
{
    CmVariant nullText8(static_cast<const char8*>(nullptr));
    CmVariant nullText16(static_cast<const char16*>(nullptr));
    CmVariant nullObject;
    // Gives a variant of kind object with a null pointer, which is not the same as an empty
    // variant.
    nullObject.setUnknown(nullptr);
    // Emptiness is kept apart from zero here, and a null text counts as the empty text of its
    // width. A null object equals nothing, not even itself. The two large integers differ by 1 at
    // 2 to the 40th, a difference that a 32-bit float would lose.
    const EqualCase cases[] = {
        {"empty equals empty", CmVariant(), CmVariant(), true},
        {"integer 0 is not empty", CmVariant(int64(0)), CmVariant(), false},
        {"float 0 is not empty", CmVariant(0.0), CmVariant(), false},
        {"same text in both widths", CmVariant("abc"), CmVariant(u"abc"), true},
        {"different texts", CmVariant("abc"), CmVariant("abd"), false},
        {"null 8-bit text equals the empty one", nullText8, CmVariant(""), true},
        {"null 16-bit text equals the empty one", nullText16, CmVariant(u""), true},
        {"integer and float of one value", CmVariant(int64(2)), CmVariant(2.0), true},
        {"integer and number text", CmVariant(int64(2)), CmVariant("2"), true},
        {"integers", CmVariant(int64(1) << 40), CmVariant((int64(1) << 40) + 1), false},
        {"floats", CmVariant(0.5), CmVariant(0.5), true},
        {"null objects are never equal", nullObject, nullObject, false},
        {"8-bit texts are exact", CmVariant("a"), CmVariant("A"), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.left.isEqualValue(c.right), c.expected) << c.name;
        EXPECT_EQ(c.right.isEqualValue(c.left), c.expected) << c.name << " (reversed)";
    }
}

TEST(CmVariant, RootOperationsUseTheValueForVariantsOnly)
{
    CmVariant text("9");
    CmVariant number(int64(10));
    CmString other("9");
    // Through the base reference the call has to reach the variant's override, or equality would
    // be decided by identity.
    const CmObject& root = text;
    EXPECT_TRUE(root.isEqual(&text));
    EXPECT_TRUE(CmVariant(u"9").isEqual(&root));
    EXPECT_EQ(number.compare(&text), 1);
    EXPECT_EQ(text.compare(&number), -1);
    // Anything else: identity and address order.
    EXPECT_FALSE(text.isEqual(&other));
    // The qualified call bypasses the variant's override and gives the address order to compare
    // with.
    EXPECT_EQ(text.compare(&other), text.CmObject::compare(&other));
}

//------------------------------------------------------------------------------
// Conversions

TEST(CmVariant, GetInt)
{
    // The widths differ: an 8-bit text must start with its number, apart from white space, while a
    // 16-bit text is searched for the first one. So "abc12" gives 0 and u"abc12" gives 12.
    EXPECT_EQ(CmVariant("abc12").getInt(), 0);
    EXPECT_EQ(CmVariant(u"abc12").getInt(), 12);
    EXPECT_EQ(CmVariant(" -42x").getInt(), -42);
    EXPECT_EQ(CmVariant(u"-42").getInt(), -42);
    // The fraction is cut off towards zero on both sides: -2.7 gives -2, not -3.
    EXPECT_EQ(CmVariant(-2.7).getInt(), -2);
    EXPECT_EQ(CmVariant(2.7).getInt(), 2);
    EXPECT_EQ(CmVariant(int64(1) << 50).getInt(), int64(1) << 50);
    EXPECT_EQ(CmVariant().getInt(), 0);
    EXPECT_EQ(CmVariant(static_cast<const char8*>(nullptr)).getInt(), 0);
    EXPECT_EQ(CmVariant(static_cast<const char16*>(nullptr)).getInt(), 0);
    CmString string("7");
    CmVariant object;
    object.setUnknown(&string);
    // An object has no integer value, even if it is a string that reads "7".
    EXPECT_EQ(object.getInt(), 0);
    object.clear();
}

TEST(CmVariant, GetIntOfFloatsOutOfRangeStaysDefined)
{
    // A plain C++ cast of a double outside the int64 range is undefined, so the result is held at
    // the nearest limit; not-a-number has no nearest limit and gives 0.
    EXPECT_EQ(CmVariant(1e30).getInt(), std::numeric_limits<int64>::max());
    EXPECT_EQ(CmVariant(-1e30).getInt(), std::numeric_limits<int64>::min());
    EXPECT_EQ(CmVariant(std::nan("")).getInt(), 0);
    // Digits beyond the range of int64 stop at the limit too, instead of wrapping round.
    EXPECT_EQ(CmVariant("99999999999999999999999").getInt(), std::numeric_limits<int64>::max());
}

TEST(CmVariant, GetFloat)
{
    // In 16-bit text a comma serves as the decimal sign and leading words are skipped, as for
    // integers.
    EXPECT_DOUBLE_EQ(CmVariant(u"1,5").getFloat(), 1.5);
    EXPECT_DOUBLE_EQ(CmVariant(u"abc 2.25").getFloat(), 2.25);
    EXPECT_DOUBLE_EQ(CmVariant("2.5").getFloat(), 2.5);
    EXPECT_DOUBLE_EQ(CmVariant("1,5").getFloat(), 1.0); // 8-bit text reads up to the comma
    EXPECT_DOUBLE_EQ(CmVariant("x2.5").getFloat(), 0.0);
    EXPECT_DOUBLE_EQ(CmVariant(int64(-3)).getFloat(), -3.0);
    EXPECT_DOUBLE_EQ(CmVariant().getFloat(), 0.0);
}

TEST(CmVariant, NumberTextIgnoresTheProcessLocale)
{
    // Under such a locale the C library's own number functions expect a comma, so "2.5" would be
    // read as 2 and 2.0 written as "2,00". The scope object has to stay alive through both checks.
    auto scope = StringTesting::decimalCommaLocale();
    ASSERT_TRUE(scope.active) << "no decimal-comma locale; ./dev deps makes de_DE.UTF-8";
    EXPECT_DOUBLE_EQ(CmVariant("2.5").getFloat(), 2.5);
    EXPECT_EQ(textOf(CmVariant(2.0)), u"2.00");
}

TEST(CmVariant, ToString)
{
    EXPECT_EQ(textOf(CmVariant(2.0)), u"2.00");
    // -0.125 is exact in binary and lies halfway between two results; the tie goes to the even
    // digit, giving -0.12 and not -0.13.
    EXPECT_EQ(textOf(CmVariant(-0.125)), u"-0.12");
    EXPECT_EQ(textOf(CmVariant(int64(-5))), u"-5");
    // The least int64 has no positive counterpart in that type, so a conversion that negates first
    // and then prints digits would go wrong here.
    EXPECT_EQ(textOf(CmVariant(std::numeric_limits<int64>::min())), u"-9223372036854775808");
    EXPECT_EQ(textOf(CmVariant(u"wide")), u"wide");

    String out;
    ASSERT_TRUE(CmVariant(int64(12)).toString(out));
    EXPECT_EQ(StringTesting::wide(out), u"12"); // numbers come out as 16-bit text
    ASSERT_TRUE(CmVariant("narrow").toString(out));
    EXPECT_EQ(narrow(out), "narrow");

    // No text form: false and the output untouched.
    String kept("kept");
    EXPECT_FALSE(CmVariant().toString(kept));
    CmVariant nullObject;
    nullObject.setUnknown(nullptr);
    EXPECT_FALSE(nullObject.toString(kept));
    // A framework object without a text form; it must fail in the same way as a null object or an
    // empty variant.
    CmUID identifier;
    CmVariant plainObject;
    plainObject.setUnknown(&identifier);
    EXPECT_FALSE(plainObject.toString(kept));
    EXPECT_EQ(narrow(kept), "kept");
}

TEST(CmVariant, ToStringOfObjects)
{
    CmString string(u"caf\u00E9");
    CmVariant value;
    value.setUnknown(&string);
    EXPECT_EQ(textOf(value), u"caf\u00E9");

    // The text of a time object is its date, a space and its clock time. The expected text is
    // built with the same format calls, so the test does not fix how either part looks.
    CmTime time(CmDate(24, 12, 2003), 18, 5, 9);
    String date;
    String clock;
    CmDate(time).format(date, 0);
    time.format(clock, false);
    String expected(date);
    expected.append(u" ");
    expected.append(clock);
    expected.toWideString();
    value.setUnknown(static_cast<CmObject*>(&time));
    EXPECT_EQ(textOf(value), std::u16string(expected.text16()));
    value.clear();
}

TEST(CmVariant, GetObjectChecksTheClass)
{
    CmString string("s");
    CmVariant value;
    value.setUnknown(&string);
    EXPECT_EQ(value.getObject("CmString"), &string);
    // A base class name is accepted as well, so the same object answers to "CmObject". A null
    // name, an unrelated class or a value that is no object gives null.
    EXPECT_EQ(value.getObject("CmObject"), &string);
    EXPECT_EQ(value.getObject("CmVariant"), nullptr);
    EXPECT_EQ(value.getObject(nullptr), nullptr);
    EXPECT_EQ(CmVariant(int64(1)).getObject("CmObject"), nullptr);
}

//------------------------------------------------------------------------------
// Ownership

TEST(CmVariant, ConstructorsBorrow)
{
    const char8* text = "abc";
    CmVariant value(text);
    EXPECT_EQ(value.getType(), CmVariant::kString8);
    // The pointers themselves are compared: equal addresses show that the constructor made no
    // copy, so the source must outlive the variant.
    EXPECT_EQ(value.getString8(), text);

    String wideString(u"wide");
    // A string object carries its own width, and the variant takes its kind from that: the wide
    // string gives kString16, the narrow one below kString8.
    CmVariant fromWide{static_cast<const Veltraxon::ConstString&>(wideString)};
    EXPECT_EQ(fromWide.getType(), CmVariant::kString16);
    EXPECT_EQ(static_cast<const void*>(fromWide.getString16()), wideString.rawText());

    String narrowString("narrow");
    CmVariant fromNarrow{static_cast<const Veltraxon::ConstString&>(narrowString)};
    EXPECT_EQ(fromNarrow.getType(), CmVariant::kString8);
    EXPECT_EQ(static_cast<const void*>(fromNarrow.getString8()), narrowString.rawText());

    EXPECT_EQ(CmVariant(3).getType(), CmVariant::kInteger);
    EXPECT_EQ(CmVariant(3.0).getType(), CmVariant::kFloat);
    EXPECT_TRUE(CmVariant().isEmpty());
}

TEST(CmVariant, AssignCopiesBorrowedTextIntoAnOwnedBlock)
{
    char8 source[] = "borrowed";
    CmVariant original = borrowed8(source);
    CmVariant copy;
    copy.assign(original);
    // The kind stays and the owned bit is added, since a copy may not depend on how long the
    // source text lives.
    EXPECT_EQ(copy.getType(), CmVariant::kString8 | CmVariant::kOwned);
    EXPECT_NE(copy.getString8(), source);
    EXPECT_STREQ(copy.getString8(), "borrowed");
    // Frees only the copy's own block; the checks after it show that the original still points at
    // the untouched source.
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(original.getString8(), source);
    EXPECT_STREQ(source, "borrowed");

    const CmVariant wideSource(u"wide");
    // The copy constructor follows the same rule as assign: borrowed text becomes an owned copy.
    CmVariant wideCopy(wideSource);
    EXPECT_EQ(wideCopy.getType(), CmVariant::kString16 | CmVariant::kOwned);

    // Numbers, null text and a null object are copied as they are.
    CmVariant nullText;
    // A null text leaves nothing to own, so the owned bit stays clear.
    nullText.assign(borrowed8(nullptr));
    EXPECT_EQ(nullText.getType(), CmVariant::kString8);
    EXPECT_EQ(nullText.getString8(), nullptr);
    CmVariant number;
    number = CmVariant(1.5);
    EXPECT_EQ(number.getType(), CmVariant::kFloat);
    EXPECT_DOUBLE_EQ(number.getFloat(), 1.5);
}

TEST(CmVariant, AssignClonesObjects)
{
    auto* string = new CmString("x");
    CmVariant original;
    original.setUnknown(string);
    {
        CmVariant copy(original);
        EXPECT_EQ(copy.getType(), CmVariant::kObject | CmVariant::kOwned);
        CmObject* clone = copy.getObject("CmString");
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, string);
        EXPECT_TRUE(clone->isEqual(string));
        // The copy holds a clone, not a second reference, so the count of the original object
        // stays at 1.
        EXPECT_EQ(string->getRefCount(), 1);
    }
    // A class that cannot be cloned leaves a null object.
    Unclonable unclonable;
    CmVariant source;
    source.setUnknown(&unclonable);
    CmVariant copy(source);
    // Without a clone there is nothing to own: the kind remains object, the pointer is null and
    // the owned bit is clear.
    EXPECT_EQ(copy.getType(), CmVariant::kObject);
    EXPECT_EQ(copy.getObject("CmObject"), nullptr);
    // The variant only borrows the string, so it lets go before the last reference is released.
    original.clear();
    string->release();
}

TEST(CmVariant, AssignFromItselfOrFromTextItOwns)
{
    CmVariant value;
    value.setString8("own", true);
    auto& self = value; // through a reference: the assignment itself is what is tested
    value = self;
    EXPECT_STREQ(value.getString8(), "own");

    // A variant borrowing another's owned text, assigned back to its owner.
    CmVariant lender = borrowed8(value.getString8());
    // The lender's pointer leads into the block that value itself owns. The text has to be copied
    // before that block is freed, or the copy would read freed memory.
    value.assign(lender);
    EXPECT_STREQ(value.getString8(), "own");

    // The same trap through the setter: the argument is the block about to be replaced.
    value.setString8(value.getString8(), true);
    EXPECT_STREQ(value.getString8(), "own");
    EXPECT_TRUE(value.isOwned());
    value.setString16(u"w", true);
    // Asks to borrow the variant's own text. The block must not be freed on the way, since the
    // kept pointer leads into it.
    value.setString16(value.getString16(), false);
    EXPECT_EQ(std::u16string(value.getString16()), u"w");
}

TEST(CmVariant, MakeOwnedOnlyTouchesBorrowedText)
{
    char8 source[] = "text";
    CmVariant value = borrowed8(source);
    value.makeOwned();
    // 40 is the 8-bit kind, 8, plus the owned bit, 32; the 16-bit kind below gives 16 + 32 = 48.
    EXPECT_EQ(value.getType(), 40);
    EXPECT_NE(value.getString8(), source);
    const char8* owned = value.getString8();
    // A second call has nothing to do. An unchanged pointer proves that the owned text was not
    // copied again.
    value.makeOwned();
    EXPECT_EQ(value.getString8(), owned);

    CmVariant wideValue(u"w");
    wideValue.makeOwned();
    EXPECT_EQ(wideValue.getType(), 48);

    CmVariant nullText = borrowed8(nullptr);
    nullText.makeOwned();
    EXPECT_EQ(nullText.getType(), CmVariant::kString8);
    CmVariant number(int64(4));
    number.makeOwned();
    EXPECT_EQ(number.getType(), CmVariant::kInteger);
}

TEST(CmVariant, SetStringCopiesOnlyWhenAsked)
{
    char16 source[] = u"abc";
    CmVariant value;
    value.setString16(source, true);
    EXPECT_EQ(value.getType(), 48);
    EXPECT_NE(value.getString16(), source);
    // Replaces an owned copy with a borrowed pointer, so the owned bit has to go with the old
    // block: 48 becomes 16.
    value.setString16(source, false);
    EXPECT_EQ(value.getType(), 16);
    EXPECT_EQ(value.getString16(), source);
    // A copy is asked for, but a null text has nothing to copy, so the type is 16 and not 48.
    value.setString16(nullptr, true);
    EXPECT_EQ(value.getType(), 16);
    EXPECT_EQ(value.getString16(), nullptr);
    value.setString8(nullptr, true);
    EXPECT_EQ(value.getType(), 8);
}

TEST(CmVariant, SetUnknownOfAFrameworkObjectAddsNoReference)
{
    auto* string = new CmString("s");
    {
        CmVariant value;
        value.setUnknown(string);
        // The count stays 1 while the variant holds the object and after the variant is gone, so
        // the caller alone keeps it alive.
        EXPECT_EQ(string->getRefCount(), 1);
        EXPECT_EQ(value.getType(), CmVariant::kObject);
        EXPECT_FALSE(value.isOwned());
        EXPECT_EQ(value.getObject("CmString"), string);
    }
    EXPECT_EQ(string->getRefCount(), 1);
    string->release();
}

TEST(CmVariant, SetUnknownWrapsAPlugInObject)
{
    PlugObject plug;
    {
        CmVariant value;
        // The object is not a framework object, so the variant creates a CmDelegatingUnknown
        // around it and owns that wrapper. The wrapper takes one reference, 1 + 1 = 2, and gives
        // it back when the variant destroys it.
        value.setUnknown(&plug);
        EXPECT_EQ(plug.count, 2); // held by the wrapper
        EXPECT_EQ(value.getType(), CmVariant::kObject | CmVariant::kOwned);
        auto* wrapper = static_cast<CmDelegatingUnknown*>(value.getObject("CmDelegatingUnknown"));
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->getDelegate(), &plug);
    }
    EXPECT_EQ(plug.count, 1);

    CmVariant nullValue(int64(3));
    // A null pointer replaces the integer and leaves kind object with nothing in it; the variant
    // does not become empty.
    nullValue.setUnknown(nullptr);
    EXPECT_EQ(nullValue.getType(), CmVariant::kObject);
    EXPECT_EQ(nullValue.getObject("CmObject"), nullptr);
}

TEST(CmVariant, ClearReleasesAnOwnedObject)
{
    auto* string = new CmString("s");
    // The second reference keeps the string alive for the checks. The attribute entry adds none,
    // the restored variant adds one for a total of 3, and clear gives that one back.
    string->retain();
    FAttributes attributes;
    attributes.setInt64("type", CmVariant::kObject);
    attributes.setObject("obj", string, 0);
    CmVariant value;
    ASSERT_TRUE(value.restoreAttributes(attributes));
    EXPECT_EQ(string->getRefCount(), 3);
    value.clear();
    EXPECT_EQ(string->getRefCount(), 2);
    string->release();
    string->release();
}

//------------------------------------------------------------------------------
// The plain variant

TEST(CmVariant, FromVariant)
{
    CmVariant value;
    value.fromVariant(Variant(int64(7)));
    EXPECT_EQ(value.getType(), CmVariant::kInteger);
    EXPECT_EQ(value.getInt(), 7);
    value.fromVariant(Variant(0.25));
    EXPECT_EQ(value.getType(), CmVariant::kFloat);

    const char8* text8 = "eight";
    value.fromVariant(Variant(text8));
    // Text is copied here although the CmVariant constructor would only borrow it: type 40 and a
    // new address.
    EXPECT_EQ(value.getType(), 40);
    EXPECT_NE(value.getString8(), text8);
    EXPECT_STREQ(value.getString8(), "eight");
    value.fromVariant(Variant(static_cast<const char8*>(nullptr)));
    EXPECT_EQ(value.getType(), CmVariant::kString8);
    EXPECT_EQ(value.getString8(), nullptr);

    // An owned plain text (kind bits without the owned bit) is copied too.
    Variant ownedWide(u"sixteen");
    Variant copy(ownedWide);
    ASSERT_TRUE(copy.isOwner());
    value.fromVariant(copy);
    EXPECT_EQ(value.getType(), 48);
    // The unary plus passes the member's value on, so the macro does not bind a reference to the
    // member itself.
    EXPECT_NE(value.getString16(), (+copy.string16));
    EXPECT_EQ(std::u16string(value.getString16()), u"sixteen");

    CmString string("s");
    value.fromVariant(Variant(static_cast<Veltraxon::FUnknown*>(&string)));
    EXPECT_EQ(value.getObject("CmString"), &string);
    // A framework object is taken over as by setUnknown, borrowed and without a reference.
    EXPECT_EQ(string.getRefCount(), 1);

    Variant odd;
    // A type that is none of the known kinds leaves the variant empty, and the object held before
    // is gone as well.
    odd.type = 64;
    value.fromVariant(odd);
    EXPECT_TRUE(value.isEmpty());
}

TEST(CmVariant, ToVariantLendsItsValue)
{
    Variant plain(int64(99));
    CmVariant text("lent");
    text.toVariant(plain);
    EXPECT_EQ(plain.type, Variant::kString8);
    // The same address on both sides: the plain variant only points into this one, which must
    // therefore outlive its use.
    EXPECT_EQ((+plain.string8), text.getString8());

    CmVariant wideText(u"w");
    wideText.toVariant(plain);
    EXPECT_EQ(plain.type, Variant::kString16);
    EXPECT_EQ((+plain.string16), wideText.getString16());

    // A temporary will do for numbers, since their value is copied and no pointer is left behind.
    CmVariant(int64(5)).toVariant(plain);
    EXPECT_EQ(plain.type, Variant::kInteger);
    EXPECT_EQ(int64(plain.intValue), 5);
    CmVariant(0.5).toVariant(plain);
    EXPECT_EQ(plain.type, Variant::kFloat);

    CmString string("s");
    CmVariant object;
    object.setUnknown(&string);
    object.toVariant(plain);
    EXPECT_EQ(plain.type, Variant::kObject);
    EXPECT_EQ((+plain.object), static_cast<Veltraxon::FUnknown*>(&string));
    plain.type = Variant::kEmpty; // lent: nothing to release

    CmVariant nullObject;
    nullObject.setUnknown(nullptr);
    nullObject.toVariant(plain);
    // The plain form does not keep a null object as an object: it turns into empty, so this case
    // does not survive a round trip.
    EXPECT_EQ(plain.type, Variant::kEmpty);

    // Round trip through the conversion operator.
    Variant converted = CmVariant(int64(-8));
    CmVariant back(converted);
    EXPECT_EQ(back.getInt(), -8);
}

//------------------------------------------------------------------------------
// Attribute form

TEST(CmVariant, AttributeRoundTrips)
{
    struct
    {
        const char* name;
        CmVariant value;
    } cases[] = {
        {"integer", CmVariant(int64(1) << 40)},
        {"float", CmVariant(-2.5)},
        {"8-bit text", CmVariant("eight")},
        {"16-bit text", CmVariant(u"sixteen")},
        {"empty", CmVariant()},
    };
    for (auto& c : cases)
    {
        FAttributes attributes;
        ASSERT_TRUE(c.value.storeAttributes(attributes)) << c.name;
        // Starts with a value of its own, so anything left over from it would show, above all in
        // the empty case.
        CmVariant restored(int64(123));
        ASSERT_TRUE(restored.restoreAttributes(attributes)) << c.name;
        // Compares the kind and not the whole type, because a restored text is owned while the
        // text it was stored from was borrowed.
        EXPECT_EQ(restored.getKind(), c.value.getKind()) << c.name;
        EXPECT_TRUE(restored.isEqualValue(c.value)) << c.name;
    }
}

TEST(CmVariant, StoredOwnedTextRestoresAsAnOwnedCopy)
{
    CmVariant value;
    value.setString8("stored", true);
    FAttributes attributes;
    ASSERT_TRUE(value.storeAttributes(attributes));
    int64 type = 0;
    ASSERT_TRUE(attributes.getInt64("type", type));
    // The owned bit is stored along with the kind, 8 + 32.
    EXPECT_EQ(type, 40);
    EXPECT_STREQ(attributes.getString8Ptr("str"), "stored");

    CmVariant restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getType(), 40);
    // The restored variant must not point into the attributes, whose text goes away with them.
    EXPECT_NE(restored.getString8(), attributes.getString8Ptr("str"));
    EXPECT_STREQ(restored.getString8(), "stored");

    // Borrowed text comes back owned as well; missing text stays a borrowed null.
    FAttributes borrowedForm;
    borrowedForm.setInt64("type", CmVariant::kString16);
    borrowedForm.setString16("str", u"b");
    ASSERT_TRUE(restored.restoreAttributes(borrowedForm));
    EXPECT_EQ(restored.getType(), 48);
    FAttributes noText;
    // The type claims an owned text, but there is no "str" entry. The owned bit is dropped, so
    // clearing later has no block to free.
    noText.setInt64("type", 40);
    ASSERT_TRUE(restored.restoreAttributes(noText));
    EXPECT_EQ(restored.getType(), CmVariant::kString8);
    EXPECT_EQ(restored.getString8(), nullptr);
}

TEST(CmVariant, ObjectAttributesReferWithoutOwning)
{
    auto* string = new CmString("object");
    CmVariant value;
    value.setUnknown(string);
    {
        FAttributes attributes;
        ASSERT_TRUE(value.storeAttributes(attributes));
        EXPECT_EQ(attributes.findEntry("obj")->getObject(), string);
        // Storing adds no reference, so the object must outlive the attributes that mention it.
        EXPECT_EQ(string->getRefCount(), 1);

        CmVariant restored;
        ASSERT_TRUE(restored.restoreAttributes(attributes));
        // Restoring is different: the variant takes a reference and marks itself as owner, which
        // raises the count to 2 until the block ends.
        EXPECT_EQ(restored.getType(), CmVariant::kObject | CmVariant::kOwned);
        EXPECT_EQ(restored.getObject("CmString"), string);
        EXPECT_EQ(string->getRefCount(), 2);
    }
    EXPECT_EQ(string->getRefCount(), 1);

    FAttributes noObject;
    noObject.setInt64("type", CmVariant::kObject);
    CmVariant restored;
    ASSERT_TRUE(restored.restoreAttributes(noObject));
    EXPECT_EQ(restored.getType(), CmVariant::kObject);
    EXPECT_EQ(restored.getObject("CmObject"), nullptr);
    value.clear();
    string->release();
}

TEST(CmVariant, RestoreNeedsTheType)
{
    FAttributes attributes;
    attributes.setInt64("lValue", 5);
    CmVariant value("was here");
    // Restoring fails without a type, but the old content is cleared all the same; the target is
    // not preserved on failure.
    EXPECT_FALSE(value.restoreAttributes(attributes));
    EXPECT_TRUE(value.isEmpty());

    // Only the low 16 bits of the type count.
    attributes.setInt64("type", 0x10001);
    ASSERT_TRUE(value.restoreAttributes(attributes));
    EXPECT_EQ(value.getType(), CmVariant::kInteger);
    EXPECT_EQ(value.getInt(), 5);
}

//------------------------------------------------------------------------------
// GUI values

RecordingValue& recording(UValue& value)
{
    // The cast is unchecked, so a value given to assignTo while these setters are installed must
    // really be a RecordingValue.
    return static_cast<RecordingValue&>(value);
}
bool isFloatValue(UValue& value)
{
    return recording(value).isFloat;
}
void setValue(UValue& value, int32 number)
{
    recording(value).intValue = number;
    ++recording(value).calls;
}
void setFloatValue(UValue& value, float number)
{
    recording(value).floatValue = number;
    ++recording(value).calls;
}
void setValueText(UValue& value, const char16* text)
{
    recording(value).text = text;
    ++recording(value).calls;
}
// The order of the entries matters: the float query first, then the integer, float and text
// setters. Only its address is installed, so the table has to exist for as long as it is in use.
const CmVariant::ValueSetters testSetters = {isFloatValue, setValue, setFloatValue, setValueText};

// The setter table is global state. Taking it out again after each test keeps it from leaking into
// AssignToWithoutValueLayerDoesNothing, which relies on none being installed, in whatever order
// the tests run.
class CmVariantAssignTo : public testing::Test
{
protected:
    void SetUp() override { CmVariant::installValueSetters(&testSetters); }
    void TearDown() override { CmVariant::installValueSetters(nullptr); }
};

TEST_F(CmVariantAssignTo, NumbersGoToTheNumberSetters)
{
    RecordingValue intValue;
    // An integer target cuts the fraction off, so -2.9 arrives as -2, and a float value beyond the
    // int32 range is held at the limit.
    CmVariant(-2.9).assignTo(intValue);
    EXPECT_EQ(int64(intValue.intValue), -2);
    CmVariant(1e12).assignTo(intValue);
    EXPECT_EQ(int64(intValue.intValue), std::numeric_limits<int32>::max());

    RecordingValue floatValue;
    // With the flag set the fraction is kept, and the integer field still at 0 shows that only the
    // float setter was used.
    floatValue.isFloat = true;
    CmVariant(0.75).assignTo(floatValue);
    EXPECT_FLOAT_EQ(floatValue.floatValue, 0.75f);
    EXPECT_EQ(int64(floatValue.intValue), 0);

    // Integers are not held at the limit as floats are: 4294967303 keeps only its low half, 7.
    CmVariant((int64(1) << 32) + 7).assignTo(intValue);
    EXPECT_EQ(int64(intValue.intValue), 7); // the low 32 bits
}

TEST_F(CmVariantAssignTo, EverythingElseGoesAsText)
{
    RecordingValue value;
    // Only the arrival of some text is checked for these non-ASCII bytes, not how they are
    // widened.
    CmVariant("na\xC3\xAFve").assignTo(value);
    EXPECT_FALSE(value.text.empty());
    CmVariant(u"wide").assignTo(value);
    EXPECT_EQ(value.text, u"wide");
    CmString string("object");
    CmVariant object;
    object.setUnknown(&string);
    object.assignTo(value);
    EXPECT_EQ(value.text, u"object");
    // An empty variant still calls the text setter, with an empty text, so the earlier "object" is
    // wiped out.
    CmVariant().assignTo(value);
    EXPECT_EQ(value.text, u"");
    EXPECT_EQ(int64(value.intValue), 0);
}

TEST(CmVariant, AssignToWithoutValueLayerDoesNothing)
{
    RecordingValue value;
    // With no setters installed assignTo must return without a call, instead of going through a
    // null table.
    CmVariant(int64(3)).assignTo(value);
    EXPECT_EQ(value.calls, 0);
}

//------------------------------------------------------------------------------
// Class

TEST(CmVariant, CreatedByNameIsEmpty)
{
    CmObject* object = FClassRegistry::instance()->createInstance("CmVariant");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), "CmVariant");
    ASSERT_TRUE(object->isA("CmVariant"));
    EXPECT_TRUE(static_cast<CmVariant*>(object)->isEmpty());
    // The registry hands over a new object with one reference, which the caller has to give back.
    object->release();
}

TEST(CmVariant, CloneIsAnOwnedCopy)
{
    CmVariant value("text");
    CmObject* clone = value.clone();
    ASSERT_TRUE(clone->isA("CmVariant"));
    auto* copy = static_cast<CmVariant*>(clone);
    // The original borrows its literal, but the clone owns its text, so it may outlive whatever
    // the original points to.
    EXPECT_TRUE(copy->isOwned());
    EXPECT_TRUE(copy->isEqual(&value));
    clone->release();
}

} // namespace
