// The value column's filter: a condition per value, any or all of them, and
// only the attribute, the operator and the values stored.

#include "audio/media/valuelistfilter.h"

#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using WzMedia::CompoundFilter;
using WzMedia::Condition;
using WzMedia::ValueListFilter;

// Converts a copy, because toMultiByte changes the string it is called on. Text without an 8-bit
// form becomes an empty string, since std::string must not be built from a null pointer.
std::string narrow(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

std::string valueText(const Variant& value)
{
    CmVariant held(value);
    Veltraxon::String text;
    held.toString(text);
    return narrow(text);
}

// Builds the filter most tests start from: the attribute MusicalCharacter, the contains operator
// and the values Warm and Dark, in that order. The caller owns the returned filter and gives it
// back with releaseRef.
ValueListFilter* characterFilter(int32 combination)
{
    auto* filter = new ValueListFilter(combination);
    filter->attribId = Veltraxon::String("MusicalCharacter");
    filter->op = Condition::kContains;
    for (const char16* each : {u"Warm", u"Dark"})
    {
        auto* value = new CmVariant(each);
        filter->addValue(value);
        // The filter keeps its own hold on the value, so the reference from new is given back
        // here.
        value->releaseRef();
    }
    return filter;
}

TEST(ValueListFilterTest, EveryValueGetsAConditionWithTheFiltersOperator)
{
    ValueListFilter* filter = characterFilter(CompoundFilter::kAllOf);
    // A null value is ignored: both counts below stay at the two values from characterFilter.
    filter->addValue(nullptr);
    ASSERT_EQ(filter->countValues(), 2);
    ASSERT_EQ(filter->countFilters(), 2);
    const char* expected[] = {"Warm", "Dark"};
    for (int32 i = 0; i < 2; ++i)
    {
        auto* condition = static_cast<Condition*>(filter->getFilter(i));
        ASSERT_TRUE(condition->isA("WzMedia::Condition"));
        EXPECT_EQ(narrow(condition->attribId), "MusicalCharacter");
        EXPECT_EQ(condition->op, Condition::kContains);
        EXPECT_EQ(condition->negate, 0);
        EXPECT_EQ(valueText(condition->value), expected[i]);
    }
    filter->releaseRef();
}

TEST(ValueListFilterTest, AllOrAnyOfTheValuesMustHold)
{
    // The attribute is one string with its characters joined by a bar, and each condition looks
    // for its value inside it. With "Warm|Soft" the Warm condition holds and the Dark one does
    // not, so kAllOf fails and kAnyOf passes; "Soft" alone meets neither.
    struct Case
    {
        int32 combination;
        const char16* character;
        bool passes;
    } cases[] = {
        {CompoundFilter::kAllOf, u"Warm|Dark", true},  {CompoundFilter::kAllOf, u"Warm|Soft", false},
        {CompoundFilter::kAnyOf, u"Warm|Soft", true},  {CompoundFilter::kAnyOf, u"Soft", false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.combination) + " " + narrow(Veltraxon::String(each.character)));
        ValueListFilter* filter = characterFilter(each.combination);
        auto* medium = new WzMedia::PAttributes;
        medium->setAttribute("MusicalCharacter", Variant(each.character), 0);
        EXPECT_EQ(filter->matches(medium), each.passes);
        medium->release();
        filter->releaseRef();
    }
    // Without values every medium passes.
    ValueListFilter empty;
    WzMedia::PAttributes none;
    EXPECT_TRUE(empty.matches(&none));
}

TEST(ValueListFilterTest, BorrowedTextIsCopiedIntoTheValue)
{
    std::u16string lent = u"Brass";
    auto* value = new CmVariant;
    // The variant gets a pointer into lent instead of text of its own. The filter therefore has to
    // copy the text in addValue, or it would see whatever lent holds later.
    value->setString16(lent.c_str(), false);
    ValueListFilter filter;
    filter.attribId = Veltraxon::String("MusicalInstrument");
    filter.addValue(value);
    value->releaseRef();
    // The new text has the same length as the old, so it is written over the characters the
    // variant pointed to. Both the stored value and its condition must still read Brass
    // afterwards.
    lent = u"XXXXX";
    Veltraxon::String text;
    ASSERT_TRUE(filter.getValue(0)->toString(text));
    EXPECT_EQ(narrow(text), "Brass");
    EXPECT_EQ(valueText(static_cast<Condition*>(filter.getFilter(0))->value), "Brass");
}

TEST(ValueListFilterTest, StoredFiltersComeBackWithTheirConditions)
{
    ValueListFilter* filter = characterFilter(CompoundFilter::kAllOf);
    auto* stored = new FAttributes;
    ASSERT_TRUE(filter->storeAttributes(*stored));
    // Only the three keys: the conditions are made again from them.
    EXPECT_EQ(stored->getSubAttributes("filters"), nullptr);
    int64 type = 0;
    // The combination is not stored either, so a reader cannot learn from these attributes that
    // the filter was kAllOf.
    EXPECT_FALSE(stored->getInt64("type", type));

    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::ValueListFilter");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("WzMedia::CompoundFilter"));
    auto* back = static_cast<ValueListFilter*>(made);
    // Made by name it lets any value pass, and keeps that when read back.
    EXPECT_EQ(back->type, CompoundFilter::kAnyOf);
    ASSERT_TRUE(back->restoreAttributes(*stored));
    EXPECT_EQ(back->type, CompoundFilter::kAnyOf);
    EXPECT_EQ(narrow(back->attribId), "MusicalCharacter");
    EXPECT_EQ(back->op, Condition::kContains);
    ASSERT_EQ(back->countValues(), 2);
    ASSERT_EQ(back->countFilters(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        auto* condition = static_cast<Condition*>(back->getFilter(i));
        EXPECT_EQ(narrow(condition->attribId), "MusicalCharacter");
        EXPECT_EQ(condition->op, Condition::kContains);
        EXPECT_EQ(valueText(condition->value), i == 0 ? "Warm" : "Dark");
    }
    // Reading twice does not double the conditions.
    ASSERT_TRUE(back->restoreAttributes(*stored));
    EXPECT_EQ(back->countFilters(), 2);
    back->releaseRef();
    stored->releaseRef();

    // A missing operator reads as equals.
    FAttributes bare;
    bare.setStringObject("attribId", Veltraxon::String("MusicalStyle"));
    ValueListFilter plain;
    // Set to something other than equals first, so that the check below shows restoreAttributes
    // wrote the operator and did not just leave it alone.
    plain.op = Condition::kContains;
    ASSERT_TRUE(plain.restoreAttributes(bare));
    EXPECT_EQ(plain.op, Condition::kEquals);
    // Conditions come from values, and with none stored there is nothing to make one for.
    EXPECT_EQ(plain.countFilters(), 0);
    filter->releaseRef();
}

TEST(ValueListFilterTest, ACopyHasValuesOfItsOwn)
{
    ValueListFilter* filter = characterFilter(CompoundFilter::kAllOf);
    auto* copy = static_cast<ValueListFilter*>(filter->clone());
    // The original goes first, so everything checked from here on must be held by the copy itself.
    filter->releaseRef();
    EXPECT_STREQ(copy->className(), "WzMedia::ValueListFilter");
    EXPECT_TRUE(copy->isA("WzMedia::CompoundFilter"));
    EXPECT_EQ(copy->type, CompoundFilter::kAllOf);
    EXPECT_EQ(copy->op, Condition::kContains);
    EXPECT_EQ(narrow(copy->attribId), "MusicalCharacter");
    ASSERT_EQ(copy->countValues(), 2);
    EXPECT_EQ(copy->countFilters(), 2);
    Veltraxon::String text;
    copy->getValue(1)->toString(text);
    EXPECT_EQ(narrow(text), "Dark");
    copy->releaseRef();
}

} // namespace
