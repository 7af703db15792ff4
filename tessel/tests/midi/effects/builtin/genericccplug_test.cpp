/*
 * Feeds settings messages, row changes, live controllers and automation to the effect and compares
 * what reaches the capture, written as hex status, number and value, with the time after "@" where
 * asked. The rig supplies track, channel and capture, and the output can be read right after the
 * call that caused it, so a test clears the capture before each step it wants to see alone. Row
 * values set by live input lag behind the output: they are read after the controller's idle pass.
 */
#include "midi/effects/builtin/genericccplug.h"

#include "../effecttesting.h"

#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

TEST(GenericCCPlug, RowsSendTheirControllersWhenTheyChange)
{
    EffectRig<GenericCCPlug> rig;
    rig.track.channel = 2;
    FMessage settings("Send Settings");
    settings.setInt("SongPosition", 0);
    rig.effect->notify(settings);
    EXPECT_EQ(rig.capture->count(), 0u) << "every row of a new effect is off";

    rig.effect->getRowValue(0).setValue(64);
    EXPECT_EQ(textsOf(*rig.capture, true), (std::vector<std::string>{"B2 01 40@-1"}));
    {
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        EXPECT_NE(rig.capture->events[0]->getFlags() & PMidiEvent::kImmediate, 0u);
    }
    rig.effect->getRowValue(0).setValue(GenericCCPlug::kNoValue);
    EXPECT_EQ(rig.capture->count(), 1u) << "off sends nothing";

    // Row 3 starts out with controller 5, so its value 9 reads "B2 05 09". Setting the row sends
    // at once, hence the clear before the settings message. Row 0 was switched off above, which is
    // why the settings then bring one event and not two.
    rig.effect->getRowValue(3).setValue(9);
    clear(*rig.capture);
    rig.effect->notify(settings);
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"B2 05 09"}));
    clear(*rig.capture);
    rig.channel->setInsertOn(1, false);
    rig.effect->notify(settings);
    EXPECT_EQ(rig.capture->count(), 0u) << "a slot switched off sends no settings";
}

TEST(GenericCCPlug, LiveControllersSetTheirRowsWhenAsked)
{
    EffectRig<GenericCCPlug> rig;
    rig.play(live(0xB0, 11, 90));
    EXPECT_EQ(rig.effect->getRowValue(5).getValue(), GenericCCPlug::kNoValue) << "evaluateMidiIn is off";
    clear(*rig.capture);
    rig.effect->getEvaluateMidiIn().setValue(1);
    rig.play(live(0xB0, 11, 90));
    // Controller 11 is 0B and belongs to row 5, value 90 is 5A. The row sends in addition to the
    // message passing through, so the same text is expected twice.
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"B0 0B 5A", "B0 0B 5A"}))
        << "the row's controller, and the message itself";
    UController::instance().idle();
    EXPECT_EQ(rig.effect->getRowValue(5).getValue(), 90) << "the row follows in the idle pass";
    EXPECT_EQ(rig.capture->count(), 2u) << "without sending again";

    clear(*rig.capture);
    rig.play(MidiChannelTest::note(0xB0, 11, 30, 10.0)); // from the part: no row changes
    rig.slice(0.0, 480.0);
    UController::instance().idle();
    EXPECT_EQ(rig.effect->getRowValue(5).getValue(), 90);
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"B0 0B 1E"}));
}

TEST(GenericCCPlug, AutomationAtTheBottomSendsZeroNeverOff)
{
    EffectRig<GenericCCPlug> rig;
    // The normalized range 0 to 1 covers the sendable values 0 to 127. The off setting lies
    // outside it, so a lane at its bottom still sends a 0.
    for (auto [normalized, sent] : {std::pair{0.0f, "B0 02 00"}, std::pair{1.0f, "B0 02 7F"}})
    {
        clear(*rig.capture);
        PParamEvent* event = new PParamEvent(0, GenericCCPlug::kFirstValueTag + 1, 3.0, normalized);
        rig.effect->applyParameterEvent(event);
        event->releaseRef();
        EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{sent}));
    }
    EXPECT_EQ(rig.effect->getRowValue(1).getValue(), GenericCCPlug::kNoValue) << "the row itself stays";
    EXPECT_TRUE(rig.effect->hasProperty("isGenericCC"));
    EXPECT_FALSE(rig.effect->hasProperty("isSend"));
    EXPECT_EQ(rig.effect->countRegisteredParameters(), 8);
    Veltraxon::String name;
    ASSERT_TRUE(rig.effect->getParameterName(GenericCCPlug::kFirstValueTag + 5, name));
    EXPECT_EQ(std::string(name.text8()), "CC 11  (Expression) Ins 1");
}

TEST(GenericCCPlug, StoredRows)
{
    EffectRig<GenericCCPlug> rig;
    rig.effect->getRowValue(2).setValue(33);
    rig.effect->getRowNumber(2).setValue(74);
    rig.effect->getEvaluateMidiIn().setValue(1);
    expectBothFormsKeep(*rig.effect);

    // More rows than eight in a list: eight are taken.
    FAttributes many;
    many.setInt("NumberOfCCItems", 12);
    // Item i carries the value i and the number 20 + i, so row 7 must read 7 and 27. The list has
    // no entry for evaluateMidiIn, which then reads 0.
    for (int32 i = 0; i < 12; ++i)
    {
        many.addInt("Generic", i);
        many.addInt("Number", 20 + i);
    }
    auto* restored = new GenericCCPlug;
    restored->restoreAttributes(many);
    EXPECT_EQ(restored->getRowValue(7).getValue(), 7);
    EXPECT_EQ(restored->getRowNumber(7).getValue(), 27);
    EXPECT_EQ(restored->getEvaluateMidiIn().getValue(), 0);
    restored->releaseRef();
}
