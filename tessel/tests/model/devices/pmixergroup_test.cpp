// Mixer channels in groups, their order and selection, and the solo
// manager's roles and partner links.

#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Stands in for a channel's owner. It counts the order notices and keeps the last sender as a
// plain pointer, so a test can check both whether a notice came and which channel sent it.
class CstandOrderOwner : public IMixerChannelOwner
{
public:
    void channelOrderChanged(PMixerChannel& channel) override
    {
        ++changes;
        last = &channel;
    }
    int32 changes = 0;
    PMixerChannel* last = nullptr;
};

} // namespace

TEST(PMixerGroup, ChannelsTakeTheGroupNumberFromItsName)
{
    // Digits are read right after "Group " up to the first other character, so "Group 3a" gives 3
    // + 1 = 4. "Groupie 3" and "Bass Group 2" do not start with that prefix and count as names
    // without a number. The eleven-digit number ends at the upper limit of 63 instead of
    // overflowing.
    const struct
    {
        const char16* name;
        int32 number;
    } cases[] = {
        // The group number plus one; 1 for a name without a number.
        {u"Group 3", 4},  {u"Group 12", 13}, {u"Group", 1},        {u"Group ", 1},
        {u"Group 3a", 4}, {u"Groupie 3", 1}, {u"Bass Group 2", 1}, {u"Group 99999999999", 63},
    };
    for (const auto& item : cases)
    {
        PMixerChannel channel;
        auto* group = new PMixerGroup(item.name, {&channel});
        EXPECT_EQ(channel.getGroup(), group);
        EXPECT_EQ(channel.getGroupNumberValue().getValue(), item.number)
            << std::string(item.name, item.name + 3);
        // This drops the only reference, so the group is destroyed while its channel lives on. The
        // channel must lose both the pointer and the number; 0 is free to mean "no group" because
        // even a group without a number gives 1.
        group->releaseRef();
        EXPECT_EQ(channel.getGroup(), nullptr);
        EXPECT_EQ(channel.getGroupNumberValue().getValue(), 0);
    }
}

TEST(PMixerGroup, MembersComeAndGoWithoutDanglingLinks)
{
    PMixerChannel a;
    PMixerChannel b;
    // The list names a twice, but membership is unique, so the count below is 2 and not 3.
    auto* group = new PMixerGroup(u"Group 1", {&a, &b, &a});
    EXPECT_EQ(group->countChannels(), 2);
    EXPECT_TRUE(group->contains(&a));
    EXPECT_FALSE(group->contains(nullptr));
    {
        // The inner scope destroys this channel while the group is still alive, the reverse of the
        // case in the test above.
        PMixerChannel leaving;
        group->addChannel(&leaving);
        EXPECT_EQ(group->countChannels(), 3);
    }
    // A channel that goes leaves its group.
    EXPECT_EQ(group->countChannels(), 2);
    // Indices 0 and 1 are b's and a's places; an index at or past the count answers null.
    EXPECT_EQ(group->channelAt(2), nullptr);

    // Removal closes the gap: a held index 0, so b moves down from 1 to 0.
    group->removeChannel(&a);
    EXPECT_EQ(a.getGroup(), nullptr);
    EXPECT_EQ(group->channelAt(0), &b);
    group->clearChannels();
    EXPECT_EQ(group->countChannels(), 0);
    EXPECT_EQ(b.getGroup(), nullptr);

    // A tag added twice is kept once, and the list stays in the order 1025, 4000.
    group->addLinkedValueTag(1025);
    group->addLinkedValueTag(1025);
    group->addLinkedValueTag(4000);
    EXPECT_EQ(group->getLinkedValueTags(), (std::vector<int32>{1025, 4000}));
    group->releaseRef();
}

TEST(PMixerGroup, AChannelJoiningAnotherGroupLeavesItsFirst)
{
    auto* first = new PMixerGroup(u"Group 1", {});
    auto* second = new PMixerGroup(u"Group 2", {});
    {
        PMixerChannel channel;
        first->addChannel(&channel);
        // There is no explicit removal from the first group: joining the second does it. The
        // number follows at once, from 2 for "Group 1" to 3 for "Group 2".
        second->addChannel(&channel);
        EXPECT_EQ(channel.getGroup(), second);
        EXPECT_EQ(channel.getGroupNumberValue().getValue(), 3);
        EXPECT_FALSE(first->contains(&channel));
        EXPECT_EQ(first->countChannels(), 0);
    }
    // Neither group keeps the channel that went.
    EXPECT_EQ(first->countChannels(), 0);
    EXPECT_EQ(second->countChannels(), 0);
    first->releaseRef();
    second->releaseRef();
}

TEST(PMixerChannel, OrderChangesReachTheOwnerAndSelectionIsTagged)
{
    CstandOrderOwner owner;
    PMixerChannel channel;
    // The order is set before the owner is attached, so the repeated 3 below is a call without a
    // change and must not be reported. Only the step from 3 to 5 counts as one notice.
    channel.setOrder(3);
    channel.setOwner(&owner);
    channel.setOrder(3);
    EXPECT_EQ(owner.changes, 0);
    channel.setOrder(5);
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(owner.last, &channel);
    EXPECT_EQ(channel.getOrder(), 5);

    EXPECT_EQ(channel.getSelectedValue().getTag(), 4000);
    EXPECT_EQ(channel.findValueByPath("selected"), &channel.getSelectedValue());
    channel.setSelected(true);
    EXPECT_TRUE(channel.isSelected());
    channel.setName(u"Audio 1");
    EXPECT_EQ(std::u16string(channel.getName().text16()), u"Audio 1");
    // A plain mixer channel is none of the engine's kinds.
    EXPECT_EQ(channel.getChannelKind(), 0);
    EXPECT_FALSE(channel.hasProcessUnit());
}

TEST(PSoloManager, RegistersInputsForMuteOnlyAndMirrorsTheRouting)
{
    // The manager is one shared instance for the whole run, so whatever a test registers has to be
    // taken out again before its channels go out of scope.
    PSoloManager& manager = PSoloManager::instance();
    PMixerChannel input;
    PMixerChannel output;
    PMixerChannel send;
    // Both roles are registered twice on purpose. The input may follow mutes but not be soloed,
    // the output may be soloed, and send stays unregistered throughout.
    manager.addMuteOnlyHandler(&input);
    manager.addMuteOnlyHandler(&input);
    manager.addHandler(&output);
    manager.addHandler(&output);
    EXPECT_TRUE(manager.isMuteOnly(&input));
    EXPECT_FALSE(manager.isSoloable(&input));
    EXPECT_TRUE(manager.isRegistered(&input));
    EXPECT_TRUE(manager.isSoloable(&output));
    EXPECT_FALSE(manager.isRegistered(&send));
    // A mute-only handler cannot be soloed.
    EXPECT_FALSE(manager.setSolo(&input, true, PSoloManager::kNormalMode));
    EXPECT_FALSE(input.isSoloed());

    // Neither itself nor twice; outputs mirror inputs.
    output.addInput(&send);
    output.addInput(&send);
    output.addInput(&output);
    output.addInput(nullptr);
    ASSERT_EQ(output.getInputs().size(), 1u);
    ASSERT_EQ(send.getOutputs().size(), 1u);
    EXPECT_EQ(send.getOutputs()[0], static_cast<PSoloHandler*>(&output));
    EXPECT_FALSE(manager.hasSoloedInput(&output));
    // The flag is set on send directly, without the manager. hasSoloedInput reads it through the
    // routing, so it works although send is not registered.
    send.setSoloed(true);
    EXPECT_TRUE(manager.hasSoloedInput(&output));
    EXPECT_FALSE(manager.hasSoloedInput(&input));
    EXPECT_FALSE(manager.hasSoloedInput(nullptr));
    send.setSoloed(false);
    // Removing the link from the input side clears the matching output entry in send as well.
    output.removeInput(&send);
    EXPECT_TRUE(output.getInputs().empty());
    EXPECT_TRUE(send.getOutputs().empty());

    // Removal happens once, whatever was registered twice.
    EXPECT_TRUE(manager.removeMuteOnlyHandler(&input));
    EXPECT_FALSE(manager.isRegistered(&input));
    EXPECT_FALSE(manager.removeMuteOnlyHandler(&input));
    EXPECT_TRUE(manager.removeHandler(&output));
    EXPECT_FALSE(manager.removeHandler(&output));
}

TEST(PSoloManager, AChannelThatGoesLeavesEveryRelationAndList)
{
    PSoloManager& manager = PSoloManager::instance();
    PMixerChannel output;
    manager.addHandler(&output);
    {
        // Locals are destroyed in reverse order: track goes while still coupled with send, input
        // while send still lists it, and send last, soloed, registered and linked to output.
        // Relations are thus broken from both ends.
        PMixerChannel send;
        PMixerChannel input;
        PMixerChannel track;
        output.addInput(&send);
        output.addMuteFollower(&send);
        send.addInput(&input);
        send.couple(&track);
        manager.addHandler(&send);
        manager.addMuteOnlyHandler(&input);
        send.setSoloed(true);
        EXPECT_TRUE(manager.hasSoloedInput(&output));
        EXPECT_TRUE(track.isCoupledWith(&send));
    }
    EXPECT_TRUE(output.getInputs().empty());
    EXPECT_TRUE(output.getMuteFollowers().empty());
    EXPECT_FALSE(manager.hasSoloedInput(&output));
    // The soloed send was destroyed without being switched off first, and no solo may stay counted
    // for it.
    EXPECT_EQ(manager.getSoloCount(), 0);
    manager.removeHandler(&output);
}
