// The mixer channel base: group number and name, the extended parameter
// namespace, order flags, group-linked edits under modifier keys and the
// sub-controller.

#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"
#include "model/interfaces/itrack.h"

#include "base/controller/icontroller.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A controller that answers one value under one name and records the paths
// it was asked.
class CchanController : public CmObject, public IController
{
public:
    explicit CchanController(const char* name) : name(name) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Both bases declare the interface methods. Sending these overrides to CmObject gives the
        // object one reference count, whichever base a caller holds.
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8* path) override
    {
        // Noted before the comparison, so a path that finds nothing is in the record too.
        asked.emplace_back(path);
        return name == path ? &value : nullptr;
    }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    std::string name;
    UValue value;
    std::vector<std::string> asked;
};

class CchanProvider : public CmObject, public ITrackControllerProvider
{
public:
    explicit CchanProvider(IController* controller) : controller(controller) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Answered here because CmObject is a separate base. The cast matters: through a void
        // pointer the caller needs the address of the provider part, not that of the whole object.
        // The reference taken belongs to the caller.
        if (Veltraxon::iidEqual(iid, ITrackControllerProvider::iid))
        {
            addRef();
            *obj = static_cast<ITrackControllerProvider*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    IController* getController() override { return controller; }
    // Held without a reference, so the test has to keep the controller alive for as long as the
    // provider may be asked.
    IController* controller;
};

// Records what goes to the group instead of handing it on.
class CchanLinkedChannel : public PMixerChannel
{
public:
    // The returned answer steers valueChanged: 0 lets the edit go on, a negative one ends it.
    int32 passToGroup(UValue* value, double, bool reset, int32 filter) override
    {
        passes.push_back({value, reset, filter});
        return answer;
    }
    struct Pass
    {
        // Points at a value owned by the test and is good only for comparing identity while that
        // value lives.
        UValue* value;
        bool reset;
        int32 filter;
    };
    std::vector<Pass> passes;
    int32 answer = 0;
};

class CchanTest : public ::testing::Test
{
protected:
    // Reset both before and after each test, because the modifier keys, the selection mode and the
    // solo mode are process-wide and would otherwise carry over.
    CchanTest() { reset(); }
    ~CchanTest() override { reset(); }
    static void reset()
    {
        UController::instance().setModifiers(0);
        PMixerChannel::processSelectionMode() = PMixerChannel::kModeUnset;
        PSoloManager::instance().setMode(1);
    }
    static std::u16string text(const Veltraxon::String& value)
    {
        // An empty string is answered without calling text16(), so the result does not depend on
        // what that returns for it.
        return value.isEmpty() ? std::u16string() : std::u16string(value.text16());
    }
};

} // namespace

TEST_F(CchanTest, GroupNameAndNumberFollowTheGroupAndItsRenames)
{
    PMixerChannel a;
    PMixerChannel b;
    auto* group = new PMixerGroup(u"Group 3", {&a, &b});
    // The number is the one in the name plus 1, which leaves 0 free for "no group": "Group 3"
    // gives 4 and "Group 7" gives 8. A name without a number, such as "Drums", gives 1.
    EXPECT_EQ(a.getGroupNumberValue().getValue(), 4);
    EXPECT_EQ(text(a.getGroupName()), u"Group 3");
    EXPECT_EQ(a.findValueByPath("usedInGroup"), &a.getGroupNumberValue());

    // The rename is made on the group alone, and both members must show the new name and number
    // without being touched.
    group->setName(u"Drums");
    for (PMixerChannel* member : {&a, &b})
    {
        EXPECT_EQ(member->getGroupNumberValue().getValue(), 1);
        EXPECT_EQ(text(member->getGroupName()), u"Drums");
    }
    group->setName(u"Group 7");
    EXPECT_EQ(b.getGroupNumberValue().getValue(), 8);

    // Leaving through the channel and through the group both clear the link.
    a.setGroup(nullptr);
    EXPECT_FALSE(group->contains(&a));
    group->removeChannel(&b);
    for (PMixerChannel* member : {&a, &b})
    {
        EXPECT_EQ(member->getGroup(), nullptr);
        EXPECT_EQ(member->getGroupNumberValue().getValue(), 0);
        EXPECT_TRUE(member->getGroupName().isEmpty());
    }
    // The group outlives its last member, since the test still holds the reference from new.
    group->releaseRef();
}

TEST_F(CchanTest, PathPrefixesNameTheTrackAndTheSubController)
{
    auto* track = new CchanController("gain");
    auto* surface = new CchanController("fader");
    // Named with the prefix so that it could answer the whole path. The first case below therefore
    // shows that the provider goes first.
    auto* first = new CchanController("track:gain");
    auto* provider = new CchanProvider(track);
    PMixerChannel channel;
    channel.setTrackControllerProvider(provider);
    ASSERT_EQ(channel.attachSubController(surface), 0);
    channel.setController1(first);

    // A known prefix is cut off before the controller is asked: "track:gain" arrives as "gain" and
    // "zolcontroller/fader" as "fader". "track:other" ends in null and is not offered to the first
    // controller.
    const struct
    {
        const char* path;
        UValue* expected;
    } cases[] = {
        {"track:gain", &track->value},
        {"zolcontroller/fader", &surface->value},
        {"track:other", nullptr},
        // Any other prefix goes on whole to the attached controllers.
        {"eqs/band1:gain", nullptr},
        {"mixerIndex", &channel.getMixerIndexValue()},
        {"automationDiff", &channel.getAutomationDiff()},
    };
    for (const auto& item : cases)
        EXPECT_EQ(channel.findValueByPath(item.path), item.expected) << item.path;
    // The channel's own names are in this list as well, so the attached controller is asked before
    // the channel looks among its own values. The two "track:" paths are absent.
    EXPECT_EQ(first->asked, (std::vector<std::string>{"eqs/band1:gain", "mixerIndex", "automationDiff"}));
    EXPECT_EQ(track->asked, (std::vector<std::string>{"gain", "other"}));

    // Without a provider "track:" names nothing and the path goes on whole:
    // the first controller answers it.
    channel.setTrackControllerProvider(nullptr);
    EXPECT_EQ(channel.findValueByPath("track:gain"), &first->value);

    // The channel is destroyed at the end of the scope, after the releases below, so it has to let
    // go of the controllers first.
    channel.setController1(nullptr);
    channel.detachSubController();
    provider->releaseRef();
    first->releaseRef();
    surface->releaseRef();
    track->releaseRef();
}

TEST_F(CchanTest, MixerOrderFlagsTheOwnerOnlyWhenItChanges)
{
    struct Owner : IMixerChannelOwner
    {
        void channelOrderChanged(PMixerChannel&) override { ++changes; }
        int32 changes = 0;
    } owner;
    PMixerChannel outside;
    // A channel without an owner takes a new order just the same; there is simply no one to tell.
    outside.setMixerOrder(4);
    EXPECT_EQ(outside.getOrder(), 4);

    PMixerChannel channel("Audio", u"Audio 1", nullptr, 7);
    EXPECT_EQ(channel.getOrder(), 7);
    channel.setOwner(&owner);
    // Setting 7 over 7 is no change and must not reach the owner; the step to 8 is the one notice
    // expected.
    channel.setMixerOrder(7);
    EXPECT_EQ(owner.changes, 0);
    channel.setMixerOrder(8);
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(channel.getOrder(), 8);
}

TEST_F(CchanTest, GroupLinkedEditsGoToTheGroupAsResetOnlyWithOption)
{
    // Option asks for a reset and Shift beside it makes no difference, but Command beside it
    // cancels the reset. Shift alone is an ordinary edit.
    const struct
    {
        int32 keys;
        bool reset;
    } cases[] = {
        {0, false},
        {UController::kOption, true},
        {UController::kOption | UController::kShift, true},
        {UController::kOption | UController::kCommand, false},
        {UController::kShift, false},
    };
    for (const auto& item : cases)
    {
        CchanLinkedChannel channel;
        UValue linked;
        // Option 2 marks the value as linked to the group. The plain value goes through the same
        // valueChanged call without it and must leave no pass, hence the expected size of 1.
        linked.setOption(2, true);
        UValue plain;
        // The keys are taken from the shared controller, not from an argument, so they have to be
        // set before the edit.
        UController::instance().setModifiers(item.keys);
        channel.valueChanged(&plain, 0.0);
        channel.valueChanged(&linked, 1.5);
        ASSERT_EQ(channel.passes.size(), 1u) << item.keys;
        EXPECT_EQ(channel.passes[0].value, &linked);
        EXPECT_EQ(channel.passes[0].reset, item.reset) << item.keys;
        EXPECT_EQ(channel.passes[0].filter, 0);
    }
    // A refusal ends the edit.
    CchanLinkedChannel refusing;
    refusing.answer = -1;
    UValue linked;
    linked.setOption(2, true);
    EXPECT_FALSE(refusing.valueChanged(&linked, 0.0));
}

TEST_F(CchanTest, ASecondSubControllerIsRefused)
{
    auto* first = new CchanController("a");
    auto* second = new CchanController("b");
    PMixerChannel channel;
    EXPECT_FALSE(channel.hasProperty("hasZOLController"));
    // Here 1 is the refusal and 0 the success. With nothing attached there is nothing to detach.
    EXPECT_EQ(channel.detachSubController(), 1);
    EXPECT_EQ(channel.attachSubController(first), 0);
    EXPECT_EQ(channel.attachSubController(second), 1);
    EXPECT_EQ(channel.getSubController(), first);
    EXPECT_TRUE(channel.hasProperty("hasZOLController"));
    // A refused controller gains no reference. The first one is back at 1 after detaching, so the
    // reference taken on attaching was returned.
    EXPECT_EQ(second->getRefCount(), 1);
    EXPECT_EQ(channel.detachSubController(), 0);
    EXPECT_EQ(channel.getSubController(), nullptr);
    EXPECT_EQ(first->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(CchanTest, MixerIndexIsEnabledFromOneOn)
{
    PMixerChannel channel;
    UIntValue& index = channel.getMixerIndexValue();
    EXPECT_FALSE(index.isEnabled());
    index.setValue(3);
    // The enabled state follows the number through a deferred notice, so it is read after the
    // flush.
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(index.isEnabled());
    index.setValue(0);
    FDependencies::instance()->flushDeferred();
    EXPECT_FALSE(index.isEnabled());
}

TEST_F(CchanTest, SoloModeFromTheKeysHeldOnTheSoloValue)
{
    // With both keys held Command wins: the mode is 2, not the 3 of Option.
    const std::pair<int32, int32> cases[] = {
        {0, 1},
        {UController::kCommand, 2},
        {UController::kOption, 3},
        {UController::kCommand | UController::kOption, 2},
    };
    PMixerChannel channel;
    UValue solo;
    // Gives the value its solo tag, by which applyModifiers recognises it. The formatter itself is
    // not needed here.
    solo.setFormatter(nullptr, PMixerChannel::kSoloTag, false);
    for (const auto& [keys, mode] : cases)
    {
        channel.applyModifiers(&solo, keys);
        EXPECT_EQ(PSoloManager::instance().getMode(), mode) << keys;
    }
}

TEST_F(CchanTest, NameAndAutomationSwitchesByTag)
{
    PMixerChannel channel;
    // Compares addresses: a lookup by tag must hand out the very object the accessor returns, so
    // that edits through either meet.
    EXPECT_EQ(channel.getParameterByTag(1024), channel.getTitleValue());
    UValue* write = channel.getParameterByTag(4013);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write, channel.getWriteEnableValue());
    EXPECT_EQ(write->getOwner(), &channel);
    EXPECT_EQ(channel.getParameterByTag(4014), channel.getReadEnableValue());
}

// The mixer's selection mode sets the flag channel by channel; the strips
// that show it listen to the channel, not to its value.
TEST_F(CchanTest, ASelectionChangeTellsTheChannelsDependentsOnce)
{
    struct Listener : CmObject
    {
        void update(CmObject* from, int32 code) override
        {
            // The sender is checked too, so a notice sent in the name of the value instead of the
            // channel would not be counted.
            if (from == watched && code == UValue::kChanged) ++notices;
        }
        CmObject* watched = nullptr;
        int32 notices = 0;
    } listener;
    PMixerChannel channel("Audio", u"Audio 1", nullptr, 7);
    listener.watched = &channel;
    channel.addDependent(&listener);
    // Repeating a state adds nothing, so the running total goes 1, 1, 2, 2, 3 over the five steps.
    const struct
    {
        bool state;
        int32 notices;
    } steps[] = {{true, 1}, {true, 1}, {false, 2}, {false, 2}, {true, 3}};
    for (const auto& step : steps)
    {
        channel.setMixerSelected(step.state);
        // Flushed in each step, so that the notices of two steps cannot run together and hide a
        // missing or extra one.
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(channel.isSelected(), step.state);
        EXPECT_EQ(listener.notices, step.notices) << step.state;
    }
    channel.removeDependent(&listener);
}
