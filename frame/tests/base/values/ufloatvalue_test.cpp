// Float values: range, precision and text, steps, conversion of the integer
// operations, arithmetic text entry, persistence, the interface faces, the
// transform and variants assigned to them.

#include "base/values/ufloatvalue.h"

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/object/iids.h"
#include "base/streams/fmemorystream.h"
#include "base/values/cmvariant.h"
#include "base/values/urationalvalue.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace valuetest;

namespace
{

// Maps 0..1 to lo..hi linearly; counts its references.
class LinearTransform : public Veltraxon::IValueTransform
{
public:
    LinearTransform(float lo, float hi) : lo(lo), hi(hi) {}
    virtual ~LinearTransform() = default;
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    float toNormalized(float plain) override { return hi == lo ? 0.0f : (plain - lo) / (hi - lo); }
    float toPlain(float normalized) override { return lo + (hi - lo) * normalized; }

    float lo;
    float hi;
    int32 references = 1;
};

} // namespace

TEST(UFloatValue, ShowsItsPrecisionAndReadsTruncatedIntegers)
{
    UFloatValue unit(0.0f, 1.0f);
    EXPECT_EQ(textOf(unit), "0.0000");
    EXPECT_EQ(unit.getValue(), 0);
    EXPECT_EQ(unit.getPrecision(), 4);
    EXPECT_EQ(unit.getValueType(), 2);

    UFloatValue level(-1.5f, 300.75f);
    level.setFloat(-1.25f);
    EXPECT_EQ(level.getValue(), -1); // towards zero
    EXPECT_EQ(level.getMin(), -1);
    EXPECT_EQ(level.getMax(), 300);
    level.setValue(7);
    EXPECT_EQ(level.getFloat(), 7.0f);
    level.setPrecision(2);
    level.setFloat(2.126f);
    EXPECT_EQ(textOf(level), "2.13");
    level.setPrecision(-1);
    EXPECT_EQ(textOf(level), "2.13");
    level.setFloat(1.5f);
    EXPECT_EQ(textOf(level), "1.5");
    level.setFloat(1.0f);
    EXPECT_EQ(textOf(level), "1.");

    // The range as given; a change of the range follows into the value.
    UFloatValue reversed(5.0f, 1.0f);
    EXPECT_EQ(reversed.getFloatMin(), 5.0f);
    EXPECT_EQ(reversed.getFloatMax(), 1.0f);
    level.setPrecision(4);
    level.setFloat(10.0f);
    level.setFloatMax(5.0f);
    EXPECT_EQ(level.getFloat(), 5.0f);
    level.setFloatMin(20.0f);
    EXPECT_EQ(level.getFloatMax(), 20.0f);
    EXPECT_EQ(level.getFloat(), 20.0f);
    level.setFloat(std::nanf(""));
    EXPECT_EQ(level.getFloat(), 20.0f);
}

TEST(UFloatValue, StepsByItsPrecisionAndSignalsAtTheEnds)
{
    const struct
    {
        int32 precision;
        float from;
        float expected;
    } steps[] = {{2, 0.5f, 0.51f}, {0, 0.5f, 1.5f}, {-2, 0.5f, 1.5f}, {4, 0.5f, 0.5001f}};
    for (const auto& step : steps)
    {
        UFloatValue value(0.0f, 10.0f);
        value.setPrecision(step.precision);
        value.setFloat(step.from);
        value.increment();
        EXPECT_FLOAT_EQ(value.getFloat(), step.expected) << step.precision;
        value.decrement();
        EXPECT_FLOAT_EQ(value.getFloat(), step.from) << step.precision;
    }

    UFloatValue top(0.0f, 1.0f);
    RecordingController controller;
    top.setController(&controller, 1, false);
    top.setFloat(1.0f);
    CountingDependent dependent(&top);
    idlePass();
    dependent.codes.clear();
    top.increment();
    idlePass();
    EXPECT_EQ(top.getFloat(), 1.0f);
    EXPECT_EQ(controller.events, (std::vector<std::string>{"update 1"}));
    EXPECT_TRUE(dependent.codes.empty());
    top.setController(nullptr, 0, false);
}

TEST(UFloatValue, NormalizedFormsAreLinearAndUnrounded)
{
    UFloatValue value(-12.0f, 12.0f);
    value.setNormalized(0.25f);
    EXPECT_EQ(value.getFloat(), -6.0f);
    EXPECT_FLOAT_EQ(value.getNormalized(), 0.25f);
    value.setNormalized(0.3f);
    EXPECT_FLOAT_EQ(value.getFloat(), -4.8f);
    value.setNormalized(2.0f);
    EXPECT_EQ(value.getFloat(), 12.0f);
    UFloatValue flat(2.0f, 2.0f);
    EXPECT_EQ(flat.getNormalized(), 0.0f);

    // The earlier clamped form.
    value.setNormalizedFloat(-0.5f);
    EXPECT_EQ(value.getFloat(), -12.0f);
    value.setFloat(0.0f);
    EXPECT_FLOAT_EQ(value.getNormalizedFloat(), 0.5f);
}

TEST(UFloatValue, CopiesFloatsRationalsAndIntegers)
{
    UFloatValue value(-100.0f, 100.0f);
    URationalValue ratio;
    ratio.setFraction(3, 4);
    value.setFloat(9.0f);
    value.copyValueFrom(ratio);
    EXPECT_EQ(value.getFloat(), 0.0f);
    ratio.setFraction(7, 2);
    value.copyValueFrom(ratio);
    EXPECT_EQ(value.getFloat(), 3.0f);
    UFloatValue other(0.0f, 10.0f);
    other.setFloat(2.5f);
    value.copyValueFrom(other);
    EXPECT_EQ(value.getFloat(), 2.5f);
    UIntValue number(0, 50);
    number.setValue(42);
    value.copyValueFrom(number);
    EXPECT_EQ(value.getFloat(), 42.0f);
}

TEST(UFloatValue, TextEntryWorksOnTheCurrentValue)
{
    const struct
    {
        const char16* text;
        float expected;
    } entries[] = {
        {u"0,5+", 2.5f}, {u"3*", 6.0f},  {u"0/", 2.0f},    {u"4/", 0.5f},  {u"1.5-", 0.5f},
        {u"nan", 2.0f},  {u"abc", 0.0f}, {u"7.25", 7.25f}, {u"x 3", 3.0f}, {u"", 0.0f},
    };
    for (const auto& entry : entries)
    {
        UFloatValue value(-1000.0f, 1000.0f);
        value.setFloat(2.0f);
        RecordingController controller;
        value.setController(&controller, 0, false);
        value.fromString(entry.text);
        EXPECT_FLOAT_EQ(value.getFloat(), entry.expected);
        // Always an edit, also when the value stays.
        EXPECT_EQ(controller.events.size(), 1u);
        value.setController(nullptr, 0, false);
    }
}

TEST(UFloatValue, DefaultsAreFloats)
{
    UFloatValue plain(0.0f, 1.0f);
    float out = 0.0f;
    EXPECT_FALSE(plain.getDefaultFloat(out));
    EXPECT_FALSE(plain.resetToDefault());
    EXPECT_FALSE(plain.setDefaultValue(0.5f));

    UFloatDefValue value(-10.0f, 10.0f, 2.5f);
    EXPECT_TRUE(value.getDefaultValue(out));
    EXPECT_EQ(out, 2.5f);
    int32 truncated = 0;
    EXPECT_TRUE(value.getDefault(truncated));
    EXPECT_EQ(truncated, 2);
    value.setFloat(7.0f);
    RecordingController controller;
    value.setController(&controller, 0, false);
    value.setEditBracketing(true);
    EXPECT_TRUE(value.resetToDefault());
    EXPECT_EQ(value.getFloat(), 2.5f);
    EXPECT_EQ(controller.events.size(), 3u); // begin, edit, end
    controller.events.clear();
    EXPECT_TRUE(value.resetToDefault()); // there already: nothing told
    EXPECT_TRUE(controller.events.empty());
    value.setController(nullptr, 0, false);
    // Out of range, the default is bounded when it is set back.
    value.setDefault(50.0f);
    value.resetToDefault();
    EXPECT_EQ(value.getFloat(), 10.0f);
    EXPECT_TRUE(value.setDefault(int32{-3}));
    EXPECT_EQ(value.getDefault(), -3.0f);
    // The two-argument form starts at the minimum.
    EXPECT_EQ(UFloatDefValue(-4.0f, 4.0f).getDefault(), -4.0f);
}

TEST(UFloatValue, StoresOneFloatAndSignalsWhatItRestores)
{
    UFloatValue value(0.0f, 10.0f);
    value.setFloat(3.25f);
    FMemoryStream stream;
    ASSERT_TRUE(value.save(stream));
    EXPECT_EQ(stream.getSize(), 4);
    stream.seek(0, 0);
    UFloatValue read(0.0f, 10.0f);
    RecordingController controller;
    read.setController(&controller, 0, false);
    ASSERT_TRUE(read.load(stream));
    EXPECT_EQ(read.getFloat(), 3.25f);
    EXPECT_EQ(controller.events.size(), 1u);
    EXPECT_FALSE(read.load(stream)); // nothing left
    read.setController(nullptr, 0, false);

    // Attributes: a float value signals the edit, an integer value does not.
    FAttributes attributes;
    ASSERT_TRUE(value.storeAttributes(attributes));
    double stored = 0.0;
    ASSERT_TRUE(attributes.getFloat("Value", stored));
    EXPECT_EQ(stored, 3.25);
    EXPECT_FALSE(attributes.hasAttribute("Min"));
    UFloatValue restored(0.0f, 10.0f);
    RecordingController floatController;
    restored.setController(&floatController, 0, false);
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getFloat(), 3.25f);
    EXPECT_EQ(floatController.events.size(), 1u);
    restored.setController(nullptr, 0, false);

    FAttributes integers;
    integers.setInt("Value", 3);
    UIntValue number(0, 10);
    RecordingController intController;
    number.setController(&intController, 0, false);
    number.restoreAttributes(integers);
    EXPECT_EQ(number.getValue(), 3);
    EXPECT_TRUE(intController.events.empty());
    number.setController(nullptr, 0, false);
}

TEST(UFloatValue, AnswersItsPrecisionInterface)
{
    auto* value = new UFloatValue(0.0f, 1.0f);
    void* answered = nullptr;
    ASSERT_EQ(value->queryInterface(Veltraxon::kIFloatValueIid.toTUID(), &answered), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IFloatValue*>(answered);
    EXPECT_EQ(face->setPrecision(1), Veltraxon::kResultOk);
    EXPECT_EQ(face->getPrecision(), 1);
    EXPECT_EQ(textOf(*value), "0.0");
    face->release();
    // A copy answers with its own face.
    auto* copy = new UFloatValue(*value);
    ASSERT_EQ(copy->queryInterface(Veltraxon::kIFloatValueIid.toTUID(), &answered), Veltraxon::kResultOk);
    static_cast<Veltraxon::IFloatValue*>(answered)->setPrecision(3);
    static_cast<Veltraxon::IFloatValue*>(answered)->release();
    EXPECT_EQ(copy->getPrecision(), 3);
    EXPECT_EQ(value->getPrecision(), 1);
    copy->releaseRef();
    value->releaseRef();

    UValue plain;
    EXPECT_NE(plain.queryInterface(Veltraxon::kIFloatValueIid.toTUID(), &answered), Veltraxon::kResultOk);
}

TEST(UFloatTransformValue, TheTransformSetsTheRangeAndIsHeldOncePerCopy)
{
    LinearTransform frequency(20.0f, 20000.0f);
    {
        auto* value = new UFloatTransformValue(&frequency);
        EXPECT_EQ(frequency.references, 2);
        EXPECT_EQ(value->getFloatMin(), 20.0f);
        EXPECT_EQ(value->getFloatMax(), 20000.0f);
        value->setNormalized(0.5f);
        EXPECT_EQ(value->getFloat(), frequency.toPlain(0.5f));
        EXPECT_FLOAT_EQ(value->getNormalized(), 0.5f);
        {
            UFloatTransformValue copy(*value);
            EXPECT_EQ(frequency.references, 3);
            EXPECT_EQ(copy.getTransform(), &frequency);
        }
        EXPECT_EQ(frequency.references, 2);

        void* answered = nullptr;
        ASSERT_EQ(value->queryInterface(Veltraxon::kIValueTransformTargetIid.toTUID(), &answered),
                  Veltraxon::kResultOk);
        auto* target = static_cast<Veltraxon::IValueTransformTarget*>(answered);
        EXPECT_EQ(target->getTransform(), &frequency);
        EXPECT_EQ(target->setTransform(nullptr), Veltraxon::kResultOk);
        EXPECT_EQ(frequency.references, 1);
        target->release();
        // Without a transform the forms are linear over the range it left.
        value->setNormalized(0.0f);
        EXPECT_EQ(value->getFloat(), 20.0f);
        value->setTransform(&frequency);
        value->releaseRef();
    }
    EXPECT_EQ(frequency.references, 1);

    // Both ends on one plain number: every setting stores it.
    LinearTransform flat(5.0f, 5.0f);
    UFloatTransformValue pinned(&flat);
    for (float f : {-3.0f, 0.0f, 5.0f, 99.0f})
    {
        pinned.setFloat(f);
        EXPECT_EQ(pinned.getFloat(), 5.0f);
    }
    UFloatTransformValue none;
    EXPECT_EQ(none.getTransform(), nullptr);
    EXPECT_EQ(none.getFloatMax(), 1.0f);
}

TEST(UFloatValue, RecordsCreateTheKindsByName)
{
    const struct
    {
        const char* name;
        const char* parent;
    } records[] = {{"UFloatValue", "UValue"},
                   {"UFloatDefValue", "UFloatValue"},
                   {"UFloatTransformValue", "UFloatDefValue"}};
    for (const auto& record : records)
    {
        CmObject* made = FClassRegistry::instance()->createInstance(record.name);
        ASSERT_NE(made, nullptr) << record.name;
        EXPECT_STREQ(made->className(), record.name);
        EXPECT_TRUE(made->isA(record.parent));
        auto* value = static_cast<UFloatValue*>(made);
        EXPECT_EQ(value->getFloatMin(), 0.0f);
        EXPECT_EQ(value->getFloatMax(), 1.0f);
        EXPECT_EQ(value->getPrecision(), 4);
        made->releaseRef();
    }
}

TEST(UFloatValue, VariantsReachFloatValuesAsFloats)
{
    UFloatValue::installVariantSetters();
    UFloatValue level(0.0f, 10.0f);
    CmVariant(2.75).assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 2.75f);
    CmVariant(int64{4}).assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 4.0f);
    CmVariant(u"1.5").assignTo(level);
    EXPECT_FLOAT_EQ(level.getFloat(), 1.5f);
    // Integer values still truncate a float.
    UIntValue count(0, 100);
    CmVariant(7.9).assignTo(count);
    EXPECT_EQ(count.getValue(), 7);
    CmVariant::installValueSetters(nullptr);
}
