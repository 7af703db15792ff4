/*
 * Sends single notes through the compressor and compares the velocity that comes out, then checks
 * that automation, attributes and the archive all arrive at the same division factor. The factor
 * takes effect as soon as a parameter event is applied, while the visible ratio value waits for
 * the idle pass.
 */
#include "midi/effects/builtin/midicompressor.h"

#include "../effecttesting.h"

#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

std::vector<std::string> through(EffectRig<MidiCompressor>& rig, PMidiEvent* event)
{
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    return textsOf(*rig.capture);
}

} // namespace

TEST(MidiCompressor, VelocitiesAboveTheThresholdAreDividedThenGained)
{
    struct Case
    {
        int32 ratio, gain;
        uint8 velocity;
        uint8 out;
    };
    // Threshold 80.
    const Case cases[] = {
        {5, 0, 100, 90},  // 2:1
        {0, 0, 100, 127}, // 1:4: 160, limited
        {2, 0, 100, 106}, // 2:3 divides by 0.75
        {3, 0, 100, 100}, // 1:1
        {9, 0, 127, 85},  // 8:1: 80 + 47 / 8
        {5, 10, 60, 70},  // below the threshold: the gain only
        {5, -100, 100, 1}, {3, 100, 100, 127},
    };
    // The part above 80 is divided and the gain added afterwards: at 2:1, 100 gives 80 + 20 / 2 =
    // 90. Fractions are dropped, so 80 + 20 / 0.75 = 106.67 gives 106. Results stay within 1 to
    // 127; the lower limit matters because a note-on of velocity 0 would be a note-off.
    for (const Case& c : cases)
    {
        EffectRig<MidiCompressor> rig;
        rig.effect->getParameterByTag(MidiCompressor::kRatio)->setValue(c.ratio);
        rig.effect->getParameterByTag(MidiCompressor::kGain)->setValue(c.gain);
        char text[16];
        std::snprintf(text, sizeof text, "90 3C %02X", unsigned(c.out));
        EXPECT_EQ(through(rig, note(0x90, 60, c.velocity, 0.0)), (std::vector<std::string>{text}))
            << c.ratio << " gain " << c.gain;
        // Note-offs of both kinds must come through unchanged, whatever the ratio and gain of the
        // case.
        EXPECT_EQ(through(rig, MidiChannelTest::note(0x80, 60, 100, 0.0)),
                  (std::vector<std::string>{"80 3C 64"}));
        EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 0, 0.0)),
                  (std::vector<std::string>{"90 3C 00"}));
    }
}

TEST(MidiCompressor, AutomationAndStorage)
{
    EffectRig<MidiCompressor> rig;
    // Ratio indices run from 0 to 9, so 5/9 selects index 5, the 2:1 entry, and velocity 100
    // leaves as 90, hex 5A.
    PParamEvent* ratio = new PParamEvent(0, MidiCompressor::kRatio, 5.0, 5.0f / 9.0f);
    EXPECT_TRUE(rig.effect->applyParameterEvent(ratio));
    ratio->releaseRef();
    EXPECT_EQ(rig.effect->getFactor(), 2.0);
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 100, 0.0)),
              (std::vector<std::string>{"90 3C 5A"}));
    UController::instance().idle();
    EXPECT_EQ(rig.effect->getParameterByTag(MidiCompressor::kRatio)->getValue(), 5)
        << "shown after the idle pass";

    Veltraxon::String name;
    ASSERT_TRUE(rig.effect->getParameterName(MidiCompressor::kGain, name));
    EXPECT_EQ(std::string(name.text8()), "Gain Ins 1");
    MidiCompressor* copy = throughAttributes(*rig.effect);
    EXPECT_EQ(copy->getFactor(), 2.0);
    EXPECT_EQ(storedText(*copy), storedText(*rig.effect));
    copy->releaseRef();
    CmObject* read = throughArchive(*rig.effect);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<MidiCompressor*>(read)->getFactor(), 2.0);
    EXPECT_EQ(std::string(Veltraxon::String(static_cast<MidiCompressor*>(read)->getTitleString()).text8()),
              "Compress");
    read->releaseRef();
}
