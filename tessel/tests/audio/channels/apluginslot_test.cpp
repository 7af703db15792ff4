// The insert slot on real test bundles: loading and replacing plug-ins by
// class and through the menu, the discard question, the freeze and the
// other locks, storing and restoring with missing classes, and the older
// binary form.

#include "audio/channels/aslot.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/guistubs/ualert.h"
#include "base/object/cmref.h"
#include "base/object/cmuid.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/archive/fsimplearchive.h"

#include "../plugins/plugintesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plugintesting::InstalledPlugin;
using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

// What the discard question was asked and what it answers.
struct AslotQuestions
{
    static inline int32 answer = 0;
    static inline bool tick = false;
    static inline std::vector<std::u16string> asked;

    static int32 present(const char16* text, const char16* /*button1*/, const char16* /*button2*/,
                         bool& checked)
    {
        asked.emplace_back(text ? text : u"");
        checked = tick;
        return answer;
    }
};

// The change codes a slot sends.
class AslotListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code >= 1000 && code < 1100) codes.push_back(code);
    }
    std::vector<int32> codes;
};

class APluginSlotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        previousAsk = UAlert::setAskPresenter(&AslotQuestions::present);
        AslotQuestions::answer = 0;
        AslotQuestions::tick = false;
        AslotQuestions::asked.clear();
        warnBefore = APluginSlot::warnDiscardEffect();
        openBefore = APluginSlot::openEditorAfterInstanciate();
        APluginSlot::warnDiscardEffect() = false;
        APluginSlot::openEditorAfterInstanciate() = false;
        slot = new APluginSlot;
        slot->addDependent(&listener);
    }

    void TearDown() override
    {
        slot->removeDependent(&listener);
        slot->releaseRef();
        UAlert::setAskPresenter(previousAsk);
        APluginSlot::warnDiscardEffect() = warnBefore;
        APluginSlot::openEditorAfterInstanciate() = openBefore;
    }

    static int32 menuIndexOf(const InstalledPlugin& plugin)
    {
        FComponentDescription* description = FComponentRegistry::instance()->findById(plugin.component());
        return description ? description->getUniqueNumber() + 1 : -1;
    }

    InstalledPlugin gain{"QvGain"};
    APluginSlot* slot = nullptr;
    AslotListener listener;
    UAlert::AskPresenter previousAsk = nullptr;
    bool warnBefore = false;
    bool openBefore = false;
};

} // namespace

TEST_F(APluginSlotTest, LoadingByClassPutsTheDeviceInAndTheMenuOnItsNumber)
{
    EXPECT_TRUE(slot->isEmpty());
    EXPECT_EQ(slot->getKind(), ASlot::kInsertSlot);
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(slot->getDevice(), device);
    EXPECT_EQ(slot->indexOfChild(device), 0);
    EXPECT_EQ(slot->getHasDeviceValue().getValue(), 1);
    EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(gain));
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), menuIndexOf(gain));
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_TRUE(slot->isActive());
    EXPECT_NE(slot->getOperator(), nullptr);
    EXPECT_EQ(slot->findValueByPath("hasDevice"), &slot->getHasDeviceValue());
    // Paths into the slot reach the plug-in's own values.
    EXPECT_EQ(slot->findChild("anything"), device);
    // Switching it on: the device's 1028 and 1029 passed on.
    EXPECT_EQ(listener.codes,
              std::vector<int32>({ASlot::kPluginSet, ASlot::kActiveSwitched, ASlot::kLatencyChanged}));

    // The same class again is a new instance.
    PDevice* again = slot->loadPlugin(gain.component(), false, false, false);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, device);
    EXPECT_EQ(slot->countChildren(), 1);
}

TEST_F(APluginSlotTest, TheMenuLoadsAndEntryZeroEmptiesTheSlot)
{
    slot->getEffectTypeValue().setValue(menuIndexOf(gain));
    ASSERT_FALSE(slot->isEmpty());
    // The menu reaction switches a new plug-in on.
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    listener.codes.clear();
    slot->getEffectTypeValue().setValue(0);
    EXPECT_TRUE(slot->isEmpty());
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), 0);
    EXPECT_EQ(slot->getMenuIndex(), 0);
    // Switched off first, then taken out.
    EXPECT_EQ(listener.codes, std::vector<int32>({ASlot::kActiveSwitched, ASlot::kLatencyChanged,
                                                  ASlot::kPluginRemoved, ASlot::kPluginGone}));
}

TEST_F(APluginSlotTest, AClassThatIsUnknownOrFailsKeepsThePresentPlugin)
{
    InstalledPlugin failing("QvInitFails");
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    listener.codes.clear();
    EXPECT_EQ(slot->loadPlugin(FUID(1, 2, 3, 4), true, false, false), nullptr);
    // Chosen in the menu: the menu goes back to the plug-in that runs.
    slot->getEffectTypeValue().setValue(menuIndexOf(failing));
    EXPECT_EQ(slot->getDevice(), device);
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), menuIndexOf(gain));
    EXPECT_TRUE(listener.codes.empty());
}

TEST_F(APluginSlotTest, TheDiscardQuestionGuardsAModifiedPlugin)
{
    APluginSlot::warnDiscardEffect() = true;
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    const int32 index = slot->getMenuIndex();

    // Unmodified: nobody is asked.
    device->clearModified();
    PDevice* second = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(AslotQuestions::asked.empty());

    // "Keep": the plug-in stays running and the menu shows it again; the
    // box is ignored.
    second->setModified();
    AslotQuestions::answer = 1;
    AslotQuestions::tick = true;
    slot->getEffectTypeValue().setValue(0);
    ASSERT_EQ(AslotQuestions::asked.size(), 1u);
    EXPECT_NE(AslotQuestions::asked[0].find(u"Discard all changes to \""), std::u16string::npos);
    EXPECT_EQ(slot->getDevice(), second);
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), index);
    EXPECT_TRUE(APluginSlot::warnDiscardEffect());

    // Asked without modifying: keepWithoutAsking skips the question.
    EXPECT_NE(slot->loadPlugin(gain.component(), true, false, true), nullptr);
    EXPECT_EQ(AslotQuestions::asked.size(), 1u);

    // "Discard" with the box ticked switches the preference off.
    slot->getDevice()->setModified();
    AslotQuestions::answer = 0;
    PDevice* third = slot->loadPlugin(gain.component(), true, false, false);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(AslotQuestions::asked.size(), 2u);
    EXPECT_FALSE(APluginSlot::warnDiscardEffect());
}

TEST_F(APluginSlotTest, AFrozenSlotRefusesSilentlyOnlyWhileThePreferenceIsOn)
{
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    slot->freezeLock(true, false, false);
    device->setModified();
    APluginSlot::warnDiscardEffect() = true;
    EXPECT_EQ(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    EXPECT_EQ(slot->getDevice(), device);
    EXPECT_TRUE(AslotQuestions::asked.empty());
    APluginSlot::warnDiscardEffect() = false;
    EXPECT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    EXPECT_NE(slot->getDevice(), device);
}

TEST_F(APluginSlotTest, DetachAndAttachMoveADeviceBetweenSlots)
{
    EXPECT_TRUE(slot->detachDevice());
    EXPECT_TRUE(listener.codes.empty());

    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    listener.codes.clear();
    ASSERT_TRUE(slot->detachDevice());
    EXPECT_TRUE(slot->isEmpty());
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), 0);
    EXPECT_EQ(listener.codes, std::vector<int32>({ASlot::kPluginRemoved, ASlot::kPluginGone}));
    EXPECT_EQ(device->getParent(), nullptr);

    const CmRef<APluginSlot> other(new APluginSlot);
    ASSERT_TRUE(other->attachDevice(device));
    device->releaseRef(); // the reference detachDevice handed over
    EXPECT_EQ(other->getDevice(), device);
    EXPECT_EQ(other->getEffectTypeValue().getValue(), menuIndexOf(gain));
    EXPECT_EQ(device->getParent(), other.get());
}

TEST_F(APluginSlotTest, BypassAndTemporaryDisable)
{
    InstalledPlugin bypassing("QvBypass");
    ASSERT_NE(slot->loadPlugin(bypassing.component(), true, false, false), nullptr);
    AslotListener bypassListener;
    slot->getBypassValue().addDependent(&bypassListener);
    int32 changes = 0;
    struct Counter : CmObject
    {
        int32* count;
        explicit Counter(int32* count) : count(count) {}
        CmObject* clone() const override { return nullptr; }
        void update(CmObject*, int32 code) override
        {
            if (code == UValue::kChanged) ++*count;
        }
    } counter(&changes);
    slot->getBypassValue().addDependent(&counter);
    slot->setBypass(true);
    EXPECT_TRUE(slot->isBypassed());
    const int32 afterFirst = changes;
    slot->setBypass(true);
    EXPECT_EQ(changes, afterFirst);
    slot->setBypass(false);
    EXPECT_FALSE(slot->isBypassed());
    slot->getBypassValue().removeDependent(&counter);
    slot->getBypassValue().removeDependent(&bypassListener);

    slot->setTempDisabled(true);
    EXPECT_EQ(slot->getOnValue().getValue(), 0);
    EXPECT_EQ(slot->getTempDisabledValue().getValue(), 1);
    EXPECT_TRUE(slot->isTempDisabled());
    // Off before, on after: enabling switches on whatever it was.
    slot->setTempDisabled(false);
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_EQ(slot->getTempDisabledValue().getValue(), 0);
}

TEST_F(APluginSlotTest, EveryLockGreysTheSwitchesAndTheLastOneClearedEnablesThem)
{
    InstalledPlugin bypassing("QvBypass");
    ASSERT_NE(slot->loadPlugin(bypassing.component(), true, false, false), nullptr);
    struct Case
    {
        const char* name;
        void (*lock)(APluginSlot&);
        void (*unlock)(APluginSlot&);
    };
    const Case cases[] = {
        {"frozen", [](APluginSlot& s) { s.freezeLock(true, false, false); },
         [](APluginSlot& s) { s.freezeLock(false, false, false); }},
        {"temporarily disabled", [](APluginSlot& s) { s.setTempDisabled(true); },
         [](APluginSlot& s) { s.setTempDisabled(false); }},
        {"frozen and released", [](APluginSlot& s) { s.freezeLock(true, true, false); },
         [](APluginSlot& s) { s.freezeLock(false, false, false); }},
    };
    for (const Case& c : cases)
    {
        c.lock(*slot);
        EXPECT_TRUE(slot->isLocked()) << c.name;
        EXPECT_FALSE(slot->getOnValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getEditValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getEffectTypeValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getBypassValue().isEnabled()) << c.name;
        EXPECT_EQ(slot->getTempDisabledValue().getValue(), 1) << c.name;
        c.unlock(*slot);
        EXPECT_FALSE(slot->isLocked()) << c.name;
        EXPECT_TRUE(slot->getOnValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getEditValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getEffectTypeValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getBypassValue().isEnabled()) << c.name;
        EXPECT_EQ(slot->getTempDisabledValue().getValue(), 0) << c.name;
        EXPECT_EQ(slot->getOnValue().getValue(), 1) << c.name;
    }
    // Two reasons: clearing one leaves the lock.
    slot->freezeLock(true, false, false);
    slot->setTempDisabled(true);
    slot->freezeLock(false, false, false);
    EXPECT_TRUE(slot->isLocked());
    EXPECT_FALSE(slot->getOnValue().isEnabled());
    slot->setTempDisabled(false);
    EXPECT_TRUE(slot->getOnValue().isEnabled());
}

TEST_F(APluginSlotTest, FreezingKeepsTheOnStateAndReleasingKeepsThePluginState)
{
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    slot->freezeLock(true, true, false);
    EXPECT_TRUE(slot->isFreezeLocked());
    EXPECT_TRUE(slot->isUnloadedForFreeze());
    EXPECT_EQ(slot->getOnValue().getValue(), 0);
    EXPECT_TRUE(slot->getWasOnBeforeFreeze());
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    int32 state = -1;
    EXPECT_TRUE(stored.getInt("State", state));
    EXPECT_EQ(state, APluginSlot::kStateFrozenReleased);
    slot->freezeLock(false, false, false);
    EXPECT_FALSE(slot->isUnloadedForFreeze());
    EXPECT_TRUE(static_cast<QebCtrlEffect*>(slot->getDevice())->isLoaded());
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
}

TEST_F(APluginSlotTest, StoringAndRestoringByState)
{
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    EXPECT_STREQ(stored.getStringPtr("Plugin isA"), "QebCtrlInternalEffect");
    EXPECT_NE(stored.getSubAttributes("Plugin"), nullptr);
    EXPECT_NE(stored.getSubAttributes("Patcher"), nullptr);

    // State 1 into an empty slot: a new device of that class.
    const CmRef<APluginSlot> copy(new APluginSlot);
    ASSERT_TRUE(copy->restoreAttributes(stored));
    ASSERT_NE(copy->getDevice(), nullptr);
    EXPECT_NE(copy->getDevice(), slot->getDevice());
    EXPECT_EQ(copy->getEffectTypeValue().getValue(), menuIndexOf(gain));
    EXPECT_FALSE(copy->isLocked());

    // States 2 and 3 come back frozen.
    for (int32 frozenState : {2, 3})
    {
        stored.setInt("State", frozenState);
        const CmRef<APluginSlot> frozen(new APluginSlot);
        ASSERT_TRUE(frozen->restoreAttributes(stored)) << frozenState;
        EXPECT_TRUE(frozen->isFreezeLocked()) << frozenState;
        EXPECT_EQ(frozen->getTempDisabledValue().getValue(), 1) << frozenState;
    }

    // State 0 empties the slot.
    FAttributes empty;
    empty.setInt("State", 0);
    ASSERT_TRUE(copy->restoreAttributes(empty));
    EXPECT_TRUE(copy->isEmpty());
    EXPECT_EQ(copy->getEffectTypeValue().getValue(), 0);

    // Without "State", or with a class that cannot be made, nothing changes.
    PDevice* held = slot->getDevice();
    FAttributes noState;
    EXPECT_FALSE(slot->restoreAttributes(noState));
    FAttributes unknownClass;
    unknownClass.setInt("State", 1);
    unknownClass.setString("Plugin isA", "NoSuchDeviceClass");
    EXPECT_FALSE(slot->restoreAttributes(unknownClass));
    EXPECT_EQ(slot->getDevice(), held);
}

TEST_F(APluginSlotTest, AMissingClassRestoresAsALockedPlaceholderAndIsReported)
{
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    mixer->clearWarnings();
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    // The same list, naming a class nobody installed.
    FAttributes* own = stored.getSubAttributes("Plugin");
    ASSERT_NE(own, nullptr);
    own->setObject("Plugin UID", new CmUID(FUID(0x0BADC0DE, 2, 3, 4)), 1);

    const CmRef<APluginSlot> restored(new APluginSlot);
    restored->setIndex(2);
    restored->setChannelName(String(u"Drums"));
    ASSERT_TRUE(restored->restoreAttributes(stored));
    EXPECT_TRUE(restored->isMissing());
    EXPECT_TRUE(restored->isLocked());
    EXPECT_FALSE(restored->getBypassValue().isEnabled());
    ASSERT_EQ(mixer->countWarnings(), 1);
    const std::u16string line(mixer->getWarning(0));
    EXPECT_NE(line.find(u"could not be found for Insert 3 Channel \"Drums\"!"), std::u16string::npos)
        << String(line.c_str()).text8();
    EXPECT_EQ(line.rfind(u"The plug-in \"", 0), 0u);

    QEBMixerDevice::setInstance(nullptr);
    mixer->releaseRef();
}

TEST(APluginSlotLegacy, ASecondGenerationIdentifierFindsItsWrappedClass)
{
    // "QEB" as character codes, then 0x12345678 byte-reversed.
    const FUID wrapped = FUID::fromHex("51454278563412AABBCCDDEEFF001122");
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_TRUE(registry->registerComponent(
        "Audio Module Class", "Wrapped Second Generation", FComponentDescription::kManyInstances,
        [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject* { return nullptr; },
        reinterpret_cast<const char*>(wrapped.toTUID())));
    struct Case
    {
        const char8* text;
        bool found;
    };
    const Case cases[] = {
        {"xx12345678", true},
        {"xx12345679", false},
        {"x", false},
    };
    for (const Case& c : cases)
    {
        FUID classId;
        String name;
        EXPECT_EQ(APluginSlot::findSecondGenerationClass(c.text, classId, name), c.found) << c.text;
        if (c.found)
        {
            EXPECT_EQ(classId, wrapped) << c.text;
            EXPECT_STREQ(name.text8(), "Wrapped Second Generation");
        }
    }
}

TEST(APluginSlotClasses, EverySlotClassIsCreatableByNameAndClonesItsOwnState)
{
    for (const char8* name : {"ASlot", "APluginSlot"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        ASSERT_TRUE(made->isA("ASlot")) << name;
        auto* slot = static_cast<ASlot*>(made);
        EXPECT_TRUE(slot->isEmpty()) << name;
        EXPECT_TRUE(slot->isAutomationAllowed()) << name;
        made->releaseRef();
    }
    const CmRef<APluginSlot> insert(new APluginSlot);
    insert->setIndex(4);
    insert->setTempDisabled(true);
    CmObject* copied = insert->clone();
    ASSERT_NE(copied, nullptr);
    auto* copy = static_cast<APluginSlot*>(copied);
    EXPECT_EQ(copy->getIndex(), 4);
    EXPECT_EQ(copy->getKind(), ASlot::kInsertSlot);
    EXPECT_TRUE(copy->isTempDisabled());
    EXPECT_NE(copy->getPatcher(), insert->getPatcher());
    EXPECT_TRUE(copy->isEmpty());
    copied->releaseRef();
}
