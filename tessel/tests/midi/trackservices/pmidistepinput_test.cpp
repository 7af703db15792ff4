#include "midi/trackservices/pmidistepinput.h"

#include "base/settings/fdefaultpool.h"

#include "../channel/midichanneltestsupport.h"

#include <gtest/gtest.h>

using namespace MidiChannelTest;

namespace
{

struct Context : IMidiTrackContext
{
    CmObject* getContextTrack() override { return track; }
    CmObject* track = nullptr;
};

} // namespace

// One state table for the selection changer.
TEST(MidiSelectionChanger, SetActiveFollowsWhetherATrackIsHeld)
{
    auto* track = new Track;
    Context midi;
    midi.track = track;
    CmObject plain; // a track that is no MIDI track
    Context other;
    other.track = &plain;

    PMidiSelectionChanger changer;
    UValue* active = changer.getValue("active");
    ASSERT_NE(active, nullptr);
    struct Step
    {
        bool on;
        Context* context;
        bool answer;
        bool activeAfter;
        bool held;
    };
    const Step steps[] = {
        {false, nullptr, false, false, false}, // already off, none held
        {true, nullptr, false, false, false},  // on without a context
        {true, &other, false, false, false},   // a context without a MIDI track
        {true, &midi, true, true, true},       // connected
        {true, &midi, false, true, true},      // already on
        {false, nullptr, true, false, false},  // disconnected
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(changer.setActive(step.on, step.context), step.answer);
        EXPECT_EQ(changer.isActive(), step.activeAfter);
        EXPECT_EQ(active->getValue() != 0, step.activeAfter);
        EXPECT_EQ(changer.getHeldTrack() != nullptr, step.held);
    }
    EXPECT_TRUE(track->receivers.empty());
    EXPECT_EQ(track->removed.size(), 1u);
    EXPECT_EQ(track->getRefCount(), 1) << "released";
    track->releaseRef();
}

TEST(MidiStepInput, ATrackChangeLetsTheOldTrackGoFirst)
{
    auto* first = new Track;
    auto* second = new Track;
    Context context;
    PMidiStepInput input;
    input.setEditContext(&context);
    EXPECT_FALSE(input.connectTrack(true)) << "no track in the context";
    context.track = first;
    EXPECT_TRUE(input.connectTrack(true));
    EXPECT_EQ(first->receivers.size(), 1u);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_TRUE(input.connectTrack(true)) << "the same track stays";
    EXPECT_EQ(first->receivers.size(), 1u);

    context.track = second;
    EXPECT_TRUE(input.connectTrack(true));
    EXPECT_TRUE(first->receivers.empty());
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->receivers.size(), 1u);
    EXPECT_EQ(input.getHeldTrack(), second);

    EXPECT_TRUE(input.connectTrack(false));
    EXPECT_FALSE(input.connectTrack(false)) << "none held any more";
    EXPECT_EQ(second->getRefCount(), 1);
    EXPECT_FALSE(input.isActive());
    first->releaseRef();
    second->releaseRef();
}

TEST(MidiStepInput, StartUpWritesItsKeysOnlyWhenAbsent)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(PMidiStepInput::kSettingsGroup);
    PMidiStepInput::startUp();
    int32 value = -1;
    EXPECT_TRUE(pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kSelChangerStatus, value));
    EXPECT_EQ(value, 0);
    pool->setInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, 3);
    PMidiStepInput::startUp();
    pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, value);
    EXPECT_EQ(value, 3) << "a stored value stays";
    pool->removeDefaults(PMidiStepInput::kSettingsGroup);
}

