// What plug-in-side code sees of the values, through a real module that
// calls the interfaces by their vtables: values made by class identifier,
// plug-in controllers bound with and without the edit interface, and the
// option menu face.

#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/object/iids.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uplugtarget.h"
#include "base/values/uvalue.h"
#include "gui/values/umenuvalue.h"
#include "platform/modules/bundle.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using Veltraxon::FUnknown;
using Veltraxon::IPlugController;

// The module's own type, named as the module names it (outside any unnamed
// namespace): a call through a pointer whose parameter is another type is
// undefined, and clang's function check stops it.
struct QvValueFacts
{
    int32 value, min, max, type, tag;
    int32 enabled;
    float floatValue, floatMin, floatMax, normalized;
};

namespace
{

// The host object a plug-in is handed: it answers the host classes.
class TestHost : public FHostClasses
{
public:
    virtual ~TestHost() = default;
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

class ValuePlugModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHostClasses::runRegistrars();
        ASSERT_TRUE(bundle.open(QuivraTesting::besideProgram(QUIVRA_TEST_MODULES) + "/QvValuePlug.bundle"));
        create =
            reinterpret_cast<FUnknown* (*)(Veltraxon::IHostClasses*, const char*)>(bundle.lookup("qvCreate"));
        newController = reinterpret_cast<IPlugController* (*)(int)>(bundle.lookup("qvNewController"));
        deleteController = reinterpret_cast<void (*)(IPlugController*)>(bundle.lookup("qvDeleteController"));
        takeLog = reinterpret_cast<int (*)(IPlugController*, char*, int)>(bundle.lookup("qvTakeLog"));
        references = reinterpret_cast<int (*)(IPlugController*)>(bundle.lookup("qvControllerReferences"));
        bind = reinterpret_cast<int (*)(FUnknown*, IPlugController*, int)>(bundle.lookup("qvBind"));
        facts = reinterpret_cast<int (*)(FUnknown*, QvValueFacts*)>(bundle.lookup("qvFacts"));
        edit = reinterpret_cast<int (*)(FUnknown*, int32)>(bundle.lookup("qvEdit"));
        text = reinterpret_cast<int (*)(FUnknown*, char*, int)>(bundle.lookup("qvText"));
        optionMenu = reinterpret_cast<int (*)(FUnknown*, int, int*)>(bundle.lookup("qvOptionMenu"));
        release = reinterpret_cast<int (*)(FUnknown*)>(bundle.lookup("qvRelease"));
        floatPrecision = reinterpret_cast<int (*)(FUnknown*, int32)>(bundle.lookup("qvFloatPrecision"));
        appendStrings =
            reinterpret_cast<int (*)(FUnknown*, const char16* const*)>(bundle.lookup("qvAppendStrings"));
        retarget =
            reinterpret_cast<int (*)(FUnknown*, FUnknown*, int32*, int32*)>(bundle.lookup("qvRetarget"));
        for (void* function :
             {reinterpret_cast<void*>(create), reinterpret_cast<void*>(newController),
              reinterpret_cast<void*>(deleteController), reinterpret_cast<void*>(takeLog),
              reinterpret_cast<void*>(references), reinterpret_cast<void*>(bind),
              reinterpret_cast<void*>(facts), reinterpret_cast<void*>(edit), reinterpret_cast<void*>(text),
              reinterpret_cast<void*>(optionMenu), reinterpret_cast<void*>(release)})
            ASSERT_NE(function, nullptr);
    }

    std::string log(IPlugController* controller)
    {
        char buffer[512] = {};
        takeLog(controller, buffer, sizeof buffer);
        return buffer;
    }

    static UValue* objectOf(FUnknown* face)
    {
        return static_cast<UValue*>(CmObject::castFromUnknown(face, "UValue"));
    }

    TestHost host;
    Platform::Bundle bundle;
    FUnknown* (*create)(Veltraxon::IHostClasses*, const char*) = nullptr;
    IPlugController* (*newController)(int) = nullptr;
    void (*deleteController)(IPlugController*) = nullptr;
    int (*takeLog)(IPlugController*, char*, int) = nullptr;
    int (*references)(IPlugController*) = nullptr;
    int (*bind)(FUnknown*, IPlugController*, int) = nullptr;
    int (*facts)(FUnknown*, QvValueFacts*) = nullptr;
    int (*edit)(FUnknown*, int32) = nullptr;
    int (*text)(FUnknown*, char*, int) = nullptr;
    int (*optionMenu)(FUnknown*, int, int*) = nullptr;
    int (*release)(FUnknown*) = nullptr;
    int (*floatPrecision)(FUnknown*, int32) = nullptr;
    int (*appendStrings)(FUnknown*, const char16* const*) = nullptr;
    int (*retarget)(FUnknown*, FUnknown*, int32*, int32*) = nullptr;
};

} // namespace

TEST_F(ValuePlugModule, ValuesMadeByClassIdentifier)
{
    struct Case
    {
        const char* id;
        const char* className;
        int32 value, min, max;
    } const cases[] = {
        {"D2D767F5A3B74B448A8A83FD04C1B489", "UValue", 0, 0, 1},
        {"037B1E33F364453992F209B82602C80B", "UIntDefValue", 0, 0, 1},
        {"6120B9B17B6444D5A6FFFC83C0E7C1C7", "UFloatDefValue", 0, 0, 1},
        {"96512EB92DE84960B2684A131CF7C5F8", "UStringValue", 0, 0, 1},
        {"5730772A32DA4950BD57EC7C821EDC4E", "UStringListValue", -1, -1, -1},
        {"8464205A8C3F40ADB1273E73E5E485B7", "UFloatTransformValue", 0, 0, 1},
        {"E0D57FEA26C34C06AAD697C8D61F8B57", "UValueProxy", 0, 0, 1},
        // An empty menu in index mode: 0..-1.
        {"712A8053D7334FEEB1A35CBDC17D0532", "UMenuValue", -1, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        FUnknown* value = create(&host, c.id);
        ASSERT_NE(value, nullptr);
        UValue* object = objectOf(value);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->className(), c.className);
        EXPECT_EQ(object->getRefCount(), 1) << "the caller's only reference";
        QvValueFacts seen{};
        ASSERT_EQ(facts(value, &seen), 0);
        EXPECT_EQ(seen.type, object->getValueType());
        EXPECT_EQ(seen.value, c.value);
        EXPECT_EQ(seen.min, c.min);
        EXPECT_EQ(seen.max, c.max);
        // A proxy without target is disabled.
        EXPECT_EQ(seen.enabled != 0, std::strcmp(c.className, "UValueProxy") != 0);
        EXPECT_EQ(release(value), 0);
    }
    EXPECT_EQ(create(&host, "00000000000000000000000000000000"), nullptr);

    // The integer creator's value steps by units; the one made by name does not.
    FUnknown* integer = create(&host, "037B1E33F364453992F209B82602C80B");
    EXPECT_TRUE(objectOf(integer)->hasUnitSteps());
    release(integer);
    CmObject* byName = FClassRegistry::instance()->createInstance("UIntDefValue");
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(static_cast<UValue*>(byName)->hasUnitSteps());
    byName->releaseRef();

    FUnknown* floating = create(&host, "6120B9B17B6444D5A6FFFC83C0E7C1C7");
    auto* floatValue = static_cast<UFloatDefValue*>(objectOf(floating));
    EXPECT_EQ(floatValue->getPrecision(), 4);
    float floatDefault = -1.0f;
    EXPECT_TRUE(floatValue->getDefaultFloat(floatDefault));
    EXPECT_EQ(floatDefault, 0.0f);
    release(floating);
}

TEST_F(ValuePlugModule, AGestureWithTheEditInterface)
{
    IPlugController* controller = newController(1);
    auto* value = new UIntValue(0, 10);
    FUnknown* face = UValue::toInterface(value);
    ASSERT_EQ(bind(face, controller, 7), 0);
    EXPECT_EQ(value->getTag(), 7);
    value->beginEdit();
    value->editValue(3);
    EXPECT_EQ(edit(face, 4), 0);
    value->endEdit();
    EXPECT_EQ(log(controller), "begin 7;changed 7 3;changed 7 4;end 7;");

    // Unbound: the adapter goes and no plug-in code is reached any more.
    ASSERT_EQ(bind(face, nullptr, 7), 0);
    EXPECT_EQ(value->getController(), nullptr);
    value->beginEdit();
    value->editValue(5);
    value->endEdit();
    EXPECT_EQ(log(controller), "");
    EXPECT_EQ(references(controller), 1) << "no reference of the controller is kept";
    release(face);
    value->releaseRef();
    deleteController(controller);
}

TEST_F(ValuePlugModule, AGestureWithoutTheEditInterface)
{
    IPlugController* controller = newController(0);
    auto* value = new UIntValue(0, 10);
    value->setEditBracketing(true);
    FUnknown* face = UValue::toInterface(value);
    ASSERT_EQ(bind(face, controller, 2), 0);
    value->beginEdit();
    value->editValue(3);
    edit(face, 4);
    value->endEdit();
    EXPECT_EQ(log(controller), "changed 2 0;changed 2 3;changed 2 4;changed 2 4;");

    // The controller dies before the value: unbinding first keeps it safe.
    bind(face, nullptr, 2);
    deleteController(controller);
    value->editValue(6);
    release(face);
    value->releaseRef();
}

TEST_F(ValuePlugModule, TheOptionMenuFace)
{
    auto* menu = new UMenu;
    menu->addCommandItem(u"Low", 20, nullptr);
    menu->addCommandItem(u"High", 40, nullptr);
    auto* value = new UMenuValue(menu, false);
    FUnknown* face = UValue::toInterface(value);
    int usesTags = -1;
    EXPECT_EQ(optionMenu(face, 1, &usesTags), 1);
    EXPECT_EQ(usesTags, 1);
    EXPECT_EQ(value->getMin(), 20);
    EXPECT_EQ(value->getMax(), 40);
    value->setValue(40);
    char shown[64] = {};
    text(face, shown, sizeof shown);
    EXPECT_STREQ(shown, "High");

    // A value without the interface is refused.
    auto* plain = new UIntValue(0, 1);
    FUnknown* plainFace = UValue::toInterface(plain);
    EXPECT_EQ(optionMenu(plainFace, 1, &usesTags), -1);
    release(plainFace);
    plain->releaseRef();
    release(face);
    value->releaseRef();
}

TEST_F(ValuePlugModule, FloatListAndProxyFaces)
{
    FUnknown* floating = create(&host, "6120B9B17B6444D5A6FFFC83C0E7C1C7");
    EXPECT_EQ(floatPrecision(floating, 2), 2);
    EXPECT_EQ(static_cast<UFloatValue*>(objectOf(floating))->getPrecision(), 2);

    FUnknown* list = create(&host, "5730772A32DA4950BD57EC7C821EDC4E");
    const char16* const texts[] = {u"Left", u"Right", nullptr};
    EXPECT_EQ(appendStrings(list, texts), 2);
    EXPECT_EQ(objectOf(list)->getValue(), 0) << "the first text appended is chosen";
    char shown[64] = {};
    text(list, shown, sizeof shown);
    EXPECT_STREQ(shown, "Left");
    EXPECT_EQ(appendStrings(floating, texts), -1) << "a float value is no list";

    // A proxy made by the host, retargeted by the plug-in to the list value.
    FUnknown* proxy = create(&host, "E0D57FEA26C34C06AAD697C8D61F8B57");
    objectOf(list)->setTag(12);
    int32 targetTag = 0, finalTag = 0;
    EXPECT_EQ(retarget(proxy, list, &targetTag, &finalTag), 0);
    EXPECT_EQ(targetTag, 12);
    EXPECT_EQ(finalTag, 12);
    EXPECT_EQ(objectOf(proxy)->getTag(), 12) << "the proxy takes the target's tag";
    text(proxy, shown, sizeof shown);
    EXPECT_STREQ(shown, "Left");
    EXPECT_EQ(retarget(proxy, nullptr, &targetTag, &finalTag), 0);
    EXPECT_EQ(targetTag, -1);
    EXPECT_EQ(finalTag, -1);
    EXPECT_EQ(retarget(list, floating, &targetTag, &finalTag), -1) << "a list is no proxy";

    for (FUnknown* value : {proxy, list, floating})
        EXPECT_EQ(release(value), 0);
}

TEST(ValueClassNames, EveryKindIsCreatableByNameWithItsParent)
{
    constexpr int32 kAny = std::numeric_limits<int32>::min();
    struct Case
    {
        const char* name;
        const char* parent;
        int32 value, min, max;
    } const cases[] = {
        {"UValue", "CmObject", 0, 0, 1},
        {"UIntValue", "UValue", 0, 0, 1},
        {"UIntDefValue", "UIntValue", 0, 0, 1},
        {"UFloatValue", "UValue", 0, 0, 1},
        {"UFloatDefValue", "UFloatValue", 0, 0, 1},
        {"UStringValue", "UValue", 0, 0, 1},
        {"UStringListValue", "UIntDefValue", -1, -1, -1},
        {"URecentStringListValue", "UStringListValue", -1, -1, -1},
        // 1/1, packed; its range is not an integer range.
        {"URationalValue", "UValue", 65537, kAny, kAny},
        {"USecondsValue", "UIntValue", 0, 0, 2147483647},
        // Today: a day number, in the date range.
        {"UDateValue", "UIntValue", kAny, kAny, kAny},
        {"UColorValue", "UIntValue", 0, 0, 2147483647},
        {"UBitmapValue", "UValue", 0, 0, 1},
        {"GCommandValue", "UValue", 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.parent);
        CmObject* object = FClassRegistry::instance()->createInstance(c.name);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->className(), c.name);
        auto* value = static_cast<UValue*>(object);
        if (c.value != kAny)
        {
            EXPECT_EQ(value->getValue(), c.value);
        }
        if (c.min != kAny)
        {
            EXPECT_EQ(value->getMin(), c.min);
            EXPECT_EQ(value->getMax(), c.max);
        }
        object->releaseRef();
    }
}
