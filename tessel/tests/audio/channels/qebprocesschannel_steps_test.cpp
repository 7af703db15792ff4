// The block's flat list of steps against the walk of the patchers it is made
// from: two channels built alike, one forced to walk its patchers, take the
// same chain edits one after the other; after each, both play the same
// samples into their buses and hand their plug-ins the same silence.
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"

#include "tessel/tests/audio/channels/cprocrig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// A source whose every sample differs, so that a delay or a path taken twice shows.
class StepsSource : public CprocSourceBus
{
public:
    bool process() QUIVRA_NONBLOCKING override
    {
        processed.fetch_add(1, std::memory_order_relaxed);
        const int64 position = root ? root->getEnginePosition() : 0;
        const float gain = level.load(std::memory_order_relaxed);
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            float* target = outputBufferAt(0, c);
            if (!target || (root && target == root->getDiscardBuffer())) continue;
            for (int32 i = 0; i < blockSize; ++i)
                target[i] = gain * std::sin(0.05f * static_cast<float>(position + i) + static_cast<float>(c));
        }
        return true;
    }
};

// One channel of three inserts (two pre-fader), an EQ plug-in, its source
// and the bus unit its main output feeds.
struct StepsStrip
{
    StepsStrip(CprocRoot& rig, bool walking) : rig(rig)
    {
        QebProcessChannel::Layout layout;
        layout.sendCount = 1;
        channel = new QebProcessChannel(layout, &slots, &eq, nullptr);
        rig.root.addChild(channel);
        rig.root.addChild(&sink);
        channel->setSource(&source);
        channel->setWalkingChain(walking);
        source.level = 1.0f;
        cprocRouteMain(*channel, &sink.bus);
    }
    ~StepsStrip()
    {
        rig.root.suspend();
        if (channel->isFrozen()) channel->setFreezePlayer(nullptr, -1, -1);
        channel->getMainOutputPatcher()->setOutputBus(nullptr);
        channel->collectDestinations();
        channel->setSource(nullptr);
        rig.root.resume();
        channel->releaseRef();
        rig.root.removeChild(&sink);
        rig.idle();
    }

    std::vector<CprocEffect*> plugins() { return {&slots.effect(0), &slots.effect(1), &slots.effect(2), &eq, &player}; }

    CprocRoot& rig;
    CprocInserts slots{3, 2};
    CprocEffect eq{u"steps eq"};
    CprocEffect player{u"steps freeze player"};
    StepsSource source;
    CprocBusUnit sink;
    QebProcessChannel* channel = nullptr;
};

void stepsPutIn(StepsStrip& strip, int32 index, int32 delay)
{
    strip.slots.present[static_cast<size_t>(index)] = true;
    strip.slots.effect(index).setDelay(delay);
    strip.channel->insertMessage(index, QebProcessChannel::kInsertPluginSet);
}

void stepsTakeOut(StepsStrip& strip, int32 index)
{
    strip.slots.present[static_cast<size_t>(index)] = false;
    strip.channel->insertMessage(index, QebProcessChannel::kInsertPluginRemoved);
}

void stepsSwitch(StepsStrip& strip, int32 index, bool on)
{
    strip.slots.active[static_cast<size_t>(index)] = on;
    strip.channel->insertMessage(index, QebProcessChannel::kInsertActiveSwitched);
}

// Left of insert 0 also around its plug-in: the patcher in front gets a
// splitter, insert 0 a merger and, behind a delaying plug-in, an input delay.
// A delaying plug-in never reports a silent output, so what the plug-in
// behind it hears shows whether that silence is taken after the merger.
void stepsBypassLeft(StepsStrip& strip)
{
    QebOpPatcher* patcher = strip.slots.patchers[0];
    QebOpPatcher* before = patcher->getPrevious();
    const ASpeakerProperty left(1);
    strip.rig.root.suspend();
    before->addOutputConnection(left, patcher, 0, left);
    patcher->addInputConnection(left, before, 0, left);
    patcher->rebuildRouting();
    strip.channel->updateBuffers();
    strip.rig.root.resume();
}

void stepsDropBypass(StepsStrip& strip)
{
    QebOpPatcher* patcher = strip.slots.patchers[0];
    strip.rig.root.suspend();
    patcher->resetToDefaultRouting();
    strip.channel->updateBuffers();
    strip.rig.root.resume();
}

} // namespace

TEST(QebProcessChannelSteps, EveryChainEditPlaysWhatTheWalkOfThePatchersPlays)
{
    CprocRoot rig;
    StepsStrip flat(rig, false);
    StepsStrip walked(rig, true);
    rig.begin();

    struct Case
    {
        const char* edit;
        std::function<void(StepsStrip&)> apply;
        // What the chain must hold after the edit, so that the case tests what it names.
        std::function<void(const StepsStrip&)> check;
    };
    const auto nothing = [](const StepsStrip&) {};
    const Case cases[] = {
        {"the default chain", [](StepsStrip&) {}, nothing},
        {"two plug-ins put in",
         [](StepsStrip& s)
         {
             stepsPutIn(s, 0, 0);
             stepsPutIn(s, 1, 0);
         },
         nothing},
        {"a delaying one behind the fader", [](StepsStrip& s) { stepsPutIn(s, 2, 7); }, nothing},
        {"the EQ moved in front", [](StepsStrip& s) { s.channel->setEQPosition(0); }, nothing},
        {"a plug-in switched off",
         [](StepsStrip& s) { stepsSwitch(s, 0, false); },
         [](const StepsStrip& s) { EXPECT_FALSE(s.slots.patchers[0]->isEnabled()); }},
        {"and on again",
         [](StepsStrip& s) { stepsSwitch(s, 0, true); },
         [](const StepsStrip& s) { EXPECT_TRUE(s.slots.patchers[0]->isEnabled()); }},
        {"a delaying plug-in with left also around it",
         [](StepsStrip& s)
         {
             stepsTakeOut(s, 0);
             stepsPutIn(s, 0, 5);
             stepsBypassLeft(s);
         },
         [](const StepsStrip& s)
         {
             EXPECT_EQ(s.slots.patchers[0]->getPrevious()->getSplitterCount(), 1);
             EXPECT_EQ(s.slots.patchers[0]->getMergerCount(), 1);
             EXPECT_NE(s.slots.patchers[0]->getInputDelay(), nullptr);
         }},
        {"that patcher switched off", [](StepsStrip& s) { stepsSwitch(s, 0, false); }, nothing},
        {"and on again", [](StepsStrip& s) { stepsSwitch(s, 0, true); }, nothing},
        {"the bypass dropped",
         [](StepsStrip& s) { stepsDropBypass(s); },
         [](const StepsStrip& s)
         {
             EXPECT_EQ(s.slots.patchers[0]->getMergerCount(), 0);
             EXPECT_EQ(s.slots.patchers[0]->getInputDelay(), nullptr);
         }},
        {"frozen", [](StepsStrip& s) { s.channel->setFreezePlayer(&s.player, 1, -1); },
         [](const StepsStrip& s) { EXPECT_TRUE(s.channel->isFrozen()); }},
        {"unfrozen", [](StepsStrip& s) { s.channel->setFreezePlayer(nullptr, -1, -1); },
         [](const StepsStrip& s) { EXPECT_FALSE(s.channel->isFrozen()); }},
        {"a plug-in taken out", [](StepsStrip& s) { stepsTakeOut(s, 2); }, nothing},
        {"a plug-in whose output is never silent",
         [](StepsStrip& s) { s.slots.effect(0).neverSilent = true; }, nothing},
        {"the silence flags off", [](StepsStrip&) { QebProcessChannel::silenceFlagsEnabled = false; }, nothing},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edit);
        for (StepsStrip* strip : {&flat, &walked})
        {
            c.apply(*strip);
            c.check(*strip);
        }
        rig.idle();
        ASSERT_FALSE(rig.root.isSuspended());
        for (StepsStrip* strip : {&flat, &walked})
            strip->sink.forget();

        // Signal, silence inside the tail and past it, signal again.
        const float levels[] = {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 1.0f};
        const int64 start = rig.position();
        for (float level : levels)
        {
            flat.source.level = level;
            walked.source.level = level;
            rig.blocks(1);
            const std::vector<CprocEffect*> ours = flat.plugins();
            const std::vector<CprocEffect*> theirs = walked.plugins();
            for (size_t p = 0; p < ours.size(); ++p)
            {
                EXPECT_EQ(ours[p]->processed.load(), theirs[p]->processed.load()) << "plug-in " << p;
                EXPECT_EQ(ours[p]->lastInputFlags.load(), theirs[p]->lastInputFlags.load())
                    << "plug-in " << p << " at level " << level;
            }
        }
        EXPECT_GE(flat.channel->getBlockStepCount(), 2) << "the flat channel runs its steps";
        EXPECT_EQ(walked.channel->getBlockStepCount(), -1) << "the other walks its patchers";

        bool heard = false;
        for (int64 at = start; at < rig.position(); ++at)
        {
            const auto i = static_cast<size_t>(at);
            ASSERT_EQ(std::bit_cast<uint32>(flat.sink.recorded[i]), std::bit_cast<uint32>(walked.sink.recorded[i]))
                << "sample " << at;
            heard = heard || flat.sink.recorded[i] != 0.0f;
        }
        EXPECT_TRUE(heard) << "the case plays something";
    }
    QebProcessChannel::silenceFlagsEnabled = true;
}
