/*
 * Checks the lookups that classify a panner by its input and output speaker counts and answer
 * yes-or-no questions about it. typeForCounts turns a pair of counts into a type number.
 * typeProperty answers a named question from a type and countProperty one from the counts; both
 * write the answer through a reference and return whether they took the name. Cases sit in tables
 * walked in a loop, with a trace that names the failing row. The last test covers the value that
 * holds the stereo pan mode.
 */
#include "audio/channels/panner/qebpannertypes.h"

#include <gtest/gtest.h>

#include <string>

using namespace QebPannerTypes;

TEST(PannerTypes, TypeFollowsTheSpeakerCounts)
{
    // Order matters: 1 to 2 gives type 4 while 2 to 1 gives 8. A zero or negative count on either
    // side gives 3, and 2 to 2 gives -1.
    struct Case
    {
        int32 inputs;
        int32 outputs;
        int32 type;
    } cases[] = {
        {1, 2, 4}, {2, 2, -1}, {2, 1, 8}, {5, 2, 7}, {1, 6, 5}, {2, 6, 5},
        {1, 1, 6}, {6, 1, 9},  {6, 6, 7}, {0, 2, 3}, {2, 0, 3}, {-1, -1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inputs << " to " << c.outputs);
        EXPECT_EQ(typeForCounts(c.inputs, c.outputs), c.type);
    }
}

TEST(PannerTypes, PropertiesOfTheType)
{
    struct Case
    {
        const char* name;
        int32 type;
        bool channelPanner;
        bool answer;
    } cases[] = {
        {"stdPan", 4, true, true},       {"stdPan", 8, false, true},          {"stdPan", 2, false, true},
        {"stdPan", 2, true, false},      {"stereoPan", 0, false, true},       {"stereoPan", 1, true, true},
        {"stereoPan", 2, true, true},    {"stereoPan", 2, false, false},      {"surroundPan", 5, true, true},
        {"surroundPan", 7, true, false}, {"mixConverterPan", 10, true, true}, {"hasPanner", 6, true, false},
        {"hasPanner", 10, false, true},  {"hasPanner", 7, true, false},       {"hasPanner", 1, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " in type " << c.type);
        // Starts as the opposite of what is expected, so a lookup that returns true without
        // writing its answer fails the row.
        bool answer = !c.answer;
        ASSERT_TRUE(typeProperty(c.name, c.type, c.channelPanner, answer));
        EXPECT_EQ(answer, c.answer);
    }
    bool answer = false;
    // hasDirect depends on the speaker counts, so the lookup by type refuses it; a null name is
    // refused too.
    EXPECT_FALSE(typeProperty("hasDirect", 2, true, answer));
    EXPECT_FALSE(typeProperty(nullptr, 2, true, answer));
}

TEST(PannerTypes, PropertiesOfTheSpeakerCounts)
{
    struct Case
    {
        const char* name;
        int32 inputs;
        int32 outputs;
        bool answer;
    } cases[] = {
        {"hasDirect", 2, 2, false},
        {"hasDirect", 4, 4, true},
        {"hasDirect", 1, 1, true},
        {"hasRouter", 6, 2, true},
        {"hasRouter", 6, 6, false},
        {"hasRouter", 2, 6, false},
        {"hasAssignedOutputBus", 0, 0, true},
        {"pannerInputMono", 1, 2, true},
        {"pannerInputStereo", 2, 6, true},
        {"pannerInputMulti", 3, 2, true},
        {"pannerOutputMono", 2, 1, true},
        {"pannerOutputStereo", 1, 2, true},
        {"pannerOutputMulti", 2, 6, true},
        {"pannerOutputMulti", 2, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.inputs << " to " << c.outputs);
        bool answer = !c.answer;
        ASSERT_TRUE(countProperty(c.name, c.inputs, c.outputs, answer));
        EXPECT_EQ(answer, c.answer);
    }
    bool answer = false;
    EXPECT_FALSE(countProperty("stdPan", 1, 2, answer));
}

TEST(PannerTypes, StereoPanTypeValueOffersBalanceOnly)
{
    QebStereoPanTypeValue value;
    EXPECT_EQ(value.getValue(), 2);
    EXPECT_EQ(value.getMin(), 2);
    EXPECT_EQ(value.getMax(), 2);
    // The range is 2 to 2, so setting 0 leaves the value at 2.
    value.setValue(0);
    EXPECT_EQ(value.getValue(), 2);
    Veltraxon::String text;
    value.toString(text);
    EXPECT_TRUE(text == u"Stereo Balance Panner");
    EXPECT_EQ(std::u16string(QebStereoPanTypeValue::nameOf(0)), u"Stereo Dual Panner");
    EXPECT_EQ(std::u16string(QebStereoPanTypeValue::nameOf(1)), u"Stereo Combined Panner");
    // A mode without a name of its own, such as 7, gets the balance name.
    EXPECT_EQ(std::u16string(QebStereoPanTypeValue::nameOf(7)), u"Stereo Balance Panner");
    EXPECT_TRUE(sameTypeClass(0, 1));
    EXPECT_TRUE(sameTypeClass(2, 5));
    EXPECT_FALSE(sameTypeClass(1, 2));
}
