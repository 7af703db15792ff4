// An effect's automation as the player plays it: the lanes of the track that
// automates the effect reach it through the reader, each at the tick it was
// read at, so the notes from there meet the new value and the earlier ones
// the old.

#include "midi/effects/base/pmidieffectautomation.h"

#include "../../channel/midiautomationrig.h"
#include "../effecttesting.h"

#include "midi/effects/builtin/trackparaeffect.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace EffectTesting;

namespace
{

class EffectAutomation : public testing::Test
{
protected:
    void SetUp() override
    {
        transport = new TGTransport;
        lanes = std::make_unique<MidiChannelTest::AutomationRig>();
        PMidiEffectBase::setAutomationReader(&PMidiEffectAutomation::reader());
        rig = std::make_unique<EffectRig<TrackParaEffect>>();
        // Transpose 0 up to the second beat, +12 from there.
        lanes->lane(TrackParaEffect::kTranspose,
                    {{0.0, 127.0 / 254.0, PAutomationPoint::kHold},
                     {transport->ppqToSeconds(960.0), 139.0 / 254.0, PAutomationPoint::kHold}});
    }
    void TearDown() override
    {
        rig.reset();
        lanes.reset();
        PMidiEffectBase::setAutomationReader(nullptr);
        transport->releaseRef();
    }

    // The notes played in [start, end), one at each of the ticks.
    std::vector<std::string> slice(double start, double end, std::initializer_list<double> ticks,
                                   bool chase = false)
    {
        clear(*rig->capture);
        for (double tick : ticks)
            rig->play(MidiChannelTest::note(0x90, 60, 100, tick));
        PMidiSliceRecord record;
        record.chase = chase ? 1 : 0;
        record.start = start;
        record.end = end;
        record.bound = end;
        rig->advance(record);
        return textsOf(*rig->capture, true);
    }

    TGTransport* transport = nullptr;
    std::unique_ptr<MidiChannelTest::AutomationRig> lanes;
    std::unique_ptr<EffectRig<TrackParaEffect>> rig;
};

} // namespace

TEST_F(EffectAutomation, ALaneTakesEffectAtTheTickItWasReadAt)
{
    ASSERT_TRUE(lanes->track->setConnectedObject(rig->effect));
    lanes->track->setRead(true);
    EXPECT_EQ(slice(0.0, 480.0, {100.0}), (std::vector<std::string>{"90 3C 64@100"}));
    EXPECT_EQ(rig->effect->getLiveTranspose(), 0);
    // Read at this slice's end: not yet for its notes.
    EXPECT_EQ(slice(480.0, 960.0, {500.0}), (std::vector<std::string>{"90 3C 64@500"}));
    EXPECT_EQ(slice(960.0, 1440.0, {960.0, 1000.0}),
              (std::vector<std::string>{"90 48 64@960", "90 48 64@1000"}));
    EXPECT_EQ(rig->effect->getLiveTranspose(), 12);
    EXPECT_EQ(rig->effect->getParameterByTag(TrackParaEffect::kTranspose)->getValue(), 0)
        << "the value shows the setting";
}

TEST_F(EffectAutomation, AChasedSliceStartsFromItsLanesValueAndAnUnreadTrackPlaysNothing)
{
    ASSERT_TRUE(lanes->track->setConnectedObject(rig->effect));
    lanes->track->setRead(true);
    EXPECT_EQ(slice(1200.0, 1440.0, {1200.0}, true), (std::vector<std::string>{"90 48 64@1200"}));

    lanes->track->setRead(false);
    rig->effect->getParameterByTag(TrackParaEffect::kTranspose)->setValue(1);
    rig->effect->getParameterByTag(TrackParaEffect::kTranspose)->setValue(0);
    EXPECT_EQ(slice(1440.0, 1920.0, {1500.0}, true), (std::vector<std::string>{"90 3C 64@1500"}));
}
