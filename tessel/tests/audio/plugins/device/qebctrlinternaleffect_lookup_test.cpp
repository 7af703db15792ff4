// Looking plug-in parameters up on a device with a loaded test plug-in: names
// and conversions by tag, the unit node of a value, the automatable values,
// the bypass alias of a knob-mode controller and the parameter under a point
// of the plug-in's editor.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"

#include "../plugintesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

constexpr int32 kGain = QebCtrlInternalEffect::kTagBase;
// The test plug-in's units variant: "Cutoff" 10 in unit 2, "Program" 11 in unit 1.
constexpr int32 kCutoff = QebCtrlInternalEffect::kTagBase + 10;
constexpr int32 kProgram = QebCtrlInternalEffect::kTagBase + 11;
constexpr int32 kBypassParameter = QebCtrlInternalEffect::kTagBase + 2;

std::string text(const String& value)
{
    std::string out;
    for (int32 i = 0; i < value.length(); ++i)
        out += static_cast<char>(value.getChar16(i));
    return out;
}

class DeviceLookup : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }
    void TearDown() override
    {
        if (!device) return;
        device->unloadPlugin();
        device->release();
    }
    QebCtrlInternalEffect& load(const char* module)
    {
        plugin = std::make_unique<InstalledPlugin>(module);
        device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin->component(), nullptr));
        return *device;
    }

    std::unique_ptr<InstalledPlugin> plugin;
    QebCtrlInternalEffect* device = nullptr;
};

TEST_F(DeviceLookup, ParameterNamesByTag)
{
    QebCtrlInternalEffect& gain = load("QvGain");
    struct Case
    {
        int32 tag;
        int32 maxChars;
        const char* expected;
    };
    // A tag without a parameter still answers, with "-".
    const Case cases[] = {
        {kGain, 0, "Gain"},  {kGain, 2, "Ga"},     {kGain, 4, "Gain"},   {kGain, 10, "Gain"},
        {kGain, -1, "Gain"}, {kGain + 40, 0, "-"}, {kGain + 40, 1, "-"},
    };
    for (const Case& c : cases)
    {
        String name;
        EXPECT_TRUE(gain.getParameterShortName(c.tag, name, c.maxChars)) << c.tag << " " << c.maxChars;
        EXPECT_EQ(text(name), c.expected) << c.tag << " " << c.maxChars;
    }
    String name;
    EXPECT_TRUE(gain.getParameterName(kGain, name));
    EXPECT_EQ(text(name), "Gain");
    // The device's own tags keep the device node's answer: an unknown one has no name.
    EXPECT_FALSE(gain.getParameterName(4150, name));
    EXPECT_FALSE(gain.getParameterShortName(4150, name, 2));
}

TEST_F(DeviceLookup, ConversionsAreTheControllersForPluginTags)
{
    QebCtrlInternalEffect& scaled = load("QvBypass");
    EXPECT_DOUBLE_EQ(scaled.normalizedToPlain(kGain, 0.25), 25.0);
    EXPECT_DOUBLE_EQ(scaled.plainToNormalized(kGain, 25.0), 0.25);
    // Tags of the device itself are not the plug-in's.
    EXPECT_DOUBLE_EQ(scaled.normalizedToPlain(QebCtrlInternalEffect::kBypassTag, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(scaled.plainToNormalized(4200, 25.0), 25.0);
    // Unloaded, there is no controller to ask.
    scaled.unloadPlugin();
    EXPECT_DOUBLE_EQ(scaled.normalizedToPlain(kGain, 0.25), 0.25);
}

TEST_F(DeviceLookup, ValuesLeadToTheNodeOfTheirUnit)
{
    QebCtrlInternalEffect& units = load("QvUnits");
    ASSERT_TRUE(units.hasUnits());
    struct Case
    {
        int32 tag;
        const char* node;
    };
    for (const Case& c : {Case{kGain, "0"}, Case{kProgram, "1"}, Case{kCutoff, "2"}})
    {
        PDeviceNode* node = units.nodeForValue(units.getValueByTag(c.tag));
        ASSERT_NE(node, nullptr) << c.tag;
        EXPECT_TRUE(node->isA("QebUnitNode"));
        EXPECT_TRUE(node->getID() == c.node) << c.tag;
    }
    EXPECT_EQ(units.nodeForValue(&units.getMidiActivityValue()), nullptr);
    EXPECT_EQ(units.nodeForValue(nullptr), nullptr);
    units.unloadPlugin();
    EXPECT_FALSE(units.hasUnits());
}

TEST_F(DeviceLookup, AutomatableValuesAreCollectedForKindOne)
{
    QebCtrlInternalEffect& units = load("QvUnits");
    // The program-change parameter is not automatable.
    EXPECT_TRUE(units.isAutomatable(kGain));
    EXPECT_TRUE(units.isAutomatable(kCutoff));
    EXPECT_FALSE(units.isAutomatable(kProgram));
    EXPECT_FALSE(units.isAutomatable(kGain + 40));
    struct Case
    {
        int32 kind;
        int32 exclude;
        bool answer;
        std::vector<int32> tags;
    };
    const Case cases[] = {
        {1, -1, true, {kGain, kCutoff}},
        {1, kGain, true, {kCutoff}},
        {0, -1, false, {}},
        {2, -1, false, {}},
    };
    for (const Case& c : cases)
    {
        CmArray collected;
        EXPECT_EQ(units.collectValues(c.kind, c.exclude, collected), c.answer) << c.kind << " " << c.exclude;
        std::vector<int32> tags;
        for (int32 i = 0; i < collected.count(); ++i)
            tags.push_back(static_cast<UValue*>(collected.at(i))->getTag());
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, c.tags) << c.kind << " " << c.exclude;
        collected.removeAll();
    }
    // Without automation nothing is automatable.
    units.setAutomationEnabled(false);
    EXPECT_FALSE(units.isAutomatable(kGain));
    CmArray collected;
    EXPECT_FALSE(units.collectValues(1, -1, collected));
    EXPECT_EQ(collected.count(), 0);
}

TEST_F(DeviceLookup, SetParameterNormalizedReachesHostValueControllerAndProcessor)
{
    QebCtrlInternalEffect& gain = load("QvGain");
    gain.setParameterNormalized(kGain, 0.3f);
    UController::instance().idle();
    EXPECT_FLOAT_EQ(gain.getValueByTag(kGain)->getNormalized(), 0.3f);
    EXPECT_FLOAT_EQ(gain.getController()->normalizedValue(0), 0.3f);
    QebEffectBlock block;
    gain.supplyBlock(0.0, 256.0 / 48000.0, block);
    ASSERT_NE(block.inputChanges, nullptr);
    ASSERT_EQ(block.inputChanges->queueCount(), 1);
    int32 offset = -1;
    ParamValue value = 0.0;
    block.inputChanges->queueAt(0)->pointAt(0, offset, value);
    EXPECT_EQ(offset, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(value), 0.3f);
    // A tag without a value changes nothing.
    gain.setParameterNormalized(kGain + 40, 0.9f);
    EXPECT_FLOAT_EQ(gain.getController()->normalizedValue(40), 0.0f);
}

TEST_F(DeviceLookup, BypassAliasNeedsKnobModeAndABypassParameter)
{
    struct Case
    {
        const char* module;
        int32 tag;
        bool resolved;
    };
    const Case cases[] = {
        {"QvKnobsBypass", QebCtrlInternalEffect::kBypassTag, true},
        {"QvKnobsBypass", QebCtrlInternalEffect::kOnTag, false},
        {"QvBypass", QebCtrlInternalEffect::kBypassTag, false},
        {"QvKnobs", QebCtrlInternalEffect::kBypassTag, false},
    };
    for (const Case& c : cases)
    {
        InstalledPlugin installed(c.module);
        auto* made = new QebCtrlInternalEffect;
        ASSERT_TRUE(made->setPlugin(installed.component(), nullptr)) << c.module;
        int32 tag = -7;
        EXPECT_EQ(made->translateTag(c.tag, tag), c.resolved) << c.module << " " << c.tag;
        EXPECT_EQ(tag, c.resolved ? kBypassParameter : -7) << c.module << " " << c.tag;
        made->unloadPlugin();
        made->release();
    }
}

// A plug-in view that may carry a parameter finder; counts its references.
class FinderView : public IParameterFinder
{
public:
    FinderView(bool offersFinder, tresult answer, ParamID id)
        : offersFinder(offersFinder), answer(answer), id(id)
    {
    }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (offersFinder && sameIid(iid, IParameterFinder::iid.toTUID()))
        {
            addRef();
            *obj = static_cast<IParameterFinder*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    tresult findParameter(int32 x, int32 y, ParamID& result) override
    {
        askedX = x;
        askedY = y;
        result = id;
        return answer;
    }

    bool offersFinder;
    tresult answer;
    ParamID id;
    uint32 references = 1;
    int32 askedX = -1;
    int32 askedY = -1;
};

TEST_F(DeviceLookup, ParameterUnderAPointOfTheEditor)
{
    QebCtrlInternalEffect& gain = load("QvGain");
    // The lookup is one of the device's interfaces.
    void* face = nullptr;
    ASSERT_EQ(gain.queryInterface(IPlugViewValueLookup::iid.toTUID(), &face), kResultOk);
    auto* lookup = static_cast<IPlugViewValueLookup*>(face);
    struct Case
    {
        bool offersFinder;
        tresult answer;
        ParamID id;
        int32 found;
    };
    const Case cases[] = {
        {true, kResultOk, 0, 1},
        {true, kResultOk, 40, 0},
        {true, kResultFalse, 0, 0},
        {false, kResultOk, 0, 0},
    };
    for (const Case& c : cases)
    {
        FinderView view(c.offersFinder, c.answer, c.id);
        UValue* value = nullptr;
        String title;
        EXPECT_EQ(lookup->findParameterAt(&view, 12, 34, value, title), c.found) << c.id << " " << c.answer;
        EXPECT_EQ(value, c.found ? gain.getValueByTag(kGain) : nullptr);
        EXPECT_EQ(text(title), c.found ? "Gain" : "");
        if (c.offersFinder)
        {
            EXPECT_EQ(view.askedX, 12);
            EXPECT_EQ(view.askedY, 34);
        }
        // The finder is released in every case.
        EXPECT_EQ(view.references, 1u) << c.id << " " << c.answer;
    }
    UValue* value = nullptr;
    String title;
    EXPECT_EQ(lookup->findParameterAt(nullptr, 0, 0, value, title), 0);
    lookup->release();
}

} // namespace
