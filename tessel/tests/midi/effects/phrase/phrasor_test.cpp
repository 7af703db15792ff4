/*
 * Plays a Phrasor in an effect rig: keys are held by long track notes, slice() moves time on, and
 * the captured events are compared by key, time and velocity. The tests cover the standard
 * patterns, which pick among the held keys, and the phrase, which brings its own pitches. They
 * also check that switches and list parameters follow each other. Settings are made before the
 * slice that renders them.
 */
#include "midi/effects/phrase/phrasor.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using QvRig = EffectRig<Phrasor>;

// Velocities count up from 60 in the order of pressing, so {60, 62, 64} arrive with 60, 61 and 62
// and a captured velocity tells which key it came from. The length of a million ticks keeps the
// keys down through every slice here.
void qvPress(QvRig& rig, std::vector<uint8> pitches)
{
    uint8 velocity = 60;
    for (uint8 pitch : pitches)
    {
        PMidiEvent* event = note(0x90, pitch, velocity++, 0.0);
        event->setLength(1.0e6);
        rig.play(event);
    }
}

// Renders from 0 and turns captured pitches into places in the pressed list, so the expected
// patterns do not depend on the keys chosen. A pitch that was not pressed becomes -1.
std::vector<int32> qvIndices(QvRig& rig, const std::vector<uint8>& pressed, double until)
{
    rig.slice(0.0, until);
    std::vector<int32> out;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
    {
        const auto at = std::find(pressed.begin(), pressed.end(), event->getData1());
        out.push_back(at == pressed.end() ? -1 : int32(at - pressed.begin()));
    }
    return out;
}

void qvSet(QvRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

} // namespace

TEST(Phrasor, ANewModulePlaysUpDown)
{
    QvRig rig;
    Phrasor& qv = *rig.effect;
    EXPECT_FALSE(qv.usesPhrase());
    EXPECT_EQ(qv.findValueByPath("PhrasorStd3")->getValue(), 1);
    EXPECT_EQ(qv.findValueByPath("PhrasorUsePhrase")->getValue(), 0);
    EXPECT_EQ(qv.findValueByPath("PhrasorSourceType")->getValue(), 3);
    EXPECT_EQ(qv.findValueByPath("PhrasorSortLastVelocity"), nullptr);
    Veltraxon::String name;
    EXPECT_TRUE(qv.getParameterName(0x2010, name));
    EXPECT_EQ(std::string(name.text8()).rfind("Arp Style", 0), 0u);
    EXPECT_FALSE(qv.getParameterName(0x2003, name));
    qvPress(rig, {60, 62, 64, 65});
    // Steps fall at 0, 120 and so on to 600; the seventh, at 720, stays outside.
    rig.slice(0.0, 719.0);
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    ASSERT_EQ(rig.capture->events.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(rig.capture->events[i]->getTime(), 120.0 * double(i));
        EXPECT_EQ(rig.capture->events[i]->getLength(), 120.0);
    }
    EXPECT_EQ(rig.capture->events[0]->getData2(), 60) << "the held note's velocity";
}

TEST(Phrasor, StandardPatternsByNotesHeld)
{
    struct Case
    {
        const char* name;
        int32 source;
        int32 polyphony;
        std::vector<uint8> keys;
        std::vector<int32> indices;
    };
    // The turning points sound once: 0, 1, 2, 3, 2, 1, 0. With five keys the way down is 4, 3, 1,
    // 0, without index 2. Polyphony 4 leaves the two highest of six keys silent, and with thirteen
    // keys index 12 is not reached: the step after 11 is 0 again.
    const Case cases[] = {
        {"up/down, 4 keys", 3, 0, {60, 62, 64, 65}, {0, 1, 2, 3, 2, 1, 0}},
        {"up/down, 5 keys", 3, 0, {60, 62, 64, 65, 67}, {0, 1, 2, 3, 4, 3, 1, 0}},
        {"down, 3 keys", 2, 0, {60, 62, 64}, {2, 1, 0, 2}},
        {"mostly up, 3 keys", 5, 0, {60, 62, 64}, {2, 1, 0, 1, 0, 2}},
        {"polyphony 4 of 6", 1, 4, {60, 62, 64, 65, 67, 69}, {0, 1, 2, 3, 0}},
        {"13 keys: the 12-note table",
         1,
         0,
         {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
    };
    for (const Case& c : cases)
    {
        QvRig rig;
        qvSet(rig, Phrasor::kStd1 + c.source - 1, 1);
        qvSet(rig, PIps::kPolyphony, c.polyphony);
        qvPress(rig, c.keys);
        // Ending one tick before the next step gives exactly the steps listed: seven indices
        // render up to 839.
        EXPECT_EQ(qvIndices(rig, c.keys, 120.0 * double(c.indices.size()) - 1.0), c.indices) << c.name;
    }
}

TEST(Phrasor, SwitchGroupsFollowAndSetTheirLists)
{
    QvRig rig;
    qvSet(rig, Phrasor::kUsePhrase, 1);
    EXPECT_TRUE(rig.effect->usesPhrase());
    EXPECT_EQ(rig.effect->getParameterByTag(PIps::kQuantize)->getValue(), 0);
    EXPECT_EQ(rig.effect->getParameterByTag(PIps::kLength)->getValue(), 0);
    EXPECT_TRUE(rig.effect->getParameterByTag(PIps::kPositionOsc)->isEnabled());
    EXPECT_EQ(rig.effect->findValueByPath("PhrasorStd3")->getValue(), 0);
    // Choosing a pattern is enough to leave the phrase: the 120 tick grid returns and the position
    // oscillator is disabled.
    qvSet(rig, Phrasor::kStd1, 1);
    EXPECT_EQ(rig.effect->getParameterByTag(PIps::kQuantize)->getValue(), 120);
    EXPECT_EQ(rig.effect->getParameterByTag(PIps::kLength)->getValue(), 120);
    EXPECT_FALSE(rig.effect->getParameterByTag(PIps::kPositionOsc)->isEnabled());
    EXPECT_FALSE(rig.effect->getParameterByTag(PIps::kPlayMode)->isEnabled());

    qvSet(rig, Phrasor::kSortFirstTag + 1, 1);
    EXPECT_EQ(rig.effect->getParameterByTag(PIps::kOrderingMode)->getValue(), 1);
    EXPECT_EQ(rig.effect->getSortMode(), 1) << "lowest pitch first";
    EXPECT_EQ(rig.effect->findValueByPath("PhrasorSortLowest")->getValue(), 0);

    qvSet(rig, Phrasor::kTransposeOff + 1, 1);
    EXPECT_EQ(rig.effect->getTransposeMode()->getValue(), 1);
    EXPECT_EQ(rig.effect->getSettings().transposeMode.load(), 1);
    qvSet(rig, Phrasor::kTransposeOff, 1);
    EXPECT_EQ(rig.effect->getSettings().transposeMode.load(), 0);

    // The list changed by itself (automation, a preset): the switches follow.
    qvSet(rig, PIps::kVelocitySource, 2);
    rig.effect->syncControls();
    EXPECT_EQ(rig.effect->findValueByPath("PhrasorVelocitySourceFix")->getValue(), 1);
    EXPECT_EQ(rig.effect->findValueByPath("PhrasorVelocitySourceInput")->getValue(), 0);
}

TEST(Phrasor, ThePhraseWalksItsStepsByThePositionOscillator)
{
    QvRig rig;
    qvSet(rig, Phrasor::kUsePhrase, 1);
    // This has to follow kUsePhrase, which sets the quantize to 0.
    qvSet(rig, PIps::kQuantize, 120);
    qvSet(rig, PIps::kPlayMode, 0);
    qvSet(rig, PIps::kPositionOsc, 0); // "Up"
    PMidiEvent* key = MidiChannelTest::note(0x90, 60, 100, 0.0);
    key->setLength(1.0e6);
    rig.play(key);
    rig.slice(0.0, 479.0);
    EXPECT_EQ(textsOf(*rig.capture),
              (std::vector<std::string>{"90 3C 64", "90 3D 64", "90 3E 64", "90 3F 64"}))
        << "steps 0, 1, 2, 3 in order";
    expectBothFormsKeep(*rig.effect);
}
