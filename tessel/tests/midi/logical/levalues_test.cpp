/*
 * Checks the values behind the parameters of logical lines: their ranges, the words they show, the
 * words they read and their archive form. leMade() makes a value from its registered name, and
 * leText() turns toString() into a string that can be compared. Reading a word sets a number that
 * is bounded like a typed one, so several cases read a word whose number lies outside the range
 * and expect the nearest limit. The round trips write in an inner scope, go back to the start of
 * the stream and read with a second archive into a fresh value.
 */
#include "midi/logical/levalues.h"
#include "midi/logical/logicalsettings.h"

#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The caller gets the reference and must release it. Null comes back when no object was made or
// when it is not a UValue.
UValue* leMade(const char* name)
{
    CmObject* made = FClassRegistry::instance()->createInstance(name);
    return made && made->isA("UValue") ? static_cast<UValue*>(made) : nullptr;
}

// The text given as before is in the string when toString() runs, which tells a value that writes
// an empty text from one that writes nothing: the first loses "kept", the second leaves it.
std::u16string leText(const UValue& value, const char16* before = u"")
{
    Veltraxon::String text(before);
    value.toString(text);
    return text.text16();
}

struct LeTimeReleaser
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
using LeHeldTime = std::unique_ptr<LeTTimeValue, LeTimeReleaser>;

} // namespace

TEST(LeValues, MadeByNameWithTheirRanges)
{
    struct Case
    {
        const char* name;
        const char* parent;
        int32 minimum;
        int32 maximum;
    };
    const Case cases[] = {
        {"LeUIntValue", "UIntValue", 0, 1},          {"LeUFloatValue", "UFloatValue", 0, 1},
        {"LeTypeValue", "UIntValue", 0, 7},          {"LEMidiChannelValue", "LeUIntValue", 0, 15},
        {"LeContainerTypeValue", "UIntValue", 0, 3}, {"LeMediaTypeValue", "UIntValue", 0, 5},
        {"LeGenericOpValue", "UIntValue", 0, 2},     {"LeDomainTypeValue", "UIntValue", 0, 3},
        {"LeFlagsValue", "LeUIntValue", 0, 1},       {"LeAllroundValue", "LeUIntValue", 0, 15},
        {"LeHistoryValue", "UIntValue", 0, 4},
    };
    // Each row is tried with the number 1, which lies inside all these ranges, even the narrowest,
    // 0 to 1.
    for (const Case& c : cases)
    {
        UValue* value = leMade(c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_STREQ(value->className(), c.name);
        EXPECT_TRUE(value->isA(c.parent)) << c.name;
        EXPECT_STREQ(value->classInfo()->getParent()->getName(), c.parent) << c.name;
        EXPECT_EQ(value->getMin(), c.minimum) << c.name;
        EXPECT_EQ(value->getMax(), c.maximum) << c.name;

        // A clone keeps the range and the number, and the archive round trip
        // gives a fresh instance the same.
        value->setValue(1);
        CmObject* copy = value->clone();
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_STREQ(copy->className(), c.name);
        EXPECT_EQ(static_cast<UValue*>(copy)->getMax(), c.maximum) << c.name;
        // Compared with the source's getValue() and not with 1, because LeTypeValue is set by
        // index but answers with a status number.
        EXPECT_EQ(static_cast<UValue*>(copy)->getValue(), value->getValue()) << c.name;
        copy->releaseRef();

        FMemoryStream stream;
        {
            // The writing archive lives in a scope of its own, so it is gone before the stream is
            // rewound and read.
            FNewArchive archive(&stream, true);
            EXPECT_TRUE(value->writeBinary(archive)) << c.name;
        }
        stream.seek(0, 0, nullptr);
        UValue* back = leMade(c.name);
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(back->readBinary(archive)) << c.name;
        EXPECT_EQ(back->getMax(), c.maximum) << c.name;
        EXPECT_EQ(back->getValue(), value->getValue()) << c.name;
        EXPECT_EQ(leText(*back), leText(*value)) << c.name;
        back->releaseRef();
        value->releaseRef();
    }
}

TEST(LeValues, WordsShownAndRead)
{
    LogicalSettings::buildTables();
    // The upper limit is raised from the default 7 to 9 so that index 8, the audio event, can be
    // set.
    LeTypeValue type(0, 9);
    type.setValue(3);
    EXPECT_EQ(leText(type), u"Program Change");
    // setValue() takes an index while getValue() gives the number that index stands for: 3 gives
    // 192, the status of a program change. getIndex() gives the index back.
    EXPECT_EQ(type.getValue(), 192);
    type.setValue(8);
    EXPECT_EQ(leText(type), u"Audio Event");
    EXPECT_EQ(type.getValue(), 112);
    type.fromString(u"Sysex");
    EXPECT_EQ(type.getIndex(), 6);
    type.fromString(u"sysex");
    EXPECT_EQ(type.getIndex(), 6) << "compared case-sensitively";
    type.fromString(nullptr);
    // A null text, like a word that matches nothing, leaves the index at 6.
    EXPECT_EQ(type.getIndex(), 6);
    // A word read from a text is told to the controller, as a typed value is.
    struct Controller : CmObject
    {
        void update(CmObject* sender, int32) override
        {
            if (sender) ++heard;
        }
        int32 heard = 0;
    } controller;
    type.setController(&controller, 1, false);
    type.fromString(u"Note");
    EXPECT_EQ(type.getIndex(), 0);
    // At least one message is asked for, so the number of notifications per change is left open.
    EXPECT_GE(controller.heard, 1);
    // The value was declared before the controller and is destroyed after it, so it must let go of
    // the pointer here.
    type.setController(nullptr, 0, false);

    LEMidiChannelValue channel(0, 15);
    // Stored from 0 and shown from 1: number 0 reads "1".
    EXPECT_EQ(leText(channel), u"1");
    struct ChannelCase
    {
        const char16* text;
        int32 result;
    };
    // The rows run in order on one value. "16" gives 15, "17" would give 16 and is bounded to 15,
    // and "0" leaves that 15 in place. In "ab 5" the letters are skipped and 5 gives 4, which
    // "none" then leaves alone.
    for (const ChannelCase& c : {ChannelCase{u"16", 15}, ChannelCase{u"17", 15}, ChannelCase{u"0", 15},
                                 ChannelCase{u"ab 5", 4}, ChannelCase{u"none", 4}})
    {
        channel.fromString(c.text);
        // The 16-bit text is narrowed for the failure message. The texts are plain ASCII, so no
        // character is lost.
        EXPECT_EQ(channel.getValue(), c.result) << std::string(c.text, c.text + std::char_traits<char16>::length(c.text));
    }

    struct OpCase
    {
        int32 operation;
        int32 number;
        const char16* text;
    };
    // The operation picks the pair of words: number 1 is "Close" under 331 but "Disable" under
    // 332. Under 345 and 346 the text is emptied, so "kept" goes.
    for (const OpCase& c : {OpCase{331, 0, u"Open"}, OpCase{331, 1, u"Close"}, OpCase{332, 1, u"Disable"},
                            OpCase{332, 0, u"Enable"}, OpCase{336, 2, u"Toggle"}, OpCase{345, 1, u""},
                            OpCase{346, 0, u""}})
    {
        LeGenericOpValue op(0, 2, c.operation);
        op.setValue(c.number);
        EXPECT_EQ(leText(op, u"kept"), std::u16string(c.text)) << c.operation << " " << c.number;
    }
    LeGenericOpValue op;
    EXPECT_EQ(op.getOperation(), 332);
    op.fromString(u"Close");
    // Reading is not tied to the value's own operation: this one has 332, whose words are Enable
    // and Disable, and still takes "Close" as 1.
    EXPECT_EQ(op.getValue(), 1);
    op.fromString(u"whatever");
    EXPECT_EQ(op.getValue(), 2) << "3 bounded by the range";

    LeDomainTypeValue domain;
    domain.fromString(u"Sec");
    EXPECT_EQ(domain.getValue(), 1);
    domain.fromString(u"Bars");
    EXPECT_EQ(domain.getValue(), 3);

    // The wider range lets 7 through, a number without a word, which shows as "Unknown". The
    // default range ends at 4.
    LeHistoryValue history(0, 7);
    history.setValue(7);
    EXPECT_EQ(leText(history), u"Unknown");
    LeHistoryValue bounded;
    bounded.fromString(u"Note is playing");
    EXPECT_EQ(bounded.getValue(), 4);
    bounded.fromString(u"Channel");
    EXPECT_EQ(bounded.getValue(), 3);

    LeContainerTypeValue container;
    container.setValue(2);
    EXPECT_EQ(leText(container), u"Part");
    container.fromString(nullptr);
    container.fromString(u"Nothing");
    // Neither the null text nor the unknown word changed the number. LeGenericOpValue differs
    // here, as an unknown word moves it to its upper limit.
    EXPECT_EQ(container.getValue(), 2);
    LeContainerTypeValue wide(0, 9);
    wide.setValue(7);
    EXPECT_EQ(leText(wide, u"kept"), u"kept") << "an out-of-range number writes nothing";

    LeMediaTypeValue media;
    media.fromString(u"Arranger");
    EXPECT_EQ(media.getValue(), 5);
    EXPECT_EQ(leText(media), u"Arranger");

    LeFlagsValue flags;
    flags.fromString(u"Event is selected");
    EXPECT_EQ(flags.getValue(), 1);
    EXPECT_EQ(leText(flags), u"Event is selected");
    flags.fromString(u"Event is locked");
    EXPECT_EQ(flags.getValue(), 1) << "the locked flag is not offered";
}

TEST(LeValues, TheAllroundValue)
{
    LeAllroundValue wide(0, 255);
    wide.fromString(u"Pitchbend");
    EXPECT_EQ(wide.getValue(), 224);
    // A number with a word shows both, number first, as 224 and 176 do. 200 has no word and shows
    // alone.
    EXPECT_EQ(leText(wide), u"224/Pitchbend");
    wide.fromString(u"176");
    EXPECT_EQ(leText(wide), u"176/Controller");
    wide.fromString(u"200");
    EXPECT_EQ(leText(wide), u"200");
    wide.fromString(u"64");
    EXPECT_EQ(wide.getValue(), 64);
    const std::u16string shown = leText(wide);
    EXPECT_EQ(shown.substr(0, 3), u"64/");
    EXPECT_GT(shown.size(), 3u) << "followed by the note name";
    wide.fromString(u"nothing");
    EXPECT_EQ(wide.getValue(), 0) << "-1 bounded to the minimum";

    LeAllroundValue narrow(0, 15);
    narrow.fromString(u"Pitchbend");
    // The word is found as 224 and then bounded, so the narrow value ends at 15 instead of
    // refusing the text.
    EXPECT_EQ(narrow.getValue(), 15);
}

TEST(LeValues, TheTimeValues)
{
    for (const char* name : {"LeTTimeValue", "LeTTimeDiffValue"})
    {
        UValue* value = leMade(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_STREQ(value->className(), name);
        value->releaseRef();
    }
    LeTTimeValue time;
    EXPECT_EQ(time.getTime().domain.getType(), TTimeDomain::kSeconds);
    EXPECT_DOUBLE_EQ(time.getTime().value, 0.0);
    time.setMinTime(TTime(TTimeDomain::kSeconds, 1.0, 0.0));
    time.setMaxTime(TTime(TTimeDomain::kSeconds, 1.0, 50.0));
    // 12.5 lies inside the limits just set, so the number read back shows the storing alone and no
    // bounding.
    time.setTime(TTime(TTimeDomain::kSeconds, 1.0, 12.5));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(time.writeBinary(archive));
    }
    stream.seek(0, 0, nullptr);
    LeTTimeValue back;
    {
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(back.readBinary(archive));
    }
    EXPECT_DOUBLE_EQ(back.getTime().value, 12.5);
    TTime maximum;
    back.getMaxTime(maximum);
    // The limits travel in the record with the time: the fresh value takes its maximum of 50 from
    // the stream.
    EXPECT_DOUBLE_EQ(maximum.value, 50.0);
    LeHeldTime copy(static_cast<LeTTimeValue*>(back.clone()));
    EXPECT_DOUBLE_EQ(copy->getTime().value, 12.5);

    LeTTimeDiffValue difference(TTime(TTimeDomain::kSeconds, 1.0, 3.0));
    // setTimes() replaces the start of 3.0 given to the constructor. The difference is 9.7 - 2.0 =
    // 7.7, which getValue() cuts to 7.
    difference.setTimes(TTime(TTimeDomain::kSeconds, 1.0, 2.0), TTime(TTimeDomain::kSeconds, 1.0, 9.7));
    EXPECT_EQ(difference.getValue(), 7) << "the difference, truncated";
    FMemoryStream second;
    {
        FNewArchive archive(&second, true);
        EXPECT_TRUE(difference.writeBinary(archive));
    }
    second.seek(0, 0, nullptr);
    LeTTimeDiffValue loaded;
    FNewArchive archive(&second, false);
    EXPECT_TRUE(loaded.readBinary(archive));
    EXPECT_DOUBLE_EQ(loaded.getStart().value, 2.0);
    EXPECT_EQ(loaded.getValue(), 7);
}

TEST(LeValues, ADamagedRecordReadsZeroes)
{
    FMemoryStream stream;
    // The record holds four bytes, enough for the minimum, which comes first. The range starts as
    // 5 to 9 so that a limit left unread could not pass for the expected 2 or 0.
    stream.writeInt32(2);
    stream.seek(0, 0, nullptr);
    LeUIntValue value(5, 9);
    FNewArchive archive(&stream, false);
    EXPECT_TRUE(value.readBinary(archive));
    EXPECT_EQ(value.getMin(), 2) << "the missing maximum and number read 0";
    EXPECT_EQ(value.getMax(), 0);
}
