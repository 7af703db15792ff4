// Plug-in parameters as host values, units as device nodes and program
// lists as preset banks: ranges and flags from the parameter records, texts
// through the controller (or the plain float texts without one), the unit
// tree a loaded plug-in gets, and its program list.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"

#include "plugintesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

// Builds a zeroed record and fills in what the tests vary. The title is copied without its
// terminator, which the zeroing supplies, so it must be shorter than the array. The default title
// has spaces on both sides to show that the value trims them.
ParameterInfo parameter(uint32 id, int32 stepCount, double defaultValue, int32 flags,
                        const char16* title = u"  Drive ", int32 unit = 0)
{
    ParameterInfo info{};
    info.id = id;
    for (int32 i = 0; title[i]; ++i)
        info.title[i] = title[i];
    info.units[0] = u'%';
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValue;
    info.flags = flags;
    info.unitId = unit;
    return info;
}

// text16() can be null, and building a std::u16string from null is undefined, so null becomes an
// empty text here.
std::u16string paramText(const String& value)
{
    return value.text16() ? std::u16string(value.text16()) : std::u16string();
}

TEST(QebParamValue, RangesFollowTheStepCountAndTheDefault)
{
    struct Case
    {
        int32 steps;
        double normalizedDefault;
        float maximum;
        float defaultValue;
        int32 kind;
        int32 precision;
    };
    // Without steps the range is 0 to 32767, and with steps the maximum is the step count. A
    // default within 0 to 1 is scaled: 0.5 gives 16383.5 or, with 4 steps, 2. One outside is not
    // clamped but replaced: 1.5 and -0.2 both give 16384 on the continuous range, and 2.0 gives 0
    // with 4 steps.
    const Case cases[] = {
        {0, 0.5, 32767.0f, 16383.5f, -1, 2},  {1, 1.0, 1.0f, 1.0f, 1, 0}, {0, 1.5, 32767.0f, 16384.0f, -1, 2},
        {0, -0.2, 32767.0f, 16384.0f, -1, 2}, {4, 0.5, 4.0f, 2.0f, 3, 1}, {4, 2.0, 4.0f, 0.0f, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.steps << " " << c.normalizedDefault);
        QebParamValue value(nullptr, parameter(3, c.steps, c.normalizedDefault, 1), 4201, 0);
        EXPECT_EQ(value.getFloatMin(), 0.0f);
        EXPECT_EQ(value.getFloatMax(), c.maximum);
        float defaultValue = -1.0f;
        ASSERT_TRUE(value.getDefaultFloat(defaultValue));
        EXPECT_EQ(defaultValue, c.defaultValue);
        // A kind of -1 in the table means that the exact kind is left open; the next check still
        // covers those rows.
        if (c.kind >= 0)
        {
            EXPECT_EQ(value.getKind(), c.kind);
        }
        // Comparing two opposite conditions for inequality says that kind 1 occurs exactly when
        // the step count is 1.
        EXPECT_NE(value.getKind() == 1, c.steps != 1);
        EXPECT_EQ(value.getPrecision(), c.precision);
        // A new value starts at the minimum and does not take on its default by itself.
        EXPECT_EQ(value.getFloatValue(), 0.0f);
    }
}

TEST(QebParamValue, FlagsTagAndTexts)
{
    // The tag is the base 4201 plus the parameter id 7, so 4208. The last argument is the
    // parameter's index and plays no part in the tag.
    QebParamValue readOnly(nullptr, parameter(7, 0, 0.0, ParameterInfo::kIsReadOnly), 4201, 2);
    EXPECT_FALSE(readOnly.isEnabled());
    EXPECT_FALSE(readOnly.hasEditBracketing());
    EXPECT_EQ(readOnly.getTag(), 4208);
    EXPECT_EQ(readOnly.getParameterId(), 7u);
    EXPECT_EQ(readOnly.getParameterIndex(), 2);
    EXPECT_EQ(paramText(readOnly.getTitle()), u"Drive");
    EXPECT_EQ(paramText(readOnly.getUnits()), u"%");

    QebParamValue automated(nullptr, parameter(7, 0, 0.0, ParameterInfo::kCanAutomate), 4201, 0);
    EXPECT_TRUE(automated.isEnabled());
    EXPECT_TRUE(automated.hasEditBracketing());
    // Entering an edit makes it a dependent of its device (none here).
    automated.beginEdit();
    EXPECT_EQ(automated.getStateBits() & QebParamValue::kDependentBit, QebParamValue::kDependentBit);
    automated.endEdit();
}

TEST(QebParamValue, WithoutAControllerTheTextsAreThePlainFloatValues)
{
    QebParamValue value(nullptr, parameter(1, 0, 0.25, 1), 4201, 0);
    // The reference value has the same range and is given the same precision, so the two texts can
    // differ only if the formatting does.
    UFloatDefValue plain(0.0f, QebParamValue::kContinuousMaximum, 0.0f);
    plain.setPrecision(value.getPrecision());
    value.setFloatValue(8191.75f, false);
    plain.setFloatValue(8191.75f, false);
    String ours;
    String theirs;
    value.getDisplayString(ours);
    plain.getDisplayString(theirs);
    EXPECT_EQ(paramText(ours), paramText(theirs));
    value.valueToString(100, ours);
    plain.valueToString(100, theirs);
    EXPECT_EQ(paramText(ours), paramText(theirs));
    // With no controller to parse it, the text is read as a value on the host range, so "200"
    // becomes 200 and is not treated as a normalized number.
    value.fromString(u"200");
    EXPECT_EQ(value.getFloatValue(), 200.0f);
}

// Three own values and a child unit with two.
class UnitTree : public testing::Test
{
protected:
    void SetUp() override
    {
        // The child is constructed with the root as its parent, and releasing the root is the only
        // cleanup the fixture does.
        root = new QebUnitNode("0", u"Root", 0, nullptr, nullptr);
        // The root's values get tags 4201 to 4203 and the child's 4211 and 4212. Parameter 1 alone
        // has no flags, which the automation queries below rely on.
        for (uint32 id = 0; id < 3; ++id)
            root->addValue(
                new QebParamValue(nullptr, parameter(id, 0, 0.0, id == 1 ? 0 : 1, u"Own"), 4201, 0));
        child = new QebUnitNode("5", u"Child", 5, nullptr, root);
        child->addValue(new QebParamValue(nullptr, parameter(10, 0, 0.0, 1, u"First"), 4201, 0));
        child->addValue(new QebParamValue(nullptr, parameter(11, 0, 0.0, 1, u"Second one"), 4201, 0));
    }
    void TearDown() override { root->release(); }

    QebUnitNode* root = nullptr;
    QebUnitNode* child = nullptr;
};

TEST_F(UnitTree, GlobalIndicesRunDepthFirstOwnValuesFirst)
{
    EXPECT_EQ(root->totalParameterCount(), 5);
    // Indices 0 to 2 are the root's own values and 3 to 4 the child's, so 4 is the child's second
    // value and 5 is the first index out of range.
    QebParamValue* fourth = root->parameterAtGlobalIndex(4);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(paramText(fourth->getTitle()), u"Second one");
    EXPECT_EQ(paramText(root->parameterAtGlobalIndex(2)->getTitle()), u"Own");
    EXPECT_EQ(root->parameterAtGlobalIndex(5), nullptr);
    EXPECT_EQ(root->parameterAtGlobalIndex(-1), nullptr);
    // Asked by tag, the root searches the whole tree: one call returns the node that holds the
    // value, the other the value itself.
    EXPECT_EQ(root->findNodeWithTag(4201 + 11), child);
    EXPECT_EQ(root->findValueByTag(4201 + 10), child->valueAt(0));
    // Unit 5 hangs directly under the root and is found with false. Unit 7 is nowhere in the tree,
    // so true finds nothing either.
    EXPECT_EQ(root->findUnitNode("5", false), child);
    EXPECT_EQ(root->findUnitNode("7", true), nullptr);
}

TEST_F(UnitTree, QueriesByIndexAndTag)
{
    EXPECT_EQ(root->countParameters(), 3);
    EXPECT_EQ(root->getParameterTag(1), 4202);
    // The index counts a node's own values only. The root has three, so 3 gives -1 and does not
    // run on into the child.
    EXPECT_EQ(root->getParameterTag(3), -1);
    String title;
    // The last argument is the greatest length: 6 cuts "Second one" to "Second", while 0 means no
    // limit.
    EXPECT_TRUE(child->getParameterShortName(4212, title, 6));
    EXPECT_EQ(paramText(title), u"Second");
    EXPECT_TRUE(child->getParameterShortName(4212, title, 0));
    EXPECT_EQ(paramText(title), u"Second one");
    // Tag 4201 belongs to the root. A node answers for its own values and does not ask its parent.
    EXPECT_FALSE(child->getParameterName(4201, title));
    // Parameter 1 lacks the automation flag.
    EXPECT_TRUE(root->isAutomatable(4201));
    EXPECT_FALSE(root->isAutomatable(4202));
    int32 tag = 0;
    // An index out of range writes -1 to the tag. This differs from a parameter that exists but
    // cannot be automated, whose real tag is still written, as the last check of this test shows.
    EXPECT_FALSE(root->getAutomatableTag(7, tag));
    EXPECT_EQ(tag, -1);
    // Switching automation off at the root also holds for the nodes below, even though the flag of
    // parameter 10 is unchanged.
    root->setAutomationEnabled(false);
    EXPECT_FALSE(child->isAutomatable(4211));
    EXPECT_FALSE(root->getAutomatableTag(0, tag));
    EXPECT_EQ(tag, 4201);
}

TEST_F(UnitTree, DisablingReachesEveryValueBelow)
{
    root->setEnabledRecursive(false);
    // Nodes and values each answer isEnabled() for themselves, so both levels are checked.
    EXPECT_FALSE(child->isEnabled());
    EXPECT_FALSE(child->valueAt(1)->isEnabled());
    EXPECT_FALSE(root->valueAt(0)->isEnabled());
    root->setEnabledRecursive(true);
    EXPECT_TRUE(child->valueAt(1)->isEnabled());
}

class LoadedUnits : public testing::Test
{
protected:
    // This runs before each test of the fixture, so the pre-initializers must tolerate being run
    // repeatedly in one process.
    void SetUp() override { FPreInitializer::runAll(); }
};

TEST_F(LoadedUnits, APluginsUnitTreeWithItsProgramList)
{
    // The plug-in object lives to the end of the scope and the device is released by hand before
    // that, so the device never outlasts the plug-in it uses.
    InstalledPlugin plugin("QvUnits");
    auto* device = new QebCtrlInternalEffect;
    ASSERT_TRUE(device->setPlugin(plugin.component(), nullptr));
    QebUnitNode* root = device->getRootUnit();
    ASSERT_NE(root, nullptr);
    QebUnitNode* synth = root->findUnitNode("1", false);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(std::u16string(synth->getTitleString().text16()), u"Synth");
    // Unit 2 sits below unit 1 and not directly below the root, so this search passes true.
    QebUnitNode* filter = root->findUnitNode("2", true);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getParent(), synth);
    EXPECT_EQ(filter->countParameters(), 1);
    EXPECT_EQ(filter->getParameterTag(0), 4201 + 10);
    EXPECT_EQ(root->totalParameterCount(), 3);

    // The program list is preset bank 0 only.
    ASSERT_TRUE(synth->hasPresetSource());
    EXPECT_EQ(synth->getPresetSource(1), nullptr);
    // The cast is unchecked and relies on preset source 0 being the program list.
    auto* list = static_cast<QebUnitProgramList*>(synth->getPresetSource(0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getListId(), 7);
    EXPECT_EQ(list->programCount(), 4);
    EXPECT_EQ(std::u16string(list->getPresetName(1)), u"Bass");
    // Index 9 is beyond the four programs and gives an empty text. It must not be null, since a
    // std::u16string is built from it.
    EXPECT_EQ(std::u16string(list->programName(9)), u"");
    EXPECT_FALSE(list->hasProgramExtension());
    ASSERT_NE(synth->getProgramValue(), nullptr);
    // The node is passed along because the current program is kept per node: the synth unit moves
    // to 2 while the root still reports 0.
    EXPECT_TRUE(list->selectPreset(2, synth));
    EXPECT_EQ(list->getCurrentPreset(synth), 2);
    EXPECT_EQ(list->getCurrentPreset(root), 0);

    // Event bus 0 belongs to the synth unit.
    EXPECT_EQ(device->unitForEventChannel(0, 0, 3), synth);
    EXPECT_EQ(device->unitForEventChannel(0, 1, 0), nullptr);
    device->release();
}

TEST_F(LoadedUnits, TextsComeFromTheControllerAndTheOlderLookupForKnobControllers)
{
    InstalledPlugin gain("QvGain");
    auto* plain = new QebCtrlInternalEffect;
    ASSERT_TRUE(plain->setPlugin(gain.component(), nullptr));
    UValue* value = plain->getValueByTag(4201);
    ASSERT_NE(value, nullptr);
    String shown;
    value->getDisplayString(shown);
    EXPECT_EQ(paramText(shown), u"1.0000");
    // The controller parses this text, so 0.25 is taken as a normalized value. Without a
    // controller the same text would be 0.25 on the host range.
    value->fromString(u"0.25");
    EXPECT_FLOAT_EQ(value->getNormalized(), 0.25f);
    plain->release();

    InstalledPlugin knobs("QvKnobs");
    auto* device = new QebCtrlInternalEffect;
    ASSERT_TRUE(device->setPlugin(knobs.component(), nullptr));
    ASSERT_TRUE(device->hasKnobModeController());
    value = device->getValueByTag(4201);
    ASSERT_NE(value, nullptr);
    value->getDisplayString(shown);
    EXPECT_EQ(paramText(shown), u"100 %");
    // This controller works in percent, so "40" comes back as 0.4 normalized.
    value->fromString(u"40");
    EXPECT_FLOAT_EQ(value->getNormalized(), 0.4f);
    // valueToString() takes a number on the host range, not a normalized one. Cutting the half to
    // a whole number can leave it slightly under 0.5, and the text still reads 50. The unit is
    // missing here, unlike in the display string.
    value->valueToString(static_cast<int32>(QebParamValue::kContinuousMaximum / 2), shown);
    EXPECT_EQ(paramText(shown), u"50");
    // A knob-mode controller hears the global knob mode before it makes a view.
    QebEditController::globalKnobMode() = 2;
    EXPECT_EQ(device->createPluginView(), nullptr);
    EXPECT_EQ(knobs.events("KNOB_MODE_2"), 1);
    QebEditController::globalKnobMode() = 0;
    device->release();
}

} // namespace

namespace
{

// Tells whether an object offers an interface. A successful query hands over a reference, which is
// released at once so that the object's count is unchanged. An answer of success with a null
// pointer counts as no.
bool answers(CmObject* object, const FUID& iid)
{
    void* answer = nullptr;
    if (object->queryInterface(iid.toTUID(), &answer) != kResultOk || !answer) return false;
    static_cast<FUnknown*>(answer)->release();
    return true;
}

TEST(PlugInDeviceClassRecords, NamesBasesInterfacesAndWhatIsCreatableByName)
{
    FInitializer::runAll();
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* value = registry->createInstance("QebParamValue");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isTypeOf("QebParamValue"));
    EXPECT_TRUE(value->isA("UFloatDefValue"));
    auto* param = static_cast<QebParamValue*>(value);
    // A value created by name has no parameter record behind it, so its range is 0 to 1 and its
    // texts are empty.
    EXPECT_EQ(param->getFloatMax(), 1.0f);
    EXPECT_EQ(param->getFloatValue(), 0.0f);
    EXPECT_TRUE(param->getTitle().isEmpty());
    EXPECT_TRUE(param->getUnits().isEmpty());
    value->release();

    CmObject* device = registry->createInstance("QebCtrlEffect");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isA("PDevice"));
    EXPECT_EQ(static_cast<QebCtrlEffect*>(device)->getKind(), QebCtrlEffect::kEffect);
    EXPECT_TRUE(answers(device, QebPlugDevice::IQebPlugDevice2::iid));
    EXPECT_TRUE(answers(device, QebPlugDevice::IQebPlugDevice::iid));
    // The plain effect is no component handler. The internal effect checked below adds the handler
    // interfaces and keeps the device one.
    EXPECT_FALSE(answers(device, IComponentHandler::iid));
    device->release();

    CmObject* controller = registry->createInstance("QebCtrlInternalEffect");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("QebCtrlEffect"));
    for (const FUID& iid : {IComponentHandler::iid, IUnitHandler::iid, IComponentPortHandler::iid,
                            QebPlugDevice::IQebPlugDevice2::iid})
        EXPECT_TRUE(answers(controller, iid));
    controller->release();

    // These two cannot be made by name, yet objects built directly still answer questions about
    // their type and bases.
    EXPECT_EQ(registry->createInstance("QebUnitNode"), nullptr);
    EXPECT_EQ(registry->createInstance("QebUnitProgramList"), nullptr);
    // The node is a local object, so it is destroyed at the end of the scope and must not be
    // released like the instances above.
    QebUnitNode node("3", u"Unit", 3, nullptr, nullptr);
    EXPECT_TRUE(node.isA("PDeviceNode"));
    EXPECT_EQ(node.getNodeFlags() & QebUnitNode::kUnitNodeFlag, QebUnitNode::kUnitNodeFlag);
    EXPECT_EQ(node.clone(), nullptr);
    ProgramListInfo info{};
    QebUnitProgramList list(info, nullptr);
    EXPECT_TRUE(list.isTypeOf("QebUnitProgramList"));
    EXPECT_TRUE(list.isA("PPresetBank"));
}

TEST_F(LoadedUnits, ACopiedValueOutlivesItsDevice)
{
    InstalledPlugin plugin("QvGain");
    auto* device = new QebCtrlInternalEffect;
    ASSERT_TRUE(device->setPlugin(plugin.component(), nullptr));
    auto* value = static_cast<QebParamValue*>(device->getValueByTag(4201));
    ASSERT_NE(value, nullptr);
    // The copy takes over the device pointer and is registered as a dependent itself. That
    // registration is what lets the device clear the pointer when it goes.
    CmObject* copy = value->clone();
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<QebParamValue*>(copy);
    EXPECT_EQ(copied->getDevice(), device);
    EXPECT_EQ(copied->getStateBits() & QebParamValue::kDependentBit, QebParamValue::kDependentBit);
    // The device's end reaches the copy, which then falls back to plain texts.
    device->release();
    EXPECT_EQ(copied->getDevice(), nullptr);
    String shown;
    copied->getDisplayString(shown);
    EXPECT_FALSE(shown.isEmpty());
    copy->release();
}

} // namespace
