// The insert slot on real test bundles: loading and replacing plug-ins by
// class and through the menu, the discard question, the freeze and the
// other locks, storing and restoring with missing classes, and the older
// binary form.

#include "audio/channels/aslot.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/containers/cmarray.h"
#include "base/object/cmref.h"
#include "base/object/cmuid.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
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
    // These are statics because the presenter is installed as a plain function and carries no
    // object. SetUp resets all three, so no script or record passes from one test to the next.
    static inline int32 answer = 0;
    static inline bool tick = false;
    static inline std::vector<std::u16string> asked;

    // Stands in for the dialog: it answers at once, so a test never waits for a user. A request
    // without text is still recorded, as an empty string, which keeps the number of entries equal
    // to the number of questions.
    static int32 present(const UAlert::Request& request)
    {
        asked.emplace_back(request.text ? request.text : u"");
        // A question may come without a box, so the pointer is tested first. The tick is written
        // whichever button is answered, which lets a test tick the box and still answer "Keep".
        if (request.checked) *request.checked = tick;
        // The scripts count buttons from 0; the alert answers 1 for the first.
        return answer + 1;
    }
};

// The change codes a slot sends.
class AslotListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* /*sender*/, int32 code) override
    {
        // Tests compare the whole list in order, so other change messages must not get in. Codes
        // from 1000 to 1099 are kept; 1100 is already outside.
        if (code >= 1000 && code < 1100) codes.push_back(code);
    }
    std::vector<int32> codes;
};

// Every test starts with an empty slot of its own, a listener on it, and both the discard question
// and the editor opening switched off. The gain plug-in is a member, so it is there before SetUp
// makes the slot and is still there when TearDown releases it.
class APluginSlotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        previousAsk = UAlert::setPresenter(&AslotQuestions::present);
        AslotQuestions::answer = 0;
        AslotQuestions::tick = false;
        AslotQuestions::asked.clear();
        // The two preferences are static and returned by reference, so an assignment outlasts the
        // test. The old values are kept here and put back in TearDown.
        warnBefore = APluginSlot::warnDiscardEffect();
        openBefore = APluginSlot::openEditorAfterInstanciate();
        APluginSlot::warnDiscardEffect() = false;
        APluginSlot::openEditorAfterInstanciate() = false;
        slot = new APluginSlot;
        slot->addDependent(&listener);
    }

    void TearDown() override
    {
        // The listener comes off while the fixture still holds its reference; after releaseRef the
        // slot pointer may no longer be used.
        slot->removeDependent(&listener);
        slot->releaseRef();
        UAlert::setPresenter(previousAsk);
        APluginSlot::warnDiscardEffect() = warnBefore;
        APluginSlot::openEditorAfterInstanciate() = openBefore;
    }

    static int32 menuIndexOf(const InstalledPlugin& plugin)
    {
        // Entry 0 of the menu is the empty slot, so a class sits one above its unique number:
        // number 6 would be entry 7. A class that is not registered gives -1, which cannot be
        // mistaken for the empty entry.
        FComponentDescription* description = FComponentRegistry::instance()->findById(plugin.component());
        return description ? description->getUniqueNumber() + 1 : -1;
    }

    InstalledPlugin gain{"QvGain"};
    APluginSlot* slot = nullptr;
    AslotListener listener;
    UAlert::Presenter previousAsk = nullptr;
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
    // The addresses are compared, so the path has to lead to the slot's own value and not to
    // another one with equal contents.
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
    // Loading into an occupied slot takes the old device out of the children; one left behind
    // would make this 2.
    EXPECT_EQ(slot->countChildren(), 1);
}

TEST_F(APluginSlotTest, TheSlotPublishesItsTableAndNamesItsPlugin)
{
    EXPECT_EQ(slot->countParameters(), 7);
    struct Row
    {
        int32 tag;
        const char8* name;
        const char8* title;
    };
    const Row rows[] = {
        {4098, "on", "On"},
        {4101, "edit", "Edit"},
        {4102, "bypass", "Bypass"},
        {4125, "effectType", "Effect Type"},
        {4126, "resizePatcher", "Resize Channel"},
        {4103, "inputSignal", "Input Midi Signal"},
        {4104, "tempDisabled", "Temporary Disabled"},
    };
    // Each tag must be found three ways, by name, by value and by its automation flag, and none of
    // the slot's own switches may be automated.
    for (const Row& row : rows)
    {
        String title;
        EXPECT_TRUE(slot->getParameterName(row.tag, title)) << row.name;
        EXPECT_STREQ(title.text8(), row.title) << row.name;
        EXPECT_NE(slot->getParameterByTag(row.tag), nullptr) << row.name;
        EXPECT_FALSE(slot->isAutomatable(row.tag)) << row.name;
    }
    EXPECT_TRUE(slot->isParameterCategory("inserts", 4098));
    EXPECT_TRUE(slot->hasProperty("freeze"));
    EXPECT_FALSE(slot->hasProperty("hasOperator"));

    // The title is built from the index and the channel name, so both are set before loading. The
    // index counts from 0 and the title from 1: index 1 gives "Ins. 2".
    slot->setIndex(1);
    slot->setChannelName(String(u"Bass"));
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(String(device->getTitleString()).text8(), "Bass: Ins. 2");
    EXPECT_TRUE(slot->hasProperty("hasOperator"));
    // The slot answers for its device under this name; a name it does not know gives null.
    EXPECT_NE(slot->getInterface("fxdevice"), nullptr);
    EXPECT_EQ(slot->getInterface("other"), nullptr);
}

TEST_F(APluginSlotTest, TheMenuLoadsAndEntryZeroEmptiesTheSlot)
{
    // Setting the value is all a test does to choose from the menu; the slot reacts to the change
    // and loads the class itself.
    slot->getEffectTypeValue().setValue(menuIndexOf(gain));
    ASSERT_FALSE(slot->isEmpty());
    // The menu reaction switches a new plug-in on.
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    // Forgets the codes sent while loading, so that the comparison below sees just those of
    // emptying the slot.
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
    // This class is installed and therefore has a menu entry, but making an instance of it fails.
    // The identifier used further down is the other case: no such class is registered at all.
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
    // Neither failure may show outside: no code for removing, switching off or putting back the
    // plug-in that kept running.
    EXPECT_TRUE(listener.codes.empty());
}

TEST_F(APluginSlotTest, TheDiscardQuestionGuardsAModifiedPlugin)
{
    APluginSlot::warnDiscardEffect() = true;
    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    // Remembered before the menu is touched, to check later that the menu returns to this entry
    // after "Keep".
    const int32 index = slot->getMenuIndex();

    // Unmodified: nobody is asked.
    device->clearModified();
    PDevice* second = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(second, nullptr);
    // Covers both loads so far: the one into the empty slot and the one that replaced an
    // unmodified plug-in.
    EXPECT_TRUE(AslotQuestions::asked.empty());

    // "Keep": the plug-in stays running and the menu shows it again; the
    // box is ignored.
    second->setModified();
    // Button 1 is the second one, so the presenter returns 2 to the alert. The tick is set as
    // well, to prove that it has no effect unless the plug-in is discarded.
    AslotQuestions::answer = 1;
    AslotQuestions::tick = true;
    slot->getEffectTypeValue().setValue(0);
    ASSERT_EQ(AslotQuestions::asked.size(), 1u);
    // Only the beginning is compared, up to the quote that opens the plug-in's name, so the test
    // does not depend on the name or on the rest of the sentence.
    EXPECT_NE(AslotQuestions::asked[0].find(u"Discard all changes to \""), std::u16string::npos);
    EXPECT_EQ(slot->getDevice(), second);
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), index);
    EXPECT_TRUE(APluginSlot::warnDiscardEffect());

    // Asked without modifying: keepWithoutAsking skips the question.
    EXPECT_NE(slot->loadPlugin(gain.component(), true, false, true), nullptr);
    // The plug-in replaced just now was still modified and the preference still on, so the last
    // argument alone kept the count at 1.
    EXPECT_EQ(AslotQuestions::asked.size(), 1u);

    // "Discard" with the box ticked switches the preference off.
    slot->getDevice()->setModified();
    // The tick is still set from the "Keep" step, so this answer discards with the box ticked.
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
    // Freezes without releasing the plug-in, so the device stays in the slot and its address can
    // be compared after the refusal.
    slot->freezeLock(true, false, false);
    device->setModified();
    APluginSlot::warnDiscardEffect() = true;
    EXPECT_EQ(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    EXPECT_EQ(slot->getDevice(), device);
    // The plug-in is modified and the preference on, which would normally bring up the question; a
    // frozen slot refuses before it gets that far.
    EXPECT_TRUE(AslotQuestions::asked.empty());
    // With the preference off, the same frozen slot accepts the new plug-in, so the freeze by
    // itself does not block loading by class.
    APluginSlot::warnDiscardEffect() = false;
    EXPECT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    EXPECT_NE(slot->getDevice(), device);
}

TEST_F(APluginSlotTest, DetachAndAttachMoveADeviceBetweenSlots)
{
    // Detaching from an empty insert slot succeeds and sends nothing; a caller need not ask first
    // whether there is a device.
    EXPECT_TRUE(slot->detachDevice());
    EXPECT_TRUE(listener.codes.empty());

    PDevice* device = slot->loadPlugin(gain.component(), true, false, false);
    ASSERT_NE(device, nullptr);
    listener.codes.clear();
    ASSERT_TRUE(slot->detachDevice());
    EXPECT_TRUE(slot->isEmpty());
    EXPECT_EQ(slot->getEffectTypeValue().getValue(), 0);
    // Unlike entry 0 of the menu, detaching does not switch the plug-in off first, so the two
    // codes for switching are absent here.
    EXPECT_EQ(listener.codes, std::vector<int32>({ASlot::kPluginRemoved, ASlot::kPluginGone}));
    EXPECT_EQ(device->getParent(), nullptr);

    const CmRef<APluginSlot> other(new APluginSlot);
    ASSERT_TRUE(other->attachDevice(device));
    device->releaseRef(); // the reference detachDevice handed over
    EXPECT_EQ(other->getDevice(), device);
    // The menu of this slot was never set; attachDevice must find the entry from the device's own
    // class.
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
    // Counts change messages of one value. The listener above would not do, since it keeps just
    // the codes from 1000 to 1099.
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
    // The count is read here and not assumed, so the test does not fix how many messages one
    // change sends. It demands only that setting the same bypass state again sends none.
    const int32 afterFirst = changes;
    slot->setBypass(true);
    EXPECT_EQ(changes, afterFirst);
    slot->setBypass(false);
    EXPECT_FALSE(slot->isBypassed());
    // The counter lives on the stack, so it has to come off the value before this function
    // returns; the slot lives on until TearDown.
    slot->getBypassValue().removeDependent(&counter);
    slot->getBypassValue().removeDependent(&bypassListener);

    // Disabling does two things at once: it switches the slot off and raises the separate flag
    // that says why.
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
        // The lambdas capture nothing, so they convert to plain function pointers and get the slot
        // as an argument.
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
    // All cases run on the same slot one after the other, so each unlock must bring everything
    // back or the next case starts from a locked slot.
    for (const Case& c : cases)
    {
        c.lock(*slot);
        EXPECT_TRUE(slot->isLocked()) << c.name;
        EXPECT_FALSE(slot->getOnValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getEditValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getEffectTypeValue().isEnabled()) << c.name;
        EXPECT_FALSE(slot->getBypassValue().isEnabled()) << c.name;
        // This value reads 1 for a freeze as well, although setTempDisabled was not called in
        // those cases: it shows that some lock holds, not which one.
        EXPECT_EQ(slot->getTempDisabledValue().getValue(), 1) << c.name;
        c.unlock(*slot);
        EXPECT_FALSE(slot->isLocked()) << c.name;
        EXPECT_TRUE(slot->getOnValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getEditValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getEffectTypeValue().isEnabled()) << c.name;
        EXPECT_TRUE(slot->getBypassValue().isEnabled()) << c.name;
        EXPECT_EQ(slot->getTempDisabledValue().getValue(), 0) << c.name;
        // Unlocking does more than enable the switch; it also turns the plug-in on again.
        EXPECT_EQ(slot->getOnValue().getValue(), 1) << c.name;
    }
    // Two reasons: clearing one leaves the lock.
    slot->freezeLock(true, false, false);
    // The slot now has both reasons. Thawing removes the first and the slot stays locked by the
    // second; the switches come back once that one is cleared too.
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
    // The second argument also releases the plug-in for the time of the freeze. The on value drops
    // to 0, so the earlier state must be remembered separately for the thaw.
    slot->freezeLock(true, true, false);
    EXPECT_TRUE(slot->isFreezeLocked());
    EXPECT_TRUE(slot->isUnloadedForFreeze());
    EXPECT_EQ(slot->getOnValue().getValue(), 0);
    EXPECT_TRUE(slot->getWasOnBeforeFreeze());
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    // Starts at a value the slot does not store, so a missing "State" cannot pass for a real one.
    int32 state = -1;
    EXPECT_TRUE(stored.getInt("State", state));
    EXPECT_EQ(state, APluginSlot::kStateFrozenReleased);
    slot->freezeLock(false, false, false);
    EXPECT_FALSE(slot->isUnloadedForFreeze());
    // Thawing has to load the released plug-in again, not merely enable the switches.
    EXPECT_TRUE(static_cast<QebCtrlEffect*>(slot->getDevice())->isLoaded());
    EXPECT_EQ(slot->getOnValue().getValue(), 1);
}

TEST_F(APluginSlotTest, StoringAndRestoringByState)
{
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    // The class name stands in the slot's own list, beside "State"; the device's settings are in
    // the sub-list "Plugin". Restoring reads the name first to know which class to make.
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
        // The same list is used again with just its state replaced, so the freeze found after
        // restoring can come from nothing but that number.
        stored.setInt("State", frozenState);
        const CmRef<APluginSlot> frozen(new APluginSlot);
        ASSERT_TRUE(frozen->restoreAttributes(stored)) << frozenState;
        EXPECT_TRUE(frozen->isFreezeLocked()) << frozenState;
        EXPECT_EQ(frozen->getTempDisabledValue().getValue(), 1) << frozenState;
    }

    // State 0 empties the slot.
    FAttributes empty;
    // The list holds no plug-in and no patcher: state 0 is enough to empty the slot.
    empty.setInt("State", 0);
    ASSERT_TRUE(copy->restoreAttributes(empty));
    EXPECT_TRUE(copy->isEmpty());
    EXPECT_EQ(copy->getEffectTypeValue().getValue(), 0);

    // Without "State", or with a class that cannot be made, nothing changes.
    PDevice* held = slot->getDevice();
    // Without a state the slot cannot tell "empty" from "not stored", so it refuses and leaves its
    // device alone.
    FAttributes noState;
    EXPECT_FALSE(slot->restoreAttributes(noState));
    // Nor is a class made that is no device.
    for (const char8* className : {"NoSuchDeviceClass", "APluginSlot"})
    {
        FAttributes unknownClass;
        unknownClass.setInt("State", 1);
        unknownClass.setString("Plugin isA", className);
        // "APluginSlot" can be made by name, so it is not stopped by a failed creation; it must be
        // turned down because the object is no device. In both cases the present device has to
        // survive.
        EXPECT_FALSE(slot->restoreAttributes(unknownClass)) << className;
        EXPECT_EQ(slot->getDevice(), held) << className;
    }
}

TEST_F(APluginSlotTest, AMissingClassRestoresAsALockedPlaceholderAndIsReported)
{
    // The restored slot reports to the current mixer instance, so one has to be set before
    // restoring, with its list of warnings emptied.
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    mixer->clearWarnings();
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    FAttributes stored;
    ASSERT_TRUE(slot->storeAttributes(stored));
    // The same list, naming a class nobody installed.
    FAttributes* own = stored.getSubAttributes("Plugin");
    ASSERT_NE(own, nullptr);
    // Only the identifier changes. "Plugin isA" still names a class that exists, so the device
    // itself is made, and it is the plug-in behind it that cannot be found.
    own->setObject("Plugin UID", new CmUID(FUID(0x0BADC0DE, 2, 3, 4)), 1);

    const CmRef<APluginSlot> restored(new APluginSlot);
    // Index and channel name go in before restoring, because the warning is worded during it:
    // index 2 becomes "Insert 3".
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
    // Searching backwards from position 0 can match at the very start or nowhere, so this asks
    // whether the line begins with these words.
    EXPECT_EQ(line.rfind(u"The plug-in \"", 0), 0u);

    // The instance is cleared before the mixer is released, so that nothing can reach it through a
    // dangling pointer.
    QEBMixerDevice::setInstance(nullptr);
    mixer->releaseRef();
}

TEST(APluginSlotLegacy, ASecondGenerationIdentifierFindsItsWrappedClass)
{
    // "QEB" as character codes, then 0x12345678 byte-reversed.
    const FUID wrapped = FUID::fromHex("51454278563412AABBCCDDEEFF001122");
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The maker returns null because the search needs the registered identifier and name, not an
    // instance. The identifier is handed over as its sixteen raw bytes; one of them is zero, so it
    // is not text that ends at a zero.
    ASSERT_TRUE(registry->registerComponent(
        "Audio Module Class", "Wrapped Second Generation", FComponentDescription::kManyInstances,
        [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject* { return nullptr; },
        reinterpret_cast<const char*>(wrapped.toTUID())));
    struct Case
    {
        const char8* text;
        bool found;
    };
    // After two leading characters come eight hex digits. 12345678 reversed by bytes is 78 56 34
    // 12, which is what follows "QEB" in the registered class. 12345679 would need 79 in that
    // place, and the last text is too short to hold any digits.
    const Case cases[] = {
        {"xx12345678", true},
        {"xx12345679", false},
        {"x", false},
    };
    for (const Case& c : cases)
    {
        FUID classId;
        String name;
        // A failed search is judged by its result alone; the identifier and name are looked at
        // only after a hit.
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
        // This must stop the test when it fails, because the cast below is unchecked.
        ASSERT_TRUE(made->isA("ASlot")) << name;
        auto* slot = static_cast<ASlot*>(made);
        EXPECT_TRUE(slot->isEmpty()) << name;
        EXPECT_TRUE(slot->isAutomationAllowed()) << name;
        made->releaseRef();
    }
    CmObject* send = FClassRegistry::instance()->createInstance("ASendSlot");
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isA("ASendSlot"));
    EXPECT_EQ(static_cast<ASlot*>(send)->getKind(), ASlot::kSendSlot);
    send->releaseRef();
    CmObject* folder = FClassRegistry::instance()->createInstance("ASlotFolder");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isA("ASlotFolder"));
    folder->releaseRef();

    const CmRef<APluginSlot> insert(new APluginSlot);
    // The index and the disabled flag are changed from what a new slot has, so a clone that merely
    // built a fresh slot would be noticed.
    insert->setIndex(4);
    insert->setTempDisabled(true);
    CmObject* copied = insert->clone();
    ASSERT_NE(copied, nullptr);
    auto* copy = static_cast<APluginSlot*>(copied);
    EXPECT_EQ(copy->getIndex(), 4);
    EXPECT_EQ(copy->getKind(), ASlot::kInsertSlot);
    EXPECT_TRUE(copy->isTempDisabled());
    // The clone needs a patcher of its own; with a shared pointer the two slots would not be
    // independent.
    EXPECT_NE(copy->getPatcher(), insert->getPatcher());
    EXPECT_TRUE(copy->isEmpty());
    copied->releaseRef();
}

namespace
{

// The older binary form of an insert slot, as the older writer laid it out.
struct AslotBinary
{
    int32 version = 3;
    int16 state = 1;
    std::string name;
    int32 on = 1;
    int32 bypass = 0;
    std::vector<uint8> data;
    // The data size written; -1 writes the real one.
    int32 declaredSize = -1;
    // Reaches the stream from version 3 on; in older records the setting is silently left out.
    int16 unloadInFreeze = 0;
    // Added to the block's size field.
    int32 sizeSlack = 0;
    // Bytes cut from the end of the stream.
    int32 cut = 0;

    // The block is built in a stream of its own because its size is written ahead of it. The
    // result is the version, the size, the block and then a marker. The size covers the block
    // alone, not itself, the version or the marker.
    std::vector<uint8> bytes() const
    {
        FMemoryStream block;
        block.writeInt16(state);
        // An empty slot writes none of these fields; the state is followed directly by the part
        // that all states share.
        if (state > 0)
        {
            // The length counts the closing zero. A stored name of 38 characters is written as 39,
            // followed by 39 bytes.
            block.writeInt32(static_cast<int32>(name.size()) + 1);
            block.writeRaw(name.c_str(), static_cast<int64>(name.size()) + 1);
            block.writeInt32(on);
            block.writeInt32(bypass);
            block.writeInt32(0);
            // The announced size and the bytes that follow are independent, which is how a record
            // can claim more data than it holds.
            block.writeInt32(declaredSize >= 0 ? declaredSize : static_cast<int32>(data.size()));
            block.writeRaw(data.data(), static_cast<int64>(data.size()));
            block.writeInt32(0);
            block.writeInt32(0);
        }
        block.writeInt16(0);
        // Each version appends to the one before, so version 3 writes this part and the next, and
        // version 1 ends before both.
        if (version >= 2)
        {
            block.writeInt32(1);
            block.writeRaw("", 1);
        }
        if (version >= 3)
        {
            block.writeInt16(0);
            block.writeInt16(0);
            block.writeInt16(unloadInFreeze);
        }
        // Points into the block's own memory, so the block must stay untouched until its bytes
        // have been copied below.
        const auto* content = static_cast<const uint8*>(block.getData());
        const int32 size = static_cast<int32>(block.getSize());
        FMemoryStream all;
        all.writeInt32(version);
        // With a slack of 4 the block claims the four bytes of the marker too, so the reader still
        // finds as many bytes as it was promised.
        all.writeInt32(size + sizeSlack);
        all.writeRaw(content, size);
        all.writeInt32(0x7E57); // what follows the block
        const auto* out = static_cast<const uint8*>(all.getData());
        std::vector<uint8> result(out, out + all.getSize());
        // Cutting happens last and leaves the size field as it was, so a shortened stream still
        // announces the full block.
        result.resize(result.size() - static_cast<size_t>(cut));
        return result;
    }
};

// The older text form of a third-generation class identifier, followed by
// the display name.
std::string aslotStoredName(const FUID& classId, const char8* displayName)
{
    // 32 hex digits and the closing zero.
    char8 digits[33] = {};
    classId.toString(digits);
    // Digit i goes to place order[i]. This reverses the bytes, two digits each, within the first
    // four bytes and within each of the next two pairs: 12345678 becomes 78563412 and ABCD becomes
    // CDAB. Digits 16 to 31 keep their places.
    static const int order[16] = {6, 7, 4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 14, 15, 12, 13};
    std::string part(32, '0');
    for (int i = 0; i < 16; ++i)
        part[static_cast<size_t>(order[i])] = digits[i];
    for (int i = 16; i < 32; ++i)
        part[static_cast<size_t>(i)] = digits[i];
    // The prefix takes 2 characters and the identifier 32, so the display name starts at offset
    // 34.
    return std::string("Q3") + part + displayName;
}

} // namespace

TEST_F(APluginSlotTest, TheOlderBinaryFormLoadsWithinItsBlock)
{
    AslotBinary good;
    good.name = aslotStoredName(gain.component(), "Gain");
    good.data = {1, 2, 3};
    good.unloadInFreeze = 1;
    AslotBinary pastTheBlock = good;
    // Three bytes of data are written, and counted from their start the block has 24 bytes left. A
    // claim of 64 therefore runs past the block and past the end of the stream as well.
    pastTheBlock.declaredSize = 64;
    AslotBinary shortStream = good;
    // Ten bytes are the marker's 4 and the 6 of the version 3 part. The name, the switches and the
    // data are all still present, yet the slot must stay empty because the block is not whole.
    shortStream.cut = 10;
    AslotBinary longerBlock = good;
    longerBlock.sizeSlack = 4;
    AslotBinary empty;
    empty.state = 0;
    AslotBinary versionOne = good;
    // The record copied here has the freeze setting on, but version 1 does not write it, so the
    // loaded slot must report it as off.
    versionOne.version = 1;
    struct Case
    {
        const char* what;
        AslotBinary form;
        bool loads;
        bool holdsPlugin;
    };
    // The two failures end differently. With a data size that is too large the plug-in has already
    // been made from its name and stays in the slot; with a stream that is too short nothing is
    // made.
    const Case cases[] = {
        {"a whole record", good, true, true},
        {"a state larger than its block", pastTheBlock, false, true},
        {"a stream that ends inside the block", shortStream, false, false},
        {"a block with bytes left over", longerBlock, true, true},
        {"an empty slot", empty, true, false},
        {"version 1", versionOne, true, true},
    };
    for (const Case& c : cases)
    {
        const CmRef<APluginSlot> loaded(new APluginSlot);
        // Declared before the stream that is given its address, so the bytes are destroyed after
        // it.
        std::vector<uint8> bytes = c.form.bytes();
        FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
        FSimpleArchive archive(&stream, false);
        EXPECT_EQ(loaded->readBinary(archive), c.loads) << c.what;
        EXPECT_EQ(!loaded->isEmpty(), c.holdsPlugin) << c.what;
        // Never beyond the block, and behind it when it was whole.
        EXPECT_LE(stream.tell(), static_cast<int64>(bytes.size())) << c.what;
        int32 after = 0;
        // The marker proves that the reader stopped exactly behind the block. The case with slack
        // is left out, because its block has taken the marker in.
        if (c.loads && !c.form.sizeSlack)
        {
            EXPECT_TRUE(stream.readInt32(after) && after == 0x7E57) << c.what;
        }
        if (c.loads && c.holdsPlugin)
        {
            EXPECT_EQ(loaded->getOnValue().getValue(), 1) << c.what;
            EXPECT_EQ(loaded->getMenuIndex(), menuIndexOf(gain)) << c.what;
            EXPECT_EQ(loaded->getUnloadInFreeze(), c.form.version >= 3) << c.what;
        }
    }
}

TEST_F(APluginSlotTest, AnUnknownClassInTheBinaryFormBecomesAPlaceholder)
{
    AslotBinary form;
    // The identifier has the proper stored form, so it can be read; there is just no class
    // registered under it.
    form.name = aslotStoredName(FUID(0x51454233, 0x0BADF00D, 7, 9), "Gone Effect");
    std::vector<uint8> bytes = form.bytes();
    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    FSimpleArchive archive(&stream, false);
    // A class that is not installed is no reading error: the call succeeds and the placeholder
    // keeps the slot from being empty.
    ASSERT_TRUE(slot->readBinary(archive));
    ASSERT_FALSE(slot->isEmpty());
    EXPECT_TRUE(slot->isMissing());
    EXPECT_FALSE(slot->getBypassValue().isEnabled());
}

TEST(ASlotBase, APlainSlotHoldsADeviceAsItsChildAndSwitchesAutomation)
{
    const CmRef<ASlot> slot(new ASlot);
    EXPECT_EQ(slot->getKind(), ASlot::kPlainSlot);
    EXPECT_STREQ(slot->getID().text8(), "Slot");
    EXPECT_EQ(slot->getOperator(), nullptr);
    // A plain slot reports false when there is nothing to detach, whereas an empty insert slot
    // reports true.
    EXPECT_FALSE(slot->detachDevice());

    auto* device = new QebCtrlEffect;
    slot->setDevice(device, true);
    EXPECT_EQ(slot->getDevice(), device);
    EXPECT_EQ(device->getParent(), slot.get());
    // One reference belongs to this test from the creation, the other was taken by the slot.
    EXPECT_EQ(device->getRefCount(), 2u);
    EXPECT_EQ(slot->getHasDeviceValue().getValue(), 1);
    // The device is cast by way of IController, because with several bases the same object can
    // have different FUnknown addresses; a direct comparison could miss or be ambiguous.
    EXPECT_EQ(slot->getInterface("fxdevice"),
              static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(device)));

    // Without release the caller takes the slot's reference over.
    slot->setDevice(nullptr, false);
    EXPECT_EQ(slot->getHasDeviceValue().getValue(), 0);
    EXPECT_EQ(device->getParent(), nullptr);
    // The count is still 2 although the slot is empty: its reference has passed to the caller, who
    // now holds both and has to release twice.
    EXPECT_EQ(device->getRefCount(), 2u);
    device->releaseRef();
    device->releaseRef();

    slot->setAutomationAllowed(false);
    EXPECT_FALSE(slot->isAutomationAllowed());
    // The flag is the reverse of the setter: it is set while automation is forbidden.
    EXPECT_NE(slot->getNodeFlags() & ASlot::kNoAutomationFlag, 0u);
    slot->setAutomationAllowed(true);
    EXPECT_EQ(slot->getNodeFlags() & ASlot::kNoAutomationFlag, 0u);
}

TEST(APluginSlotPreferences, BothSwitchesAreFiledUnderPlugIns)
{
    GPreferenceManager* before = GPreferenceManager::instance();
    const CmRef<GPreferenceManager> manager(new GPreferenceManager);
    // Registration files its entries with the current manager, so a fresh one is put in its place;
    // the list then holds nothing but what this call registers.
    GPreferenceManager::setInstance(manager.get());
    APluginSlot::registerPreferences();
    // Put back before the first check that can end the test; otherwise a failure would leave the
    // instance pointing to a manager that is gone.
    GPreferenceManager::setInstance(before);
    std::vector<std::string> keys;
    // The path is a list of folder names ended by null.
    const char16* folder[] = {u"QEB", u"Plug-ins", nullptr};
    CmArray filed;
    ASSERT_TRUE(manager->collectPreferences(folder, filed));
    for (int32 i = 0; i < filed.count(); ++i)
    {
        // Checked before the unchecked cast below, and fatal for that reason.
        ASSERT_TRUE(filed.at(i)->isA("GPrefBoolValue"));
        auto* preference = static_cast<GPrefBoolValue*>(filed.at(i));
        EXPECT_STREQ(String(preference->getDefaultsGroup()).text8(), "QEB");
        keys.emplace_back(String(preference->getDefaultsKey()).text8());
    }
    // The folder keeps its entries sorted by title.
    EXPECT_EQ(keys, std::vector<std::string>({"OpenEditorAfterInstanciate", "WarnDiscardEffect"}));
}

TEST_F(APluginSlotTest, AFolderNamesTheSlotsPluginAndHearsItSwitch)
{
    const CmRef<ASlotFolder> folder(new ASlotFolder("Inserts"));
    auto* insert = new APluginSlot;
    // The folder takes the new slot over; the test keeps no reference and does not release it.
    folder->addSlot(insert);
    // The name is given to the folder, but the title of the plug-in proves that it was passed on
    // to the slot.
    folder->setChannelName(u"Keys");
    ASSERT_NE(insert->loadPlugin(gain.component(), true, false, false), nullptr);
    EXPECT_STREQ(String(insert->getDevice()->getTitleString()).text8(), "Keys: Ins. 1");
    EXPECT_FALSE(folder->isInactive());
    // The folder is not told anything directly; it has to hear of the switch from the slot it
    // holds, and its one slot being off makes it inactive.
    insert->getOnValue().setValue(0);
    EXPECT_TRUE(folder->isInactive());
    insert->getOnValue().setValue(1);
    EXPECT_FALSE(folder->isInactive());
}

// A plug-in chosen in the slot's menu is one step of the active project's
// history: undo gives back what the slot held (nothing, or the plug-in the
// choice replaced with its settings), redo the choice, in turn and again.
class APluginSlotChoiceUndoTest : public APluginSlotTest
{
protected:
    void SetUp() override
    {
        APluginSlotTest::SetUp();
        root = new MRoot;
        previousRoot = MProject::instance()->getActiveRoot();
        // Steps are recorded in the active root's history, so the test brings its own root and the
        // history starts empty.
        MProject::instance()->setActiveRoot(root);
    }
    void TearDown() override
    {
        // The steps keep slots alive, so they go first. Then the old root becomes active again,
        // and only after that is this one released, so the project does not point to a root that
        // is gone.
        root->getActionHistory()->clear();
        MProject::instance()->setActiveRoot(previousRoot);
        root->releaseRef();
        APluginSlotTest::TearDown();
    }
    GActionProcessor& history() { return *root->getActionHistory(); }
    // The gain plug-in's level in the slot, normalised; -1 for none.
    static float levelOf(APluginSlot& slot)
    {
        // The cast gives null for an empty slot and for a device of another kind, and a plug-in
        // without this value gives null below. All three end in -1, which no normalised level can
        // be.
        auto* effect = dynamic_cast<QebCtrlInternalEffect*>(slot.getDevice());
        UValue* level = effect ? effect->getValueByTag(kGainLevelTag) : nullptr;
        return level ? level->getNormalized() : -1.0f;
    }
    static constexpr int32 kGainLevelTag = 4201;

    InstalledPlugin knobs{"QvKnobs"};
    MRoot* root = nullptr;
    MRoot* previousRoot = nullptr;
};

TEST_F(APluginSlotChoiceUndoTest, UndoGivesBackThePluginBeforeWithItsStateAndRedoTheChoice)
{
    slot->getEffectTypeValue().setValue(menuIndexOf(gain));
    QebCtrlEffect* chosen = slot->getPluginDevice();
    ASSERT_NE(chosen, nullptr);
    // The plug-in's state (its level, as its processor keeps it).
    float quarter = 0.25f;
    // The state is the bare float, so the stream is laid over its bytes and the variable has to
    // live as long as the stream.
    FMemoryStream state(&quarter, sizeof quarter);
    ASSERT_TRUE(chosen->restoreState(state));
    ASSERT_FLOAT_EQ(levelOf(*slot), 0.25f);
    slot->getEffectTypeValue().setValue(menuIndexOf(knobs));
    ASSERT_EQ(slot->getMenuIndex(), menuIndexOf(knobs));
    // The two menu choices are the two steps; giving the plug-in its state in between recorded
    // none.
    EXPECT_EQ(history().countUndo(), 2);

    // The slot goes from knobs to gain to empty and back again. The second round shows that a step
    // can still be undone after its redo, with the level kept each time.
    for (int32 round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history().undo());
        EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(gain));
        EXPECT_EQ(slot->getEffectTypeValue().getValue(), menuIndexOf(gain));
        EXPECT_FLOAT_EQ(levelOf(*slot), 0.25f) << "the plug-in before comes back with its state";
        EXPECT_NE(slot->getOperator(), nullptr);
        EXPECT_EQ(slot->getOnValue().getValue(), 1);
        ASSERT_TRUE(history().undo());
        EXPECT_TRUE(slot->isEmpty());
        EXPECT_EQ(slot->getEffectTypeValue().getValue(), 0);
        // Past the first step undo reports false and leaves the slot empty.
        EXPECT_FALSE(history().undo());
        ASSERT_TRUE(history().redo());
        EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(gain));
        EXPECT_FLOAT_EQ(levelOf(*slot), 0.25f);
        ASSERT_TRUE(history().redo());
        EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(knobs));
        EXPECT_FALSE(history().redo());
    }

    // Entry 0 empties the slot as one step more; its undo gives the plug-in
    // back.
    slot->getEffectTypeValue().setValue(0);
    ASSERT_TRUE(slot->isEmpty());
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(knobs));
}

// What changes nothing is no step: a class that does not load, loading by
// class (a project, a preset), the undo's own restoring; nor is anything
// recorded without a project.
TEST_F(APluginSlotChoiceUndoTest, OnlyAChoiceThatChangesTheSlotIsAStep)
{
    InstalledPlugin failing("QvInitFails");
    slot->getEffectTypeValue().setValue(menuIndexOf(failing));
    EXPECT_TRUE(slot->isEmpty());
    // The slot was empty before and after the failed choice, so there is nothing to take back.
    EXPECT_EQ(history().countUndo(), 0);
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    FAttributes stored;
    slot->storeAttributes(stored);
    ASSERT_TRUE(slot->restoreAttributes(stored));
    EXPECT_EQ(history().countUndo(), 0);
    slot->getEffectTypeValue().setValue(menuIndexOf(knobs));
    // Neither loading by class nor restoring has added to the history, so the menu choice is the
    // first step.
    ASSERT_EQ(history().countUndo(), 1);
    ASSERT_TRUE(history().undo());
    ASSERT_TRUE(history().redo());
    EXPECT_EQ(history().countUndo(), 1) << "undo and redo record nothing of their own";

    // Without an active root the choice still loads the plug-in; it merely leaves no step, as the
    // unchanged count shows once the root is active again.
    MProject::instance()->setActiveRoot(nullptr);
    slot->getEffectTypeValue().setValue(menuIndexOf(gain));
    EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(gain));
    MProject::instance()->setActiveRoot(root);
    EXPECT_EQ(history().countUndo(), 1);
}

// The slot changed again by other means (a preset, a drag) after the
// choice: undo still gives back what it held before the choice, and redo
// what it held when it was undone.
TEST_F(APluginSlotChoiceUndoTest, UndoAfterTheSlotChangedOtherwiseGivesBackWhatWasBeforeTheChoice)
{
    slot->getEffectTypeValue().setValue(menuIndexOf(gain));
    // Replaces the chosen gain plug-in without a step, so the history still knows just the one
    // choice made in the empty slot.
    ASSERT_NE(slot->loadPlugin(knobs.component(), true, false, true), nullptr);
    ASSERT_TRUE(history().undo());
    EXPECT_TRUE(slot->isEmpty());
    ASSERT_TRUE(history().redo());
    // Undo went from knobs straight to empty, so redo brings back knobs, which the slot held when
    // it was undone, and not gain, which was chosen in the menu.
    EXPECT_EQ(slot->getMenuIndex(), menuIndexOf(knobs));
}

// Once the slot's channel (its folder) is gone the step changes nothing and
// the history moves on; the step keeps the slot until the history lets go.
TEST_F(APluginSlotChoiceUndoTest, UndoAfterTheSlotsChannelWentChangesNothing)
{
    auto* folder = new ASlotFolder("Inserts");
    auto* inserted = new APluginSlot;
    folder->addSlot(inserted);
    inserted->getEffectTypeValue().setValue(menuIndexOf(gain));
    // The step recorded here holds a reference to the slot, and the rest of the test depends on
    // it.
    ASSERT_EQ(history().countUndo(), 1);
    PDevice* loaded = inserted->getDevice();
    ASSERT_NE(loaded, nullptr);
    // The channel goes with its folder; only the step holds the slot now.
    folder->releaseRef();
    EXPECT_EQ(inserted->getFolder(), nullptr);
    // Undo reports success although it changes nothing; a refusal would leave this step blocking
    // the ones before it.
    EXPECT_TRUE(history().undo());
    EXPECT_EQ(inserted->getDevice(), loaded);
    EXPECT_TRUE(history().redo());
    EXPECT_EQ(inserted->getDevice(), loaded);
    // Drops what is by now the last reference to the slot, so the slot must not be used after this
    // line.
    history().clear();
}
