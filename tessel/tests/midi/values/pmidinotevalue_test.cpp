#include "midi/values/pmidinotevalue.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string textOf(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    return text.text8() ? text.text8() : "";
}

// Saved by one value, loaded by another of the same kind.
template <class T>
void reload(const T& from, T& into)
{
    FMemoryStream stream;
    ASSERT_TRUE(from.save(stream));
    EXPECT_EQ(stream.getSize(), 12) << "minimum, maximum, value";
    stream.rewind();
    ASSERT_TRUE(into.load(stream));
}

} // namespace

TEST(PMidiValues, TextsOfTheirQuantities)
{
    PMidiNoteValue note(-1, 127);
    struct Case
    {
        int32 number;
        const char* text;
    };
    for (const Case& c : {Case{60, "C3"}, Case{0, "C-2"}, Case{127, "G8"}, Case{61, "C#3"}, Case{-1, "None"}})
    {
        note.setValue(c.number);
        EXPECT_EQ(textOf(note), c.text);
    }
    PControllerValue controller;
    controller.setValue(7);
    EXPECT_EQ(textOf(controller), "7 Volume");
    controller.setValue(3);
    EXPECT_EQ(textOf(controller), "3");
    PControllerValueAddOff off;
    EXPECT_EQ(off.getValue(), -1);
    EXPECT_EQ(textOf(off), "Off");
    PMidiChannelValue channel;
    EXPECT_EQ(channel.getMin(), -1);
    channel.setValue(-1);
    EXPECT_EQ(textOf(channel), "Any");
    channel.setValue(0);
    EXPECT_EQ(textOf(channel), "1");
    PMidiKeyValue key;
    key.setValue(6);
    EXPECT_EQ(textOf(key), "F#");
    PMidiScaleValue scale;
    EXPECT_EQ(scale.getValue(), scale.getNoScaleIndex());
    EXPECT_EQ(textOf(scale), "No Scale");
}

TEST(PMidiValues, RangesStayWithinTheirKind)
{
    PMidiNoteValue note(0, 127);
    note.setMax(200);
    EXPECT_EQ(note.getMax(), 127) << "a maximum above 127 is ignored";
    note.setMin(-5);
    EXPECT_EQ(note.getMin(), -1);
    PControllerValue controller;
    controller.setMin(5);
    controller.setMax(10);
    EXPECT_EQ(controller.getMin(), 0);
    EXPECT_EQ(controller.getMax(), 127);
    PTicksValue ticks(0, 1920);
    EXPECT_EQ(ticks.getValue(), 0);
}

TEST(PMidiValues, BinaryFormsRoundTripAndStoredRangesAreBounded)
{
    PMidiNoteValue note(10, 100);
    note.setValue(64);
    PMidiNoteValue noteBack(0, 127);
    reload(note, noteBack);
    EXPECT_EQ(noteBack.getMin(), 10);
    EXPECT_EQ(noteBack.getMax(), 100);
    EXPECT_EQ(noteBack.getValue(), 64);

    PMidiScaleValue scale;
    scale.setValue(4);
    PMidiScaleValue scaleBack;
    reload(scale, scaleBack);
    EXPECT_EQ(scaleBack.getValue(), 4);
    PMidiKeyValue key;
    key.setValue(9);
    PMidiKeyValue keyBack;
    reload(key, keyBack);
    EXPECT_EQ(keyBack.getValue(), 9);
    PControllerValue controller;
    controller.setValue(91);
    PControllerValue controllerBack;
    reload(controller, controllerBack);
    EXPECT_EQ(controllerBack.getValue(), 91);
    PMidiChannelValue channel;
    channel.setValue(12);
    PMidiChannelValue channelBack;
    reload(channel, channelBack);
    EXPECT_EQ(channelBack.getValue(), 12);
    PTicksValue ticks(0, 3840);
    ticks.setValue(1000);
    PTicksValue ticksBack(0, 1);
    reload(ticks, ticksBack);
    EXPECT_EQ(ticksBack.getValue(), 1000);

    // A damaged record: a range far outside the kind, a value outside the list.
    FMemoryStream stream;
    stream.writeInt32(-1000);
    stream.writeInt32(1000);
    stream.writeInt32(500);
    stream.rewind();
    PMidiNoteValue bounded(0, 127);
    ASSERT_TRUE(bounded.load(stream));
    EXPECT_EQ(bounded.getMin(), -1);
    EXPECT_EQ(bounded.getMax(), 127);
    EXPECT_EQ(bounded.getValue(), 127);
    stream.rewind();
    PMidiScaleValue list;
    ASSERT_TRUE(list.load(stream));
    EXPECT_EQ(list.getMax(), list.getNoScaleIndex()) << "the list keeps its range";
    EXPECT_EQ(list.getValue(), list.getNoScaleIndex());
    FMemoryStream shortRecord;
    shortRecord.writeInt32(0);
    shortRecord.rewind();
    EXPECT_FALSE(PMidiChannelValue().load(shortRecord));
}

TEST(MScaleProcessor, QuantizeTakesTheNearestNoteOfTheScale)
{
    MScaleProcessor scales;
    struct Case
    {
        int32 scale, note, root, out;
    };
    // Scale 0 is major.
    const Case cases[] = {
        {0, 60, 0, 60}, {0, 61, 0, 60},  {0, 66, 0, 65},  {0, 70, 0, 69}, {0, 61, 1, 61},
        {0, 62, 1, 61}, {27, 61, 0, 61}, {20, 61, 0, 60}, {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scales.quantize(c.scale, c.note, c.root), c.out)
            << c.scale << " " << c.note << " root " << c.root;
}
