// The channel unit made by the channel model: it joins the root, listens to
// the slots and follows their change messages, and goes with its channel.
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopeq.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "base/object/finitializer.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string cchainModelText(const Veltraxon::String& name)
{
    std::string text;
    if (const char16* chars = name.text16())
        for (int32 i = 0; chars[i]; ++i)
            text += static_cast<char>(chars[i]);
    return text;
}

// Installs the unit factory and a root of its own for one test, and puts back what was there.
class QebProcessChannelModel : public ::testing::Test
{
protected:
    // The built-in plug-ins (the channel's panner among them) register as
    // the program's start-up registers them.
    static void SetUpTestSuite() { FInitializer::runAll(); }

    static QebProcessChannel* unitOf(QEBChannel& channel)
    {
        return dynamic_cast<QebProcessChannel*>(channel.getUnit());
    }

    static std::vector<std::string> chainNames(QebProcessChannel& unit)
    {
        std::vector<std::string> names;
        for (QebOpPatcher* patcher : unit.chain())
            names.push_back(cchainModelText(patcher->getName()));
        return names;
    }

    static APluginSlot* insertAt(QEBChannel& channel, int32 index)
    {
        return static_cast<APluginSlot*>(channel.getInserts()->slotAt(index));
    }

    QebProcessRoot root;
    QebTestChannelUnits channelUnits{root};
};

} // namespace

TEST_F(QebProcessChannelModel, TheChannelsUnitJoinsTheRootNamedAfterItsChannel)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    QebProcessChannel* unit = unitOf(*channel);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getParent(), &root);
    EXPECT_EQ(cchainModelText(unit->getName()), "Audio 1");
    EXPECT_EQ(unit->getChannel(), channel);
    EXPECT_EQ(unit->getAutomation(), &channel->getAutomation());
    EXPECT_EQ(unit->getEqPatcher()->getSectionOperator(), channel->getEQOperator());
    EXPECT_EQ(unit->getMainOutputPatcher()->getSectionOperator(), channel->getPannerOperator());
    EXPECT_EQ(unit->getPreSplitter()->getSendCount(), 2);
    for (int32 i = 0; i < channel->getInserts()->countSlots(); ++i)
        EXPECT_EQ(channel->getInserts()->slotAt(i)->getUnit(), unit);
    // A send joins the unit's splitters; it is the unit's once it is routed.
    EXPECT_EQ(unit->sendSlotAt(0), channel->getSends()->slotAt(0));

    channel->releaseRef();
    // The unit has left the root.
    EXPECT_EQ(root.getChildCount(), 0);
}

// Whoever else holds the unit keeps it past its channel: the unit must not
// keep pointing into the channel's folders, slots, EQ or panner once they went.
TEST_F(QebProcessChannelModel, AUnitKeptPastItsChannelLetsGoOfWhatTheChannelLent)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    QebProcessChannel* unit = unitOf(*channel);
    auto* plugin = new QebOpEffect(u"plug-in 0");
    insertAt(*channel, 0)->setPlugin(nullptr, plugin);
    plugin->releaseRef();
    unit->retain();

    channel->releaseRef();
    EXPECT_EQ(root.getChildCount(), 0);
    EXPECT_EQ(unit->getParent(), nullptr);
    EXPECT_EQ(unit->getChannel(), nullptr);
    EXPECT_EQ(unit->getAutomation(), nullptr);
    EXPECT_EQ(unit->getSends(), nullptr);
    EXPECT_EQ(unit->getPannerOperator(), nullptr);
    EXPECT_TRUE(unit->chain().empty());
    EXPECT_EQ(unit->getChildCount(), 0);
    // Its last holder lets go without touching what the channel freed.
    unit->releaseRef();
    root.flushPendingResumes();
}

TEST_F(QebProcessChannelModel, SlotMessagesPutPluginsInAndTakeThemOut)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    QebProcessChannel& unit = *unitOf(*channel);
    auto* plugin = new QebOpEffect(u"plug-in 2");
    insertAt(*channel, 2)->setPlugin(nullptr, plugin);
    plugin->releaseRef();
    EXPECT_EQ(unit.getEqPatcher()->getNext(), insertAt(*channel, 2)->getPatcher());
    EXPECT_EQ(insertAt(*channel, 2)->getPatcher()->getSectionOperator(), plugin);
    EXPECT_EQ(unit.getActivePluginCount(), 1);

    insertAt(*channel, 2)->setActive(false);
    EXPECT_FALSE(insertAt(*channel, 2)->getPatcher()->isEnabled());
    EXPECT_EQ(unit.getActivePluginCount(), 0);

    insertAt(*channel, 2)->removePlugin();
    EXPECT_EQ(unit.getEqPatcher()->getNext(), unit.getPreSplitterPatcher());
    EXPECT_EQ(insertAt(*channel, 2)->getPatcher()->getPrevious(), nullptr);
    channel->releaseRef();
}

TEST_F(QebProcessChannelModel, FreezingReadsTheChannelsMeterAndListenSettings)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    QebProcessChannel& unit = *unitOf(*channel);
    static_cast<UValue*>(channel->getValueByTag(QEBChannel::kVuSelectTag))->setValue(2);
    static_cast<UValue*>(channel->getValueByTag(QEBChannel::kListenPositionTag))->setValue(0);
    QebOpTestEffect player(u"freeze player");
    unit.setFreezePlayer(&player);
    EXPECT_EQ(unit.getMeterSource(), QebProcessChannel::kMeterPost);
    // Listen pre-fader is asked for, but a frozen channel listens post-fader.
    EXPECT_FALSE(unit.isListenPreFader());
    unit.setFreezePlayer(nullptr);
    EXPECT_TRUE(unit.isListenPreFader());
    channel->releaseRef();
}

TEST_F(QebProcessChannelModel, KindsWithoutAnEqOrInsertsGetTheirFixedChain)
{
    auto* output = new QEBOutputChannel(nullptr, 1, 0);
    auto* exporting = new QEBExportChannel(u"Export", nullptr, 55555);
    const std::vector<std::string> fixed = {"input splitter patcher", "pre splitter patcher",
                                            "post splitter patcher", "main output patcher"};
    EXPECT_EQ(chainNames(*unitOf(*output)), fixed);
    EXPECT_EQ(chainNames(*unitOf(*exporting)), fixed);
    EXPECT_EQ(unitOf(*output)->getPreFaderInsertCount(), 5);
    EXPECT_EQ(unitOf(*exporting)->getOutputSplitter()->getSendCount(), 0);
    EXPECT_EQ(unitOf(*exporting)->getInputSplitter()->getSendCount(), 0);
    exporting->releaseRef();
    output->releaseRef();
}

TEST_F(QebProcessChannelModel, ThePannersNoticesReachTheUnit)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    QebProcessChannel& unit = *unitOf(*channel);
    QebOpEffect* panner = channel->getPannerOperator();

    // A changed configuration: the panner is taken out and put back.
    panner->changed(100001);
    EXPECT_EQ(unit.getMainOutputPatcher()->getSectionOperator(), panner);
    EXPECT_TRUE(panner->isEnabled());

    panner->changed(100000);
    EXPECT_EQ(unit.getMainOutputPatcher()->getSectionOperator(), nullptr);
    EXPECT_FALSE(panner->isEnabled());
    // No longer listened to: a later change notice changes nothing.
    panner->changed(100001);
    EXPECT_EQ(unit.getMainOutputPatcher()->getSectionOperator(), nullptr);
    channel->releaseRef();
}
