/*
 * Sends single MIDI events through a transform effect and compares the hex texts of what comes out
 * with the expected ones. Each check builds a rig, writes condition and action scripts plus a
 * function into the effect's preset, announces the change, and then plays events through one
 * helper. The announcement matters: until it is made, events keep running the preset as last
 * announced. The cases cover the functions, the script operators, presets that are not ready,
 * edits made between two events, and a preset restored from stored attributes.
 */
#include "midi/effects/transformer/ptransformeffect.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using TransformEffectRig = EffectRig<PTransformEffect>;
using L = logicalPreset;

// Takes over the caller's reference to the event, so each call needs a freshly made one. Clearing
// the capture first means the result holds what this event produced and nothing left from an
// earlier call.
std::vector<std::string> through(TransformEffectRig& rig, PMidiEvent* event)
{
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    return textsOf(*rig.capture);
}

} // namespace

// The preset as the editor leaves it: script texts, a function, and the
// announcement that hands the events a fresh copy.
void setPreset(TransformEffectRig& rig, const char16* conditions, const char16* actions, int32 function)
{
    logicalPreset& preset = rig.effect->getPreset();
    // An ASSERT in a void helper returns from the helper alone. After a failed read the function
    // is not set and nothing is announced, while the calling test carries on.
    ASSERT_TRUE(preset.readConditions(conditions));
    ASSERT_TRUE(preset.readActions(actions));
    preset.setFunction(function);
    preset.changed(1);
}

TEST(PTransformEffect, FunctionsOnLiveNotes)
{
    struct Case
    {
        int32 function;
        std::vector<std::string> on;
        std::vector<std::string> off;
    };
    // A note-on of pitch 60 and velocity 100 reads "90 3C 64"; adding 12 gives 72, so "90 48 64".
    // Insert lists the untouched event first and the changed one second.
    const Case cases[] = {
        {L::kTransform, {"90 48 64"}, {"80 48 40"}},
        {L::kInsert, {"90 3C 64", "90 48 64"}, {"80 3C 40", "80 48 40"}},
        {L::kDelete, {}, {}},
        {L::kInsertExclusive, {"90 48 64"}, {"80 48 40"}},
    };
    for (const Case& c : cases)
    {
        TransformEffectRig rig;
        setPreset(rig, u"( Type is 144 )", u"Value1 add 12", c.function);
        EXPECT_EQ(through(rig, live(0x90, 60, 100)), c.on) << "function " << c.function;
        // "Type is Note" takes the note-off too; it leaves with the note its
        // note-on left with.
        EXPECT_EQ(through(rig, live(0x80, 60, 64)), c.off) << "function " << c.function;
    }
}

TEST(PTransformEffect, ConditionsActionsAndReadiness)
{
    struct Case
    {
        const char* name;
        const char16* conditions;
        const char16* actions;
        int32 function;
        PMidiEvent* (*make)();
        std::vector<std::string> heard;
    };
    // The channel is the low half of the status byte, counted from zero: 0xB1 matches "Channel =
    // 1" and 0xB0 does not. Setting Value2 to 10 shows as 0A on a note-on, but a note-off keeps
    // its 40.
    const Case cases[] = {
        {"note-off velocity kept", u"( Channel >= 0 )", u"Value2 = 10", L::kTransform,
         [] { return note(0x80, 60, 64, 5.0); }, {"80 3C 40"}},
        {"note-on velocity set", u"( Channel >= 0 )", u"Value2 = 10", L::kTransform,
         [] { return note(0x90, 60, 64, 5.0); }, {"90 3C 0A"}},
        {"controller 7 deleted", u"( Value1 = 7 )", u"", L::kDelete, [] { return note(0xB0, 7, 1, 5.0); }, {}},
        {"controller 8 passes", u"( Value1 = 7 )", u"", L::kDelete, [] { return note(0xB0, 8, 1, 5.0); },
         {"B0 08 01"}},
        {"exclusive: channel 1 transformed", u"( Channel = 1 )", u"Value2 add 1", L::kInsertExclusive,
         [] { return note(0xB1, 8, 1, 5.0); }, {"B1 08 02"}},
        {"exclusive: channel 0 dropped", u"( Channel = 1 )", u"Value2 add 1", L::kInsertExclusive,
         [] { return note(0xB0, 8, 1, 5.0); }, {}},
        {"an empty filter passes nothing to the actions", u"", u"Value1 add 5", L::kTransform,
         [] { return note(0x90, 60, 64, 5.0); }, {"90 3C 40"}},
        {"select passes unchanged", u"( Channel >= 0 )", u"Value1 add 5", L::kSelect,
         [] { return note(0x90, 60, 64, 5.0); }, {"90 3C 40"}},
    };
    for (const Case& c : cases)
    {
        TransformEffectRig rig;
        setPreset(rig, c.conditions, c.actions, c.function);
        EXPECT_EQ(through(rig, c.make()), c.heard) << c.name;
    }
    TransformEffectRig rig;
    // The missing bracket does not make the read fail, since setPreset asserts that it succeeds.
    // It shows later, when the event produces no output at all.
    setPreset(rig, u"( Channel >= 0", u"Value1 add 5", L::kTransform);
    EXPECT_TRUE(through(rig, note(0x90, 60, 64, 0.0)).empty()) << "an unbalanced filter: not ready";
    setPreset(rig, u"( Channel >= 0 )", u"Value1 add 5", L::kTransform);
    rig.effect->getPreset().setBusy(true);
    rig.effect->getPreset().changed(1);
    EXPECT_TRUE(through(rig, note(0x90, 60, 64, 0.0)).empty()) << "busy: not ready";
    // Clearing the busy flag also has to be announced. After that the same preset works again: 60
    // plus 5 is 65, hex 41.
    rig.effect->getPreset().setBusy(false);
    rig.effect->getPreset().changed(1);
    EXPECT_EQ(through(rig, note(0x90, 60, 64, 0.0)), (std::vector<std::string>{"90 41 40"}));
    TransformEffectRig fresh;
    EXPECT_EQ(through(fresh, live(0x80, 50, 0)), (std::vector<std::string>{"80 32 00"}))
        << "a note-off of a note never seen keeps its note";
    TransformEffectRig send(1, false);
    EXPECT_EQ(through(send, note(0xC0, 5, 0, 0.0)).size(), 1u) << "a program change passes in a send slot";
}

// The events run the copy published last: an edit reaches them once the
// preset announces it, never half way.
TEST(PTransformEffect, EditsReachTheEventsWhenAnnounced)
{
    TransformEffectRig rig;
    setPreset(rig, u"( Type is 144 )", u"Value1 add 12", L::kTransform);
    EXPECT_EQ(through(rig, note(0x90, 60, 64, 0.0)), (std::vector<std::string>{"90 48 40"}));
    // Reading actions replaces the earlier ones. Once announced, pitch 60 becomes 61 (3D), not 73
    // as it would if both additions ran.
    ASSERT_TRUE(rig.effect->getPreset().readActions(u"Value1 add 1"));
    EXPECT_EQ(through(rig, note(0x90, 60, 64, 0.0)), (std::vector<std::string>{"90 48 40"}))
        << "not announced yet";
    rig.effect->getPreset().changed(1);
    EXPECT_EQ(through(rig, note(0x90, 60, 64, 0.0)), (std::vector<std::string>{"90 3D 40"}));
}

TEST(PTransformEffect, StoredForms)
{
    TransformEffectRig rig;
    setPreset(rig, u"( Channel inside 2 5 )", u"Value2 subtract 9", L::kInsert);
    expectBothFormsKeep(*rig.effect);
    EXPECT_TRUE(rig.effect->getPreset().isRealTime());

    // What a stored effect brings back is what its events run.
    FAttributes attributes;
    ASSERT_TRUE(rig.effect->storeAttributes(attributes));
    TransformEffectRig restored;
    ASSERT_TRUE(restored.effect->restoreAttributes(attributes));
    Veltraxon::String text;
    restored.effect->getPreset().printActions(text, true);
    EXPECT_NE(std::u16string(text.text16()).find(u"subtract"), std::u16string::npos);
    // Status B3 is channel 3, inside 2 to 5, so insert yields the original with 20 (14) and a
    // second event with 20 - 9 = 11 (0B). The test makes no announcement on the restored preset,
    // so restoring must itself bring it to the events.
    EXPECT_EQ(through(restored, note(0xB3, 8, 20, 0.0)), (std::vector<std::string>{"B3 08 14", "B3 08 0B"}));
}
