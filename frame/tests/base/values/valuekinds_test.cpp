// The further value kinds below the GUI layer: fractions, seconds, dates and
// the yes/no switch. Dates and times are shown in a pinned zone and locale.

#include "base/object/fclass.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/values/udatevalue.h"
#include "base/values/urationalvalue.h"
#include "base/values/uyesnovalue.h"
#include "platform/tests/clock/clocktesting.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace valuetest;

namespace
{

// Compared part by part without reducing, so 6/8 and 3/4 are different here. That is intended, as
// the value keeps fractions just as they were set.
struct Fraction
{
    int32 numerator, denominator;
    bool operator==(const Fraction&) const = default;
};

Fraction fractionOf(const URationalValue& value)
{
    return {value.getNumerator(), value.getDenominator()};
}

} // namespace

TEST(URationalValue, NormalizesPacksAndReadsFractions)
{
    const struct
    {
        int32 numerator, denominator;
        // When set, a negative part is replaced by 1, as a zero part is in either mode: -3/4 is
        // stored as 1/4, 3/-4 as 3/1 and 0/4 as 1/4.
        bool positiveOnly;
        Fraction stored;
        // The sign is settled only in the text: 3/-4 is stored as given but shown as -3/4, and
        // -3/-4 is shown as 3/4. In the last row the magnitude 2147483648 no longer fits an int32,
        // so the text has to be built with a wider type.
        const char* shown;
    } fractions[] = {
        {0, 4, false, {1, 4}, "1/4"},
        {3, 0, false, {3, 1}, "3/1"},
        {-3, 4, false, {-3, 4}, "-3/4"},
        {-3, 4, true, {1, 4}, "1/4"},
        {3, -4, false, {3, -4}, "-3/4"},
        {3, -4, true, {3, 1}, "3/1"},
        {-3, -4, false, {-3, -4}, "3/4"},
        {INT32_MIN, 1, false, {INT32_MIN, 1}, "-2147483648/1"},
        {INT32_MIN, INT32_MIN, false, {INT32_MIN, INT32_MIN}, "2147483648/2147483648"},
    };
    for (const auto& f : fractions)
    {
        URationalValue value;
        value.setPositiveOnly(f.positiveOnly);
        value.setFraction(f.numerator, f.denominator);
        EXPECT_EQ(fractionOf(value), f.stored) << f.shown;
        EXPECT_EQ(textOf(value), f.shown);
    }

    URationalValue value;
    EXPECT_EQ(textOf(value), "1/1");
    value.setFraction(6, 8);
    // The fraction travels as one integer with the numerator in the upper 16 bits and the
    // denominator in the lower ones: 6 * 65536 + 8 = 393224, the number unpacked below.
    EXPECT_EQ(value.getValue(), 6 * 65536 + 8);
    URationalValue unpacked;
    unpacked.setValue(393224);
    EXPECT_EQ(fractionOf(unpacked), (Fraction{6, 8}));
    // Only 15 bits of the denominator survive the way through the packed integer: 40000 - 32768 =
    // 7232. Larger denominators are kept by setFraction but not by getValue and setValue.
    value.setFraction(2, 40000);
    unpacked.setValue(value.getValue());
    EXPECT_EQ(fractionOf(unpacked), (Fraction{2, 40000 & 0x7FFF}));
    EXPECT_EQ(unpacked.getDenominator(), 7232);
    EXPECT_EQ(value.getMin(), 0);
    EXPECT_EQ(value.getMax(), 100);
    // The range is fixed and setMax has no effect on it. It does not bound the packed integer
    // either, for 393224 was stored above although the maximum is 100.
    value.setMax(5);
    EXPECT_EQ(value.getMax(), 100);

    const struct
    {
        // Each part is read as a whole number, so a comma and what follows it are dropped. The
        // denominator comes from behind the last slash, which turns 1/2/3 into 1/3, and a part
        // that is missing, unreadable or zero becomes 1.
        const char16* text;
        Fraction read;
    } texts[] = {{u"7/8", {7, 8}},   {u"2,5/4", {2, 4}}, {u"5", {5, 1}},
                 {u"x/y", {1, 1}},   {u"6/0", {6, 1}},   {u"", {1, 1}},
                 {u"1/2/3", {1, 3}}, {u"-5/7", {-5, 7}}, {u"9/2,9", {9, 2}}};
    for (const auto& t : texts)
    {
        URationalValue typed;
        // Starts from a fraction that no row expects, so that unreadable text is seen to replace
        // the old value by 1/1 and not to leave it standing.
        typed.setFraction(3, 16);
        typed.fromString(t.text);
        EXPECT_EQ(fractionOf(typed), t.read);
    }
}

TEST(URationalValue, EditsAreSignalledAndChangesToldOnce)
{
    URationalValue value;
    CountingDependent dependent(&value);
    RecordingController controller;
    value.setController(&controller, 0, false);
    value.setFraction(3, 8);
    // Setting the same fraction again adds no second notice. setFraction also stays unknown to the
    // controller, which hears only of edits such as the steps below.
    value.setFraction(3, 8);
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_TRUE(controller.events.empty());
    // A step changes the numerator by one and keeps the denominator: 3/8 becomes 4/8 and is not
    // reduced to 1/2.
    value.increment();
    EXPECT_EQ(fractionOf(value), (Fraction{4, 8}));
    value.decrement();
    value.decrement();
    EXPECT_EQ(fractionOf(value), (Fraction{2, 8}));
    // The fraction is 2/8 already, yet the edit is signalled. One increment, two decrements and
    // this call make the 4 events.
    value.editFraction(2, 8);
    EXPECT_EQ(controller.events.size(), 4u);
    URationalValue other;
    other.setFraction(5, 6);
    value.copyValueFrom(other);
    EXPECT_EQ(fractionOf(value), (Fraction{5, 6}));
    // The wide range lets the packed number 9 * 65536 + 4 = 589828 through unclamped. Copying from
    // a plain integer value then unpacks it, while the copy above came from another fraction.
    UIntValue packed(0, INT32_MAX);
    packed.setValue((9 << 16) | 4);
    value.copyValueFrom(packed);
    EXPECT_EQ(fractionOf(value), (Fraction{9, 4}));
    int32 n = 0, d = 0;
    value.getFraction(n, d);
    EXPECT_EQ((Fraction{n, d}), (Fraction{9, 4}));
    value.setController(nullptr, 0, false);

    value.setFraction(INT32_MAX, 2);
    value.increment(); // no overflow
    EXPECT_EQ(value.getNumerator(), INT32_MAX);
}

TEST(UDateValue, CountsDaysFromToday)
{
    ClockTesting::ScopedTimeZone zone("UTC");
    ClockTesting::ScopedDateLocale locale("en_US.UTF-8");
    CmDate today;
    today.setToday();
    UDateValue date;
    EXPECT_EQ(date.getValue(), static_cast<int32>(today.getDayNumber()));
    EXPECT_TRUE(date.hasUnitSteps());
    EXPECT_EQ(date.getMin(), static_cast<int32>(CmDate::julianDay(1, 1, 1601)));
    EXPECT_EQ(date.getMax(), static_cast<int32>(CmDate::julianDay(31, 12, 32767)));
    date.decrement();
    EXPECT_EQ(date.getValue(), static_cast<int32>(today.getDayNumber()) - 1);

    date.setDate(CmDate(24, 12, 2008));
    EXPECT_EQ(textOf(date), "12/24/08");
    const int32 christmas = date.getValue();
    for (const char16* bad : {u"", u"not a date", u"99/99/99"})
    {
        // Text that gives no date leaves the value untouched, in contrast to the fraction, which
        // falls back to 1/1.
        date.fromString(bad);
        EXPECT_EQ(date.getValue(), christmas);
    }
    // Moves the value away first, so that the text alone must bring it back to the same day.
    date.setValue(0);
    date.fromString(u"12/24/08");
    EXPECT_EQ(date.getValue(), christmas);

    CountingDependent dependent(&date);
    date.setFormat(2);
    // The repeated format tells nobody. The first call does count as a change, because the text
    // differs although the day number stays the same.
    date.setFormat(2);
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_EQ(textOf(date), "December 24, 2008");
}

TEST(USecondsValue, ShowsAndReadsAClockTime)
{
    ClockTesting::ScopedTimeZone zone("UTC");
    ClockTesting::ScopedDateLocale locale("en_US.UTF-8");
    // The constructor's argument is the option for the display and not a starting value.
    USecondsValue seconds(7);
    EXPECT_EQ(seconds.getOption(), 7);
    EXPECT_EQ(seconds.getMin(), 0);
    EXPECT_EQ(seconds.getMax(), INT32_MAX);
    const CmTime moment(CmTime::referenceDate(), 13, 45, 30);
    seconds.setValue(static_cast<int32>(moment.getSeconds()));
    Veltraxon::String shown;
    seconds.toString(shown);
    // Converted before text16() is used below, since toString may have left the text in its narrow
    // form.
    shown.toWideString();
    ASSERT_GT(shown.length(), 0);
    // A fresh value reads the text, so that the time can only have come from the string; the
    // failed read below must then keep it.
    USecondsValue read;
    read.fromString(shown.text16());
    EXPECT_EQ(read.getValue(), seconds.getValue());
    read.fromString(u"no time");
    EXPECT_EQ(read.getValue(), seconds.getValue());
}

TEST(UYesNoValue, ShowsYesOrNoAndReadsOnOnly)
{
    UYesNoValue value;
    EXPECT_EQ(textOf(value), "No");
    value.setValue(1);
    EXPECT_EQ(textOf(value), "Yes");
    // The value is 1 before this, so the 0 below shows that the text switched it off and was not
    // merely ignored. What toString shows can thus not be fed back through fromString.
    value.fromString(u"Yes"); // only "On" switches it on
    EXPECT_EQ(value.getValue(), 0);
    value.fromString(u"On");
    EXPECT_EQ(value.getValue(), 1);
}

TEST(UValueKinds, RecordsCreateTheKindsByName)
{
    const struct
    {
        const char* name;
        const char* parent;
        // The fraction's starting value is 1/1 in packed form, 65536 + 1 = 65537, which lies
        // outside its own reported range of 0 to 100.
        int32 value, min, max;
    } records[] = {
        {"URationalValue", "UValue", (1 << 16) | 1, 0, 100},
        {"USecondsValue", "UIntValue", 0, 0, INT32_MAX},
    };
    for (const auto& record : records)
    {
        CmObject* made = FClassRegistry::instance()->createInstance(record.name);
        ASSERT_NE(made, nullptr) << record.name;
        EXPECT_TRUE(made->isA(record.parent));
        auto* value = static_cast<UValue*>(made);
        EXPECT_EQ(value->getValue(), record.value) << record.name;
        EXPECT_EQ(value->getMin(), record.min);
        EXPECT_EQ(value->getMax(), record.max);
        made->releaseRef();
    }
    // Kept out of the table because its starting value is the current day and not a constant.
    CmObject* date = FClassRegistry::instance()->createInstance("UDateValue");
    ASSERT_NE(date, nullptr);
    CmDate today;
    today.setToday();
    EXPECT_EQ(static_cast<UDateValue*>(date)->getValue(), static_cast<int32>(today.getDayNumber()));
    EXPECT_EQ(static_cast<UDateValue*>(date)->getFormat(), 0);
    date->releaseRef();
}
