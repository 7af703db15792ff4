// Integer values: range rules, rounding, the arithmetic text entry and the
// default; and the plug-in face, called by slot as a plug-in would.

#include "base/object/fclass.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace valuetest;

namespace
{

struct Observed
{
    int32 value, min, max, notices;
};

Observed observe(UIntValue& value, CountingDependent& dependent)
{
    idlePass();
    return {value.getValue(), value.getMin(), value.getMax(), dependent.count(1)};
}

} // namespace

TEST(UIntValue, RangeAndValueRules)
{
    struct Case
    {
        const char* name;
        int32 start; // set before counting
        std::function<void(UIntValue&)> step;
        Observed expected;
    };
    const Case cases[] = {
        {"starts at min", 0, [](UIntValue&) {}, {0, 0, 100, 0}},
        {"clamped to max", 0, [](UIntValue& v) { v.setValue(150); }, {100, 0, 100, 1}},
        {"the same again tells nothing", 100, [](UIntValue& v) { v.setValue(150); }, {100, 0, 100, 0}},
        {"a minimum above the value moves it", 20, [](UIntValue& v) { v.setMin(50); }, {50, 50, 100, 1}},
        {"a minimum above max moves max", 20, [](UIntValue& v) { v.setMin(200); }, {200, 200, 200, 1}},
        {"a max below min keeps min", 20, [](UIntValue& v) { v.setMax(-10); }, {-10, 0, -10, 1}},
        {"a range change alone notifies", 20, [](UIntValue& v) { v.setMax(50); }, {20, 0, 50, 1}},
        {"normalized rounds",
         0,
         [](UIntValue& v)
         {
             v.setMax(3);
             v.setNormalized(0.5f);
         },
         {2, 0, 3, 1}},
        {"increment at max signals nothing", 100, [](UIntValue& v) { v.increment(); }, {100, 0, 100, 0}},
        {"decrement at min signals nothing", 0, [](UIntValue& v) { v.decrement(); }, {0, 0, 100, 0}},
    };
    for (const Case& c : cases)
    {
        UIntValue value(0, 100);
        value.setValue(c.start);
        RecordingController controller;
        value.setController(&controller, 0, false);
        CountingDependent dependent(&value);
        idlePass();
        c.step(value);
        const Observed got = observe(value, dependent);
        EXPECT_EQ(got.value, c.expected.value) << c.name;
        EXPECT_EQ(got.min, c.expected.min) << c.name;
        EXPECT_EQ(got.max, c.expected.max) << c.name;
        EXPECT_EQ(got.notices, c.expected.notices) << c.name;
        if (c.expected.notices == 0)
        {
            EXPECT_TRUE(controller.events.empty()) << c.name;
        }
    }

    UIntValue reversed(0, -10); // kept as given: bound raises, then lowers
    EXPECT_EQ(reversed.getMax(), -10);
    EXPECT_EQ(reversed.bound(20), -10);
    EXPECT_EQ(reversed.bound(-5), -10);
    UIntValue flat(3, 3);
    EXPECT_EQ(flat.getNormalized(), 0.0f);
}

TEST(UIntValue, ArithmeticTextEntry)
{
    struct Case
    {
        const char16* text;
        int32 expected;
    };
    const Case cases[] = {
        {u"5+", 45},  {u"5-", 35},    {u"1.5*", 60},   {u"0/", 40},     {u"4/", 10},    {u"2,9", 2},
        {u"x12", 12}, {u"abc", 0},    {u"+", 40},      {u"*", 0},       {u"-3", 0},     {u"", 0},
        {u"77", 77},  {u"1e20", 100}, {u"1e20+", 100}, {u"1e20*", 100}, {u"-1e20+", 0}, {u"nan", 40},
    };
    for (const Case& c : cases)
    {
        UIntValue value(0, 100);
        value.setValue(40);
        RecordingController controller;
        value.setController(&controller, 0, false);
        value.fromString(c.text);
        EXPECT_EQ(value.getValue(), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16>::length(c.text));
        // The edit is signalled even when the setting stays.
        EXPECT_EQ(controller.events, std::vector<std::string>{"update 1"});
    }
    UIntValue wide(-100, 100);
    wide.fromString(u"-3");
    EXPECT_EQ(wide.getValue(), -3);
    EXPECT_EQ(textOf(wide), "-3");
}

TEST(UIntValue, TheDefaultValueResetsSilentlyOrByAnEdit)
{
    struct Case
    {
        int32 start;
        size_t edits;
    };
    for (const Case& c : {Case{5, 0}, Case{7, 1}})
    {
        UIntDefValue value(0, 10, 5);
        EXPECT_EQ(value.getValue(), 0); // the default does not move the value
        value.setValue(c.start);
        RecordingController controller;
        value.setController(&controller, 0, false);
        CountingDependent dependent(&value);
        idlePass();
        EXPECT_TRUE(value.resetToDefault());
        idlePass();
        EXPECT_EQ(value.getValue(), 5);
        EXPECT_EQ(controller.events.size(), c.edits) << c.start;
        EXPECT_EQ(dependent.codes.size(), c.edits) << c.start;
    }
    UIntDefValue outside(0, 10, 50); // kept as given
    int32 standard = 0;
    EXPECT_TRUE(outside.getDefault(standard));
    EXPECT_EQ(standard, 50);
}

TEST(UIntValue, RecordsCreateValuesByClassName)
{
    for (const char* name : {"UIntValue", "UIntDefValue"})
    {
        CmObject* object = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->isA("UValue")) << name;
        auto* value = static_cast<UValue*>(object);
        EXPECT_EQ(value->getMax(), 1) << name;
        EXPECT_EQ(value->getFlags(), 0x202u) << name;
        object->releaseRef();
    }
}

namespace
{

// Slot positions of the value interface after the three root operations, as
// a plug-in's own copy of the header numbers them.
enum Slot
{
    kGetText,
    kFromString,
    kGetIntValue,
    kEditValue,
    kGetIntMin,
    kGetIntMax,
    kSetPlugController,
    kGetValueType,
    kGetTag,
    kSetNotifyEnabled,
    kSetEnabled,
    kIsEnabled,
    kSetEditing,
    kGetEditing,
    kGetTextBuffer,
    kSetText,
    kSetIntValue,
    kSetIntMin,
    kSetIntMax,
    kGetFloatValue,
    kSetFloatValue,
    kGetFloatMin,
    kGetFloatMax,
    kSetFloatMin,
    kSetFloatMax,
    kGetNormalized,
    kSetNormalizedValue,
    kGetController,
    kResetToDefault,
    kSetDefaultValue,
    kGetDefaultValue,
    kGetState,
    kSetState,
    kSlotCount
};
static_assert(kSlotCount == 33);

// Calls a slot by its position in the table, as compiled plug-in code does,
// so that a slot out of order fails here.
template <typename Result, typename... Args>
Result call(Veltraxon::IValue2* face, Slot slot, Args... args)
{
    void** table = *reinterpret_cast<void***>(face);
    using Function = Result (*)(Veltraxon::IValue2*, Args...);
    return reinterpret_cast<Function>(table[3 + slot])(face, args...);
}

} // namespace

TEST(UIntValue, ThePlugInFaceReachesEverySlotInOrder)
{
    auto* value = new UIntDefValue(0, 100, 10);
    auto* controller = new RecordingController;
    value->setController(controller, 9, true);
    CountingDependent dependent(value);

    for (const Veltraxon::FUID* iid :
         {&Veltraxon::kIValue2Iid, &Veltraxon::kIValueIid, &Veltraxon::kIParameterIid})
    {
        void* face = nullptr;
        ASSERT_EQ(value->queryInterface(*iid, &face), Veltraxon::kResultOk);
        EXPECT_EQ(face, value->asInterface());
        EXPECT_EQ(value->getRefCount(), 2);
        value->release();
    }
    Veltraxon::FUnknown* given = UValue::toInterface(value);
    auto* plugin = static_cast<Veltraxon::IValue2*>(given);

    EXPECT_EQ(call<Veltraxon::tresult>(plugin, kSetIntValue, 30, true), Veltraxon::kResultOk);
    EXPECT_EQ(call<int32>(plugin, kGetIntValue), 30);
    EXPECT_EQ(controller->events.size(), 1u);
    char16 text[128];
    call<Veltraxon::tresult>(plugin, kGetText, text);
    EXPECT_EQ(std::u16string(text), u"30");
    call<Veltraxon::tresult>(plugin, kFromString, u"5+");
    EXPECT_EQ(value->getValue(), 35);
    call<Veltraxon::tresult>(plugin, kEditValue, 36);
    EXPECT_EQ(value->getValue(), 36);
    EXPECT_EQ(controller->events.size(), 3u);
    call<Veltraxon::tresult>(plugin, kSetIntMin, 20);
    call<Veltraxon::tresult>(plugin, kSetIntMax, 80);
    EXPECT_EQ(call<int32>(plugin, kGetIntMin), 20);
    EXPECT_EQ(call<int32>(plugin, kGetIntMax), 80);
    EXPECT_EQ(call<int32>(plugin, kGetValueType), 1);
    EXPECT_EQ(call<int32>(plugin, kGetTag), 9);
    call<Veltraxon::tresult>(plugin, kSetEnabled, false);
    EXPECT_FALSE(call<bool>(plugin, kIsEnabled));
    EXPECT_FALSE(value->isEnabled());
    call<Veltraxon::tresult>(plugin, kSetEditing, true);
    EXPECT_TRUE(call<bool>(plugin, kGetEditing));
    call<Veltraxon::tresult>(plugin, kSetEditing, false);
    EXPECT_FALSE(value->isEditing());
    int32 size = 0;
    call<Veltraxon::tresult>(plugin, kGetTextBuffer, static_cast<char16*>(nullptr), &size);
    EXPECT_EQ(size, 3);
    call<Veltraxon::tresult>(plugin, kSetText, u"40", false);
    EXPECT_EQ(value->getValue(), 40);
    EXPECT_EQ(controller->events.size(), 3u);
    EXPECT_FLOAT_EQ(call<float>(plugin, kGetFloatValue), 40.0f);
    call<Veltraxon::tresult>(plugin, kSetFloatValue, 41.7f, false);
    EXPECT_EQ(value->getValue(), 41);
    call<Veltraxon::tresult>(plugin, kSetFloatMin, 10.0f);
    call<Veltraxon::tresult>(plugin, kSetFloatMax, 90.0f);
    EXPECT_FLOAT_EQ(call<float>(plugin, kGetFloatMin), 10.0f);
    EXPECT_FLOAT_EQ(call<float>(plugin, kGetFloatMax), 90.0f);
    call<Veltraxon::tresult>(plugin, kSetNormalizedValue, 0.5f, false);
    EXPECT_EQ(value->getValue(), 50);
    EXPECT_FLOAT_EQ(call<float>(plugin, kGetNormalized), 0.5f);
    EXPECT_EQ(call<Veltraxon::FUnknown*>(plugin, kGetController),
              static_cast<Veltraxon::FUnknown*>(controller));
    EXPECT_TRUE(call<bool>(plugin, kSetDefaultValue, 60.2f));
    float standard = 0;
    EXPECT_TRUE((call<bool, float&>(plugin, kGetDefaultValue, standard)));
    EXPECT_EQ(standard, 60.0f);
    EXPECT_TRUE(call<bool>(plugin, kResetToDefault));
    EXPECT_EQ(value->getValue(), 60);
    call<Veltraxon::tresult>(plugin, kSetState, 2, true);
    EXPECT_TRUE(call<bool>(plugin, kGetState, 2));
    EXPECT_EQ(value->getFlags() & 0x4000u, 0x4000u);
    call<Veltraxon::tresult>(plugin, kSetNotifyEnabled, false);
    EXPECT_FALSE(value->isNotifyEnabled());
    PlugController plug(true);
    call<Veltraxon::tresult>(plugin, kSetPlugController, static_cast<Veltraxon::IPlugController*>(&plug), 4);
    EXPECT_EQ(value->getFlags() & UValue::kEditMessages, UValue::kEditMessages);
    call<Veltraxon::tresult>(plugin, kEditValue, 61);
    EXPECT_EQ(plug.calls, std::vector<std::string>{"valueChanged 4"});
    call<Veltraxon::tresult>(plugin, kSetPlugController, static_cast<Veltraxon::IPlugController*>(nullptr),
                             0);
    EXPECT_EQ(plug.references, 1);

    EXPECT_EQ(value->getRefCount(), 2);
    given->release();
    value->releaseRef();
}
