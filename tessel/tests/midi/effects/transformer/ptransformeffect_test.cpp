#include "midi/effects/transformer/ptransformeffect.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using TransformEffectRig = EffectRig<PTransformEffect>;
using L = logicalPreset;

std::vector<std::string> through(TransformEffectRig& rig, PMidiEvent* event)
{
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    return textsOf(*rig.capture);
}

} // namespace

TEST(PTransformEffect, FunctionsOnLiveNotes)
{
    struct Case
    {
        int32 function;
        std::vector<std::string> on;
        std::vector<std::string> off;
    };
    const Case cases[] = {
        {L::kTransform, {"90 48 64"}, {"80 48 40"}},
        {L::kInsert, {"90 3C 64", "90 48 64"}, {"80 48 40"}},
        {L::kDelete, {}, {"80 3C 40"}},
        {L::kInsertExclusive, {"90 48 64"}, {}},
    };
    for (const Case& c : cases)
    {
        TransformEffectRig rig;
        rig.effect->getPreset().setCondition(L::kStatus, L::kEqual, 0x90, 0);
        rig.effect->getPreset().setAction(L::kValue1, L::kAdd, 12);
        rig.effect->getPreset().setFunction(c.function);
        EXPECT_EQ(through(rig, live(0x90, 60, 100)), c.on) << "function " << c.function;
        // The note-off matches nothing; it leaves with its note-on's note.
        EXPECT_EQ(through(rig, live(0x80, 60, 64)), c.off) << "function " << c.function;
    }
}

TEST(PTransformEffect, ConditionsActionsAndReadiness)
{
    struct Case
    {
        const char* name;
        int32 conditionTarget;
        int32 conditionOp;
        int32 value1;
        int32 actionTarget;
        int32 actionOp;
        int32 actionValue;
        int32 function;
        PMidiEvent* (*make)();
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"note-off velocity kept",
         L::kNoTarget,
         L::kEqual,
         0,
         L::kValue2,
         L::kSet,
         10,
         L::kTransform,
         [] { return note(0x80, 60, 64, 5.0); },
         {"80 3C 40"}},
        {"note-on velocity set",
         L::kNoTarget,
         L::kEqual,
         0,
         L::kValue2,
         L::kSet,
         10,
         L::kTransform,
         [] { return note(0x90, 60, 64, 5.0); },
         {"90 3C 0A"}},
        {"controller 7 deleted",
         L::kValue1,
         L::kEqual,
         7,
         L::kNoTarget,
         L::kKeep,
         0,
         L::kDelete,
         [] { return note(0xB0, 7, 1, 5.0); },
         {}},
        {"controller 8 passes",
         L::kValue1,
         L::kEqual,
         7,
         L::kNoTarget,
         L::kKeep,
         0,
         L::kDelete,
         [] { return note(0xB0, 8, 1, 5.0); },
         {"B0 08 01"}},
        {"exclusive: channel 1 transformed",
         L::kChannel,
         L::kEqual,
         1,
         L::kValue2,
         L::kAdd,
         1,
         L::kInsertExclusive,
         [] { return note(0xB1, 8, 1, 5.0); },
         {"B1 08 02"}},
        {"exclusive: channel 0 dropped",
         L::kChannel,
         L::kEqual,
         1,
         L::kValue2,
         L::kAdd,
         1,
         L::kInsertExclusive,
         [] { return note(0xB0, 8, 1, 5.0); },
         {}},
        {"action drops",
         L::kNoTarget,
         L::kEqual,
         0,
         L::kValue1,
         L::kDrop,
         0,
         L::kTransform,
         [] { return note(0x90, 60, 64, 5.0); },
         {}},
        {"function 7 passes unchanged",
         L::kNoTarget,
         L::kEqual,
         0,
         L::kValue1,
         L::kAdd,
         5,
         7,
         [] { return note(0x90, 60, 64, 5.0); },
         {"90 3C 40"}},
    };
    for (const Case& c : cases)
    {
        TransformEffectRig rig;
        logicalPreset& preset = rig.effect->getPreset();
        preset.setCondition(c.conditionTarget, c.conditionOp, c.value1, 0);
        preset.setAction(c.actionTarget, c.actionOp, c.actionValue);
        preset.setFunction(c.function);
        EXPECT_EQ(through(rig, c.make()), c.heard) << c.name;
    }
    TransformEffectRig rig;
    rig.effect->getPreset().setReadiness(1, 1);
    EXPECT_TRUE(through(rig, note(0x90, 60, 64, 0.0)).empty()) << "the first byte set: not ready";
    rig.effect->getPreset().setReadiness(0, 0);
    EXPECT_TRUE(through(rig, note(0x90, 60, 64, 0.0)).empty()) << "the second byte clear: not ready";
    rig.effect->getPreset().setReadiness(0, 1);
    EXPECT_EQ(through(rig, note(0x90, 60, 64, 0.0)).size(), 1u);
    EXPECT_EQ(rig.effect->getPreset().countProcessed(), 1);
    TransformEffectRig fresh;
    EXPECT_EQ(through(fresh, live(0x80, 50, 0)), (std::vector<std::string>{"80 32 00"}))
        << "a note-off of a note never seen keeps its note";
    TransformEffectRig send(1, false);
    EXPECT_EQ(through(send, note(0xC0, 5, 0, 0.0)).size(), 1u) << "a program change passes in a send slot";
}

TEST(PTransformEffect, StoredForms)
{
    TransformEffectRig rig;
    rig.effect->getPreset().setCondition(L::kChannel, L::kInside, 2, 5);
    rig.effect->getPreset().setAction(L::kValue2, L::kSubtract, 9);
    rig.effect->getPreset().setFunction(L::kInsert);
    expectBothFormsKeep(*rig.effect);
    EXPECT_TRUE(rig.effect->getPreset().isRealTime());
}
