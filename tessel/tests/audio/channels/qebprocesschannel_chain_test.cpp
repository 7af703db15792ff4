// The channel unit's chain: the fixed objects per kind of channel, inserts
// going in and out, the EQ and freeze patchers, and the change bracket that
// falls back to a root suspension.
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "tessel/tests/audio/support/qebtestinserts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Narrows the string one UTF-16 unit at a time so names compare as std::string. The plain cast
// keeps ASCII only, which the names in these tests are, and a null text16() gives an empty string.
std::string cchainText(const Veltraxon::String& name)
{
    std::string text;
    if (const char16* chars = name.text16())
        for (int32 i = 0; chars[i]; ++i)
            text += static_cast<char>(chars[i]);
    return text;
}

// One kind of channel as the channel model describes it.
struct CchainKind
{
    const char* name;
    // Zero makes CchainStrip hand the channel a null slot table instead of an empty one.
    int32 inserts;
    // Slots below this index link ahead of the pre splitter and the rest between pre and post
    // splitter. With 3 inserts and 2 here, slot 2 lands behind the pre splitter.
    int32 preFader;
    // Without an EQ the channel gets a null operator and links no EQ patcher, so eqPosition below
    // has no effect.
    bool eq;
    // Counts the slots ahead of the EQ, filled or not: 2 puts it after slot 1 and before slot 2.
    int32 eqPosition;
    // Expected on both the pre and the post splitter, not shared out between them.
    int32 sends;
    bool listen;
    bool reservedTap;
};

// Keep "audio" first, as cchainKind() falls back to entry 0. The rows for "output" and "export"
// name an EQ position but have no EQ, so the channel reports their preFader value instead, 5 and
// 0.
const CchainKind kCchainKinds[] = {
    {"audio", 3, 3, true, 2, 2, true, false},    {"group", 3, 3, true, 2, 2, true, true},
    {"fx return", 3, 3, true, 2, 0, true, true}, {"synth", 3, 3, true, 2, 2, true, false},
    {"input", 3, 3, true, 2, 0, true, false},    {"output", 5, 5, false, 3, 0, true, true},
    {"export", 0, 0, false, 2, 0, false, false},
};

// A channel of one kind with its slots, EQ and panner, in a root.
struct CchainStrip
{
    explicit CchainStrip(const CchainKind& kind) : CchainStrip(kind, std::make_unique<QebProcessRoot>()) {}
    // Takes the root from outside so that a test can keep a raw pointer to it and drive its
    // suspend state while the strip owns it.
    CchainStrip(const CchainKind& kind, std::unique_ptr<QebProcessRoot> rootToUse)
        : root(std::move(rootToUse)), slots(kind.inserts, kind.preFader)
    {
        QebProcessChannel::Layout layout;
        layout.sendCount = kind.sends;
        layout.hasListen = kind.listen;
        layout.hasReservedTap = kind.reservedTap;
        // The channel receives the addresses of this strip's own members, so the strip must
        // outlive its use of them. See the destructor for the order.
        channel = new QebProcessChannel(layout, kind.inserts > 0 ? &slots : nullptr, kind.eq ? &eq : nullptr,
                                        &panner);
        root->addChild(channel);
        // Applied even to kinds without an EQ, where the call must leave the chain as it is.
        channel->setEQPosition(kind.eqPosition);
    }
    // The body runs before any member is destroyed, so the channel lets go of its slots, EQ,
    // panner and root while they all still exist. The null check serves the test that releases the
    // channel itself.
    ~CchainStrip()
    {
        if (channel) channel->releaseRef();
    }

    std::vector<std::string> chainNames() const
    {
        // Follows the links from front to back, so a comparison with this list checks the order as
        // well as the presence of each patcher. The listen patchers are not linked and never show
        // up here.
        std::vector<std::string> names;
        for (QebOpPatcher* patcher : channel->chain())
            names.push_back(cchainText(patcher->getName()));
        return names;
    }

    void putPlugin(int32 index)
    {
        // The slot's state changes before the message goes out, so that the table already agrees
        // with the notice when the channel acts on it. takePlugin() keeps the same order.
        slots.present[static_cast<size_t>(index)] = true;
        channel->insertMessage(index, QebProcessChannel::kInsertPluginSet);
    }
    void takePlugin(int32 index)
    {
        slots.present[static_cast<size_t>(index)] = false;
        channel->insertMessage(index, QebProcessChannel::kInsertPluginRemoved);
    }

    // Declared first and therefore destroyed last, after the slots, the EQ and the panner.
    std::unique_ptr<QebProcessRoot> root;
    QebTestInserts<> slots;
    QebOpTestEffect eq{u"channel eq"};
    QebOpTestEffect panner{u"panner"};
    // Holds the reference from construction. A test that releases it early must set it to null, or
    // the destructor would release it again.
    QebProcessChannel* channel = nullptr;
};

// Compares text, not pointers, and returns a reference into the static table. A name that matches
// nothing gives the "audio" kind, so a misspelt name does not fail by itself.
const CchainKind& cchainKind(const char* name)
{
    for (const CchainKind& kind : kCchainKinds)
        if (std::string(kind.name) == name) return kind;
    return kCchainKinds[0];
}

using Names = std::vector<std::string>;

} // namespace

TEST(QebProcessChannelChain, EveryKindLinksItsFixedObjectsWithTheirNames)
{
    for (const CchainKind& kind : kCchainKinds)
    {
        SCOPED_TRACE(kind.name);
        CchainStrip strip(kind);
        QebProcessChannel& channel = *strip.channel;

        // No insert is named for any kind: a slot's patcher joins the chain once a plug-in is set,
        // and none is set here.
        Names expected = {"input splitter patcher"};
        if (kind.eq) expected.push_back("eq patcher");
        expected.insert(expected.end(),
                        {"pre splitter patcher", "post splitter patcher", "main output patcher"});
        EXPECT_EQ(strip.chainNames(), expected);

        EXPECT_EQ(cchainText(channel.getInputSplitter()->getName()), "input splitter");
        EXPECT_EQ(cchainText(channel.getPreSplitter()->getName()), "pre splitter");
        EXPECT_EQ(cchainText(channel.getPostSplitter()->getName()), "post splitter");
        EXPECT_EQ(cchainText(channel.getOutputSplitter()->getName()), "output splitter");
        // The pre and post splitters are the section operators of their patchers. The main output
        // patcher differs: its section is the panner, and the output splitter hangs on it as the
        // channel splitter.
        EXPECT_EQ(channel.getPreSplitterPatcher()->getSectionOperator(), channel.getPreSplitter());
        EXPECT_EQ(channel.getPostSplitterPatcher()->getSectionOperator(), channel.getPostSplitter());
        EXPECT_EQ(channel.getMainOutputPatcher()->getChannelSplitter(), channel.getOutputSplitter());
        EXPECT_EQ(channel.getMainOutputPatcher()->getSectionOperator(), &strip.panner);

        // Send outputs in both send splitters; the listen taps are the input
        // splitter's only output and the output splitter's last.
        EXPECT_EQ(channel.getPreSplitter()->getSendCount(), kind.sends);
        EXPECT_EQ(channel.getPostSplitter()->getSendCount(), kind.sends);
        EXPECT_EQ(channel.getInputSplitter()->getSendCount(), kind.listen ? 1 : 0);
        EXPECT_EQ(channel.getOutputSplitter()->getSendCount(), kind.listen ? 1 : 0);
        EXPECT_EQ(channel.getPreListenPatcher() != nullptr, kind.listen);
        EXPECT_EQ(channel.getPostListenPatcher() != nullptr, kind.listen);
        if (kind.listen)
        {
            EXPECT_EQ(cchainText(channel.getPreListenPatcher()->getName()), "pre listen patcher");
            EXPECT_EQ(cchainText(channel.getPostListenPatcher()->getName()), "post listen patcher");
            // The listen patchers are neither linked nor children.
            EXPECT_EQ(channel.getPreListenPatcher()->getParent(), nullptr);
            EXPECT_EQ(channel.getPostListenPatcher()->getPrevious(), nullptr);
        }

        EXPECT_EQ(channel.getPreFaderInsertCount(), kind.preFader);
        // Without an EQ the position reads as the end of the pre-fader inserts, 5 for "output"
        // whatever the table says.
        EXPECT_EQ(channel.getEqPosition(), kind.eq ? kind.eqPosition : kind.preFader);
        // Index of the last pre-fader slot: 3 pre-fader inserts give 2 and 5 give 4. With none it
        // stays at 0 and does not go to -1.
        EXPECT_EQ(channel.getFreezePosition(), kind.preFader > 0 ? kind.preFader - 1 : 0);
        EXPECT_EQ(channel.getMeterSource(), QebProcessChannel::kMeterOutput);
        EXPECT_TRUE(channel.getOutputSplitter()->isMetering());
        EXPECT_TRUE(channel.isAlwaysProcess());
        EXPECT_TRUE(channel.isChainStopped());
        EXPECT_FALSE(channel.isFrozen());
        EXPECT_FALSE(channel.isListenPreFader());
        EXPECT_EQ(channel.hasReservedTapFlag(), kind.reservedTap);
        // Despite its name this is the patcher the first insert links behind: the input
        // splitter's, unless the EQ sits at position 0.
        EXPECT_EQ(channel.firstInsertPatcher(), channel.getInputSplitterPatcher());
        EXPECT_TRUE(channel.isA("QebProcessChannel"));
        EXPECT_TRUE(channel.isA("QebProcessUnit"));
    }
}

TEST(QebProcessChannelChain, InsertsLinkInSlotOrderAroundTheEq)
{
    CchainStrip strip(cchainKind("audio"));
    // Slot 2 is filled while 0 and 1 are empty and still lands behind the EQ, because the EQ
    // position counts slots and not the plug-ins present.
    strip.putPlugin(2);
    EXPECT_EQ(strip.chainNames(),
              (Names{"input splitter patcher", "eq patcher", "insert 2", "pre splitter patcher",
                     "post splitter patcher", "main output patcher"}));
    // Filling the lower slots afterwards must put them ahead of the EQ, so the order follows the
    // slot index and not the order of insertion.
    strip.putPlugin(0);
    strip.putPlugin(1);
    EXPECT_EQ(strip.chainNames(),
              (Names{"input splitter patcher", "insert 0", "insert 1", "eq patcher", "insert 2",
                     "pre splitter patcher", "post splitter patcher", "main output patcher"}));
    EXPECT_EQ(strip.channel->getActivePluginCount(), 3);
    EXPECT_EQ(strip.slots.patchers[1]->getSectionOperator(), strip.slots.effects[1].get());
    EXPECT_EQ(strip.slots.patchers[1]->getParent(), strip.channel);

    strip.takePlugin(0);
    EXPECT_EQ(strip.chainNames(),
              (Names{"input splitter patcher", "insert 1", "eq patcher", "insert 2", "pre splitter patcher",
                     "post splitter patcher", "main output patcher"}));
    // The patcher belongs to the slot table and outlives its removal, so both its link and its
    // parent must be cleared for it to be linked again later.
    EXPECT_EQ(strip.slots.patchers[0]->getPrevious(), nullptr);
    EXPECT_EQ(strip.slots.patchers[0]->getParent(), nullptr);
    EXPECT_EQ(strip.channel->getActivePluginCount(), 2);
    // An empty insert is skipped when the next one looks for its place.
    EXPECT_EQ(strip.channel->patcherBeforeInsert(1), strip.channel->getInputSplitterPatcher());
    // With the EQ at position 2 the neighbour ahead of slot 2 is the EQ patcher, although insert 1
    // is present.
    EXPECT_EQ(strip.channel->patcherBeforeInsert(2), strip.channel->getEqPatcher());
}

TEST(QebProcessChannelChain, InactiveInsertsStayLinkedButDisabledAndUncounted)
{
    CchainStrip strip(cchainKind("audio"));
    strip.putPlugin(0);
    // Switching off touches the enabled state and the plug-in count but not the links, so the
    // patcher keeps its place and switching on again needs no relinking.
    strip.slots.active[0] = false;
    strip.channel->insertMessage(0, QebProcessChannel::kInsertActiveSwitched);
    EXPECT_FALSE(strip.slots.patchers[0]->isEnabled());
    EXPECT_EQ(strip.channel->getActivePluginCount(), 0);
    EXPECT_EQ(strip.chainNames()[1], "insert 0");

    strip.slots.active[0] = true;
    strip.channel->insertMessage(0, QebProcessChannel::kInsertActiveSwitched);
    EXPECT_TRUE(strip.slots.patchers[0]->isEnabled());
    EXPECT_EQ(strip.channel->getActivePluginCount(), 1);
}

TEST(QebProcessChannelChain, InsertOperatorsDetachAndAttachInPlace)
{
    CchainStrip strip(cchainKind("audio"));
    strip.putPlugin(1);
    // The operator leaves while its patcher stays in the chain. The later notice can then attach
    // the operator to the same patcher, and the last check finds it still directly behind the
    // input splitter.
    strip.channel->insertMessage(1, QebProcessChannel::kInsertOperatorGoing);
    EXPECT_EQ(strip.slots.patchers[1]->getSectionOperator(), nullptr);
    strip.channel->insertMessage(1, QebProcessChannel::kInsertOperatorAvailable);
    EXPECT_EQ(strip.slots.patchers[1]->getSectionOperator(), strip.slots.effects[1].get());
    EXPECT_EQ(strip.chainNames()[1], "insert 1");
}

TEST(QebProcessChannelChain, EqPositionsMoveTheEqPatcher)
{
    struct Case
    {
        int32 position;
        Names chain;
        // True for position 0 alone, where the EQ patcher takes over as the one the first insert
        // links behind.
        bool eqFirst;
    };
    const Case cases[] = {
        {0,
         {"input splitter patcher", "eq patcher", "insert 0", "insert 1", "insert 2", "pre splitter patcher",
          "post splitter patcher", "main output patcher"},
         true},
        {1,
         {"input splitter patcher", "insert 0", "eq patcher", "insert 1", "insert 2", "pre splitter patcher",
          "post splitter patcher", "main output patcher"},
         false},
        {3,
         {"input splitter patcher", "insert 0", "insert 1", "insert 2", "eq patcher", "pre splitter patcher",
          "post splitter patcher", "main output patcher"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        // A new strip for each case, so that every move starts from position 2 and does not depend
        // on the case before it.
        CchainStrip strip(cchainKind("audio"));
        for (int32 i = 0; i < 3; ++i)
            strip.putPlugin(i);
        strip.channel->setEQPosition(c.position);
        EXPECT_EQ(strip.chainNames(), c.chain);
        EXPECT_EQ(strip.channel->getEqPosition(), c.position);
        EXPECT_EQ(strip.channel->firstInsertPatcher() == strip.channel->getEqPatcher(), c.eqFirst);
        // And back to the kind's place.
        strip.channel->setEQPosition(2);
        EXPECT_EQ(strip.chainNames(),
                  (Names{"input splitter patcher", "insert 0", "insert 1", "eq patcher", "insert 2",
                         "pre splitter patcher", "post splitter patcher", "main output patcher"}));
    }
}

TEST(QebProcessChannelChain, EqPositionsPastThePreFaderInsertsAreRefused)
{
    // Two pre-fader inserts and one behind the fader, each with a plug-in.
    const CchainKind mixed{"mixed", 3, 2, true, 2, 2, true, false};
    // Slot 2 is behind the fader here, hence after the pre splitter, while the EQ stays at the end
    // of the pre-fader part.
    const Names kept{"input splitter patcher",
                     "insert 0",
                     "insert 1",
                     "eq patcher",
                     "pre splitter patcher",
                     "insert 2",
                     "post splitter patcher",
                     "main output patcher"};
    // The limit is the pre-fader count, 2, and not the slot count: 3 is refused although three
    // slots exist. A refused position is ignored, not clamped.
    for (const int32 position : {3, 4, 50})
    {
        SCOPED_TRACE(position);
        CchainStrip strip(mixed);
        for (int32 i = 0; i < 3; ++i)
            strip.putPlugin(i);
        // Stops the test if the starting order is already different, since the comparison after
        // the refused move would then prove nothing.
        ASSERT_EQ(strip.chainNames(), kept);
        strip.channel->setEQPosition(position);
        EXPECT_EQ(strip.chainNames(), kept);
        EXPECT_EQ(strip.channel->getEqPosition(), 2);
    }
}

TEST(QebProcessChannelChain, EqMovedToTheFrontTakesTheFirstInsertsPlace)
{
    CchainStrip strip(cchainKind("audio"));
    // The EQ moves while no insert is linked, so slot 0 has to find its place afterwards, behind
    // the EQ and not directly behind the input splitter.
    strip.channel->setEQPosition(0);
    strip.putPlugin(0);
    EXPECT_EQ(strip.chainNames(),
              (Names{"input splitter patcher", "eq patcher", "insert 0", "pre splitter patcher",
                     "post splitter patcher", "main output patcher"}));
}

TEST(QebProcessChannelChain, WithoutAnEqOperatorPositionsChangeNothing)
{
    CchainStrip strip(cchainKind("output"));
    EXPECT_EQ(strip.channel->getEqPatcher(), nullptr);
    strip.channel->setEQPosition(0);
    // Still the pre-fader count of 5: neither the 3 in the table nor the 0 just asked for is
    // taken.
    EXPECT_EQ(strip.channel->getEqPosition(), 5);
    // Clearing an EQ that was never there must leave the chain untouched.
    strip.channel->setEQ(nullptr);
    EXPECT_EQ(strip.chainNames(), (Names{"input splitter patcher", "pre splitter patcher",
                                         "post splitter patcher", "main output patcher"}));
}

TEST(QebProcessChannelChain, FreezeSitsAfterThePreFaderInsertsAndSetsMeterAndListen)
{
    struct Case
    {
        int32 eqPosition;
        Names chain;
    };
    // After insert 2, before the EQ when the EQ sits after every insert.
    const Case cases[] = {
        {2,
         {"input splitter patcher", "insert 0", "insert 1", "eq patcher", "insert 2", "freeze patcher",
          "pre splitter patcher", "post splitter patcher", "main output patcher"}},
        {3,
         {"input splitter patcher", "insert 0", "insert 1", "insert 2", "freeze patcher", "eq patcher",
          "pre splitter patcher", "post splitter patcher", "main output patcher"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.eqPosition);
        CchainStrip strip(cchainKind("audio"));
        for (int32 i = 0; i < 3; ++i)
            strip.putPlugin(i);
        strip.channel->setEQPosition(c.eqPosition);
        QebOpTestEffect player(u"freeze player");
        // Switched on first so that the freeze has something to turn off; otherwise the check for
        // false below would pass without any change.
        strip.channel->setListenPreFader(true);
        strip.channel->setFreezePlayer(&player, 0, 0);
        EXPECT_EQ(strip.chainNames(), c.chain);
        EXPECT_EQ(strip.channel->getFreezePatcher()->getSectionOperator(), &player);
        EXPECT_TRUE(strip.channel->isFrozen());
        EXPECT_FALSE(strip.channel->isListenPreFader());
        // The input meter of a frozen channel shows the post splitter.
        EXPECT_EQ(strip.channel->getMeterSource(), QebProcessChannel::kMeterInput);
        EXPECT_FALSE(strip.channel->getInputSplitter()->isMetering());
        // Freezing with meter setting 0 still reports kMeterInput, but the metering itself moves
        // to the post splitter, which lies behind the freeze patcher.
        EXPECT_TRUE(strip.channel->getPostSplitter()->isMetering());

        // A null player removes the freeze patcher, and the other two arguments set the meter and
        // the listen point: 2 selects the post splitter and 0 brings pre-fader listen back. The
        // call also detaches the player, a local that is destroyed before the strip.
        strip.channel->setFreezePlayer(nullptr, 2, 0);
        EXPECT_EQ(strip.channel->getFreezePatcher(), nullptr);
        EXPECT_FALSE(strip.channel->isFrozen());
        EXPECT_TRUE(strip.channel->isListenPreFader());
        EXPECT_EQ(strip.channel->getMeterSource(), QebProcessChannel::kMeterPost);
        // One name fewer, 9 down to 8: the freeze patcher goes and the inserts stay.
        EXPECT_EQ(strip.chainNames().size(), c.chain.size() - 1);
    }
}

TEST(QebProcessChannelChain, MeterSettingsSelectTheMeteredSplitter)
{
    struct Case
    {
        int32 setting;
        int32 source;
    };
    // Setting 0 meters the input splitter and 2 the post splitter; any other value tried, negative
    // or too large, falls to the output splitter.
    const Case cases[] = {{0, 1}, {2, 2}, {1, 3}, {7, 3}, {-1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        CchainStrip strip(cchainKind("export"));
        QebOpTestEffect exporter(u"exporter");
        // An exporter alone is enough to create the freeze patcher, even in a channel with no
        // inserts.
        strip.channel->setFreezeExporter(&exporter);
        EXPECT_EQ(strip.channel->getFreezePatcher()->getSectionOperator(), &exporter);
        strip.channel->setFreezePlayer(nullptr, c.setting, -1);
        EXPECT_EQ(strip.channel->getMeterSource(), c.source);
        // No player is set, so source 1 really meters the input splitter here, unlike in a frozen
        // channel. Each line compares both ways, so that exactly one splitter is metering.
        EXPECT_EQ(strip.channel->getInputSplitter()->isMetering(), c.source == 1);
        EXPECT_EQ(strip.channel->getPostSplitter()->isMetering(), c.source == 2);
        EXPECT_EQ(strip.channel->getOutputSplitter()->isMetering(), c.source == 3);
    }
}

TEST(QebProcessChannelChain, ASourceSetsTheArrangementThroughTheChain)
{
    CchainStrip strip(cchainKind("audio"));
    QebOpTestEffect source(u"source");
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    source.setOutputArrangement(0, stereo);
    // Makes the source a child of the channel and carries its stereo arrangement down the chain.
    strip.channel->setSource(&source);
    EXPECT_EQ(strip.channel->getSource(), &source);
    EXPECT_EQ(source.getParent(), strip.channel);
    EXPECT_TRUE(strip.channel->getInputSplitter()->getInputArrangement(0)->isSameAs(stereo));
    // Linked after the source was set, so the new patcher has to pick up the arrangement from its
    // neighbours.
    strip.putPlugin(1);
    for (QebOpPatcher* patcher : strip.channel->chain())
    {
        // The main output has an arrangement of its own, set through setMainOutputArrangement(),
        // and does not follow the source.
        if (patcher == strip.channel->getMainOutputPatcher()) continue;
        SCOPED_TRACE(cchainText(patcher->getName()));
        EXPECT_EQ(patcher->getOutputArrangement(0)->getSpeakerCount(), 2);
    }

    // The source is destroyed before the strip, so it must be detached first. The chain's front
    // then falls back to an arrangement without speakers.
    strip.channel->setSource(nullptr);
    EXPECT_EQ(source.getParent(), nullptr);
    EXPECT_EQ(strip.channel->getInputSplitterPatcher()->getOutputArrangement(0)->getSpeakerCount(), 0);
}

TEST(QebProcessChannelChain, TheMainOutputTakesANewArrangement)
{
    CchainStrip strip(cchainKind("audio"));
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    strip.channel->setMainOutputArrangement(stereo);
    EXPECT_TRUE(strip.channel->getMainOutputPatcher()->getOutputArrangement(0)->isSameAs(stereo));
    // The change bracket must be closed again once the call returns.
    EXPECT_FALSE(strip.channel->isWaiting());
}

TEST(QebProcessChannelChain, PannerNoticesSwapTheMainOutputsSection)
{
    CchainStrip strip(cchainKind("audio"));
    // This first notice makes the channel take the panner out of the main output and disable it.
    // Setting the operator again restores both.
    strip.channel->update(&strip.panner, 100000);
    EXPECT_EQ(strip.channel->getMainOutputPatcher()->getSectionOperator(), nullptr);
    EXPECT_FALSE(strip.panner.isEnabled());
    strip.channel->setPannerOperator(&strip.panner);
    EXPECT_EQ(strip.channel->getMainOutputPatcher()->getSectionOperator(), &strip.panner);
    EXPECT_TRUE(strip.panner.isEnabled());
    // Only a plug-in operator is taken back on a change notice.
    strip.channel->update(&strip.panner, 100001);
    EXPECT_EQ(strip.channel->getMainOutputPatcher()->getSectionOperator(), &strip.panner);
}

TEST(QebProcessChannelChain, DestructionSuspendsTheRunningRootAndLeavesOneDeferredResume)
{
    auto root = std::make_unique<QebProcessRoot>();
    // Kept because the strip takes over ownership of the root, which the test still has to watch.
    QebProcessRoot* rootPointer = root.get();
    CchainStrip strip(cchainKind("audio"), std::move(root));
    strip.putPlugin(0);
    // A new root starts suspended, so one resume sets it running. Without that the suspension
    // checked below would not come from the destruction.
    rootPointer->resume();
    ASSERT_FALSE(rootPointer->isSuspended());
    const int32 childrenBefore = rootPointer->getChildCount();

    strip.channel->releaseRef();
    // Keeps the strip's destructor from releasing the channel a second time.
    strip.channel = nullptr;
    EXPECT_TRUE(rootPointer->isSuspended());
    EXPECT_EQ(rootPointer->getChildCount(), childrenBefore - 1);
    // The patchers and effects in the slot table outlive the channel, so its destruction must
    // unlink them and take their operators out, or they would point at things that are gone.
    EXPECT_EQ(strip.slots.patchers[0]->getPrevious(), nullptr);
    EXPECT_EQ(strip.slots.patchers[0]->getSectionOperator(), nullptr);
    // The destructor leaves the root suspended with its resume pending; this call carries it out.
    // One flush must be enough, with nothing left over.
    rootPointer->flushPendingResumes();
    EXPECT_FALSE(rootPointer->isSuspended());
    EXPECT_EQ(rootPointer->getPendingResumes(), 0);
}

namespace
{
// A channel whose outputs never go quiet, so a change bracket cannot end its wait.
class CchainStuckChannel : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;
    // Stands in for a tail that never ends, which forces every wait in this unit onto the fallback
    // path.
    bool destinationsIdle() const override { return false; }
};
} // namespace

TEST(QebProcessChannelChain, AChangeTheUnitCannotWaitForRunsInsideARootSuspension)
{
    QebProcessRoot root;
    QebTestInserts<> slots(3, 3);
    QebOpTestEffect panner(u"panner");
    QebProcessChannel::Layout layout;
    layout.hasListen = true;
    auto* channel = new CchainStuckChannel(layout, &slots, nullptr, &panner);
    root.addChild(channel);
    root.resume();
    ASSERT_FALSE(root.isSuspended());
    // Marks the unit as being processed, so that the change below has something to wait for and
    // cannot go straight through.
    channel->setInProcess(true);

    slots.present[1] = true;
    channel->insertMessage(1, QebProcessChannel::kInsertPluginSet);
    // Exactly one change took the fallback. The checks after it show that the edit was still made
    // in full: operator attached, patcher linked behind the input splitter and the wait ended.
    EXPECT_EQ(channel->getSuspendedChanges(), 1);
    EXPECT_EQ(slots.patchers[1]->getSectionOperator(), slots.effects[1].get());
    EXPECT_EQ(channel->chain()[1], slots.patchers[1]);
    EXPECT_FALSE(channel->isWaiting());

    // The mark is cleared before the release, so that the channel is not torn down as a unit in
    // process.
    channel->setInProcess(false);
    channel->releaseRef();
    root.flushPendingResumes();
    // Each suspension taken on the way, by the change or by the release, must be matched by a
    // resume once the pending ones have run.
    EXPECT_EQ(root.getSuspendCount(), 0);
}

namespace
{
// Every speaker arriving at every patcher behind the first has a record
// saying where it comes from: no junction was left unrouted by an edit.
void cchainExpectEveryJunctionRouted(QebProcessChannel& channel, const char* after)
{
    // Needs a stereo source on the channel, as it expects two speakers at each junction. The first
    // patcher has nothing ahead of it, and the main output keeps its own arrangement, so both are
    // left out.
    for (QebOpPatcher* patcher : channel.chain())
    {
        if (!patcher->getPrevious() || patcher == channel.getMainOutputPatcher()) continue;
        const ASpeakerArrangement& inputs = *patcher->getInputArrangement(0);
        EXPECT_EQ(inputs.getSpeakerCount(), 2) << after << ": " << cchainText(patcher->getName());
        for (int32 i = 0; i < inputs.getSpeakerCount(); ++i)
        {
            // Routes are looked up by speaker type and not by index. A missing list and an empty
            // one both count as unrouted.
            const QebRoutingList* list =
                patcher->getInputConnections(ASpeakerProperty(inputs.getSpeaker(i)->getType()));
            EXPECT_TRUE(list && !list->empty())
                << after << ": " << cchainText(patcher->getName()) << " speaker " << i;
        }
    }
}
} // namespace

TEST(QebProcessChannelChain, EveryEditLeavesEachJunctionRouted)
{
    CchainStrip strip(cchainKind("audio"));
    QebOpTestEffect source(u"source");
    source.setOutputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kStereo));
    strip.channel->setSource(&source);
    QebOpTestEffect player(u"freeze player");

    struct Step
    {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the strip and the freeze
        // player come in as arguments.
        void (*run)(CchainStrip&, QebOpTestEffect&);
    };
    // The steps share one strip and build on each other, so their order matters: moves and
    // removals also happen while the freeze patcher is linked, and the player is detached before
    // the test ends.
    const Step steps[] = {
        {"plug-in into 0", [](CchainStrip& s, QebOpTestEffect&) { s.putPlugin(0); }},
        {"plug-in into 2", [](CchainStrip& s, QebOpTestEffect&) { s.putPlugin(2); }},
        {"plug-in into 1", [](CchainStrip& s, QebOpTestEffect&) { s.putPlugin(1); }},
        {"eq to 0", [](CchainStrip& s, QebOpTestEffect&) { s.channel->setEQPosition(0); }},
        {"eq to 3", [](CchainStrip& s, QebOpTestEffect&) { s.channel->setEQPosition(3); }},
        {"freeze", [](CchainStrip& s, QebOpTestEffect& p) { s.channel->setFreezePlayer(&p, -1, -1); }},
        {"plug-in out of 1", [](CchainStrip& s, QebOpTestEffect&) { s.takePlugin(1); }},
        {"eq to 1", [](CchainStrip& s, QebOpTestEffect&) { s.channel->setEQPosition(1); }},
        {"unfreeze", [](CchainStrip& s, QebOpTestEffect&) { s.channel->setFreezePlayer(nullptr, -1, -1); }},
        {"plug-in out of 0", [](CchainStrip& s, QebOpTestEffect&) { s.takePlugin(0); }},
        {"eq to 2", [](CchainStrip& s, QebOpTestEffect&) { s.channel->setEQPosition(2); }},
    };
    for (const Step& step : steps)
    {
        // Checked after each single step, so that a junction lost by one edit and mended by the
        // next is still reported, under the name of the step that lost it.
        step.run(strip, player);
        cchainExpectEveryJunctionRouted(*strip.channel, step.name);
    }
    // Inserts 0 and 1 were taken out and the EQ ended at position 2, which leaves it directly
    // ahead of insert 2.
    EXPECT_EQ(strip.chainNames(),
              (Names{"input splitter patcher", "eq patcher", "insert 2", "pre splitter patcher",
                     "post splitter patcher", "main output patcher"}));
    // The source is declared after the strip and so is destroyed before it, and must be off the
    // channel by then.
    strip.channel->setSource(nullptr);
}
