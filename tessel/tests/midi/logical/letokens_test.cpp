/*
 * Checks the lines a logical preset is made of (tokens, condition targets, action targets) and
 * leEventRef, the handle through which they reach an event. The first three tests make lines by
 * registered name, from parsed numbers and by cloning, and look at codes, bounded parameters and
 * who owns them. The last two send the same calls through a raw message, a MIDI event and another
 * kind of event, then sort note-offs from other messages. Objects from createInstance() and
 * clone() arrive with a reference that must be given back. A unique_ptr alias does this for most
 * of them, while some sources are released by hand in mid-test to show that the copy stands alone.
 */
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalsettings.h"

#include "base/object/fclass.h"
#include "base/values/ufloatvalue.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Ends a unique_ptr with releaseRef() instead of delete, because these objects are reference
// counted and may have other holders.
template <class T>
struct LeReleaser
{
    void operator()(T* object) const
    {
        if (object) object->releaseRef();
    }
};
template <class T>
using LeHeld = std::unique_ptr<T, LeReleaser<T>>;

} // namespace

TEST(LeTokens, RegistrationsAndDefaultOperations)
{
    struct Case
    {
        const char* name;
        const char* parent;
    };
    const Case cases[] = {
        {"leToken", "CmObject"},
        {"leConditionTarget", "leToken"},
        {"lePositionTarget", "leConditionTarget"},
        {"leTypesTarget", "leConditionTarget"},
        {"leMediaTypeTarget", "leConditionTarget"},
        {"leActionBase", "CmObject"},
        {"leActionTargetStart", "leActionBase"},
        {"leActionTargetColor", "leActionBase"},
    };
    for (const Case& c : cases)
    {
        LeHeld<CmObject> made(FClassRegistry::instance()->createInstance(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_STREQ(made->className(), c.name);
        // isA() would also pass for a more distant ancestor, so the next check asks the class
        // record for the direct parent by name. For lePositionTarget that is leConditionTarget,
        // not leToken.
        EXPECT_TRUE(made->isA(c.parent)) << c.name;
        EXPECT_STREQ(made->classInfo()->getParent()->getName(), c.parent) << c.name;
        LeHeld<CmObject> copy(made->clone());
        EXPECT_STREQ(copy->className(), c.name);
    }

    LogicalSettings::buildTables();
    leToken token;
    EXPECT_EQ(token.getCode(), 100);
    Veltraxon::String text;
    leToken andToken(103);
    // print() appends to the text, so both calls end up in one string. With true it writes the
    // word AND, with false And, and a blank follows the last word.
    EXPECT_TRUE(andToken.print(text, true));
    EXPECT_TRUE(andToken.print(text, false));
    EXPECT_EQ(std::u16string(text.text16()), u"AND And ");
    EXPECT_FALSE(leToken(200).print(text, true));

    leConditionTarget condition;
    std::vector<int32> codes{1, 2};
    condition.operators(codes);
    // The list is replaced, not extended: the 1 and 2 put in beforehand are gone and 221 alone is
    // left.
    EXPECT_EQ(codes, std::vector<int32>{221});
    EXPECT_FALSE(condition.print(text, true));
    EXPECT_FALSE(condition.evaluate(leEventRef()));
    EXPECT_EQ(condition.firstQuery(), 0);
    uint8 block[leConditionTarget::kContextSize];
    // Byte i holds i + 1, so a copy shifted by one place would show. Index 71 must read 72.
    for (int32 i = 0; i < leConditionTarget::kContextSize; ++i) block[i] = uint8(i + 1);
    condition.setContext(block);
    EXPECT_EQ(condition.getContext()[71], 72);

    leActionBase action;
    codes = {5};
    // The answer is false, yet the list has been rewritten from 5 to 355, so a caller cannot take
    // false to mean that its list is unchanged.
    EXPECT_FALSE(action.operations(codes));
    EXPECT_EQ(codes, std::vector<int32>{355});
    EXPECT_EQ(action.apply(leEventRef()), 0);

    struct Target
    {
        const char* name;
        int32 code;
    };
    for (const Target& t : {Target{"leActionTargetStart", 4000}, Target{"leActionTargetValue1", 4002},
                            Target{"leActionTargetValue3", 4004}, Target{"leActionTargetChannel", 4005},
                            Target{"leActionTargetLength", 4001}, Target{"leActionTargetTypes", 4006},
                            Target{"leActionTargetFlags", 4008}, Target{"leActionTargetTrackOp", 4012},
                            Target{"leActionTargetName", 4007}, Target{"leActionTargetTrim", 4013},
                            Target{"leActionTargetColor", 4014}})
    {
        LeHeld<CmObject> made(FClassRegistry::instance()->createInstance(t.name));
        // The cast is unchecked, so a name added to this list must belong to a class derived from
        // leActionBase.
        EXPECT_EQ(static_cast<leActionBase*>(made.get())->getTarget(), t.code) << t.name;
    }
    leActionTargetColor color;
    EXPECT_EQ(color.getOperation(), 312);
}

TEST(LeTokens, ActionsFromParsedNumbers)
{
    // Declared before the actions so that it outlives them: they keep the plain pointer they were
    // given and hand the same one back.
    CmObject preset;
    leActionTargetStart start(&preset, 303, 10.0, 20.0);
    EXPECT_EQ(start.getPreset(), &preset);
    EXPECT_EQ(start.getOperation(), 303);
    EXPECT_FLOAT_EQ(start.getParameter1()->getFloatValue(), 10.0f);
    EXPECT_FLOAT_EQ(start.getParameter2()->getFloatValue(), 20.0f);

    leActionTargetLength length(&preset, 304, 480.0, 960.0);
    EXPECT_EQ(length.getParameter1()->getValue(), 480);
    EXPECT_EQ(length.getParameter2()->getValue(), 0) << "only the first number";

    leActionTargetValue1 value(&preset, 312, 64.9, 300.0);
    // The fraction is cut off, not rounded: 64.9 gives 64.
    EXPECT_EQ(value.getParameter1()->getValue(), 64);
    EXPECT_EQ(value.getParameter2()->getValue(), 127) << "bounded by 0..127";

    leActionTargetChannel channel(&preset, 312, 3.0, 40.0);
    // Channels are stored from 0, so the sixteenth is 15, and 40 is bounded to that.
    EXPECT_EQ(channel.getParameter2()->getValue(), 15);

    leActionTargetTrim trim(&preset, 304, 5.7, 2.2);
    // The parameter can hold fractions, but the trim action cuts the parsed number first: 5.7
    // arrives as 5.
    EXPECT_FLOAT_EQ(trim.getParameter1()->getFloatValue(), 5.0f);

    leActionTargetColor color(&preset, 304, 9.8);
    EXPECT_EQ(color.getOperation(), 312) << "always set to a fixed value";
    EXPECT_TRUE(color.getParameter1()->isA("UStringValue"));
    // The one number passed goes into the second parameter, as 9.8 cut to 9, because the first
    // holds a string value.
    EXPECT_FLOAT_EQ(color.getParameter2()->getFloatValue(), 9.0f);

    leActionTargetFlags flags(&preset, 323, 1);
    EXPECT_EQ(flags.getParameter1()->getValue(), 1);
}

TEST(LeTokens, CopiedLinesOwnTheirValues)
{
    // Kept as a plain pointer because it is released in mid-test, while the copy lives on in its
    // holder.
    auto* source = new leValue1Target;
    source->setOperatorCode(204);
    source->setWord(9);
    source->setFlag(1);
    // The line takes over both new values, as the test never releases them. They differ in class
    // so that the last check on this line can show that a clone keeps the class of its parameter.
    source->setParameters(new LeUIntValue(0, 127), new LEMidiChannelValue(0, 15));
    source->getParameter1()->setValue(60);
    LeHeld<CmObject> copy(source->clone());
    auto* line = static_cast<leValue1Target*>(copy.get());
    EXPECT_EQ(line->getOperator(), 204);
    EXPECT_EQ(line->getWord(), 9);
    EXPECT_EQ(line->getFlag(), 1);
    ASSERT_NE(line->getParameter1(), nullptr);
    EXPECT_NE(line->getParameter1(), source->getParameter1());
    line->getParameter1()->setValue(70);
    EXPECT_EQ(source->getParameter1()->getValue(), 60) << "editing the copy leaves the source";
    source->releaseRef();
    EXPECT_EQ(line->getParameter1()->getValue(), 70) << "the copy outlives its source";
    EXPECT_TRUE(line->getParameter2()->isA("LEMidiChannelValue"));

    auto* types = new leTypesTarget;
    types->setText(u"x");
    types->setSecondFlag(3);
    LeHeld<CmObject> typesCopy(types->clone());
    types->releaseRef();
    EXPECT_EQ(std::u16string(static_cast<leTypesTarget*>(typesCopy.get())->getText().text16()), u"x");
    EXPECT_EQ(static_cast<leTypesTarget*>(typesCopy.get())->getSecondFlag(), 3);

    CmObject preset;
    auto* action = new leActionTargetStart(&preset, 303, 1.0, 2.0);
    action->word = 5;
    LeHeld<CmObject> actionCopy(action->clone());
    action->releaseRef();
    auto* copied = static_cast<leActionTargetStart*>(actionCopy.get());
    EXPECT_EQ(copied->word, 5);
    // The parameters are cloned but the preset is not: the copied action still points at the
    // source's preset.
    EXPECT_EQ(copied->getPreset(), &preset);
    EXPECT_FLOAT_EQ(copied->getParameter2()->getFloatValue(), 2.0f);
    Veltraxon::String text;
    EXPECT_TRUE(copied->parameterText(1, text));
    // The wording is left open, and it is enough that some text was written.
    EXPECT_FALSE(text.isEmpty());
}

TEST(LeEventRef, TheOperationsOverTheThreeKinds)
{
    // Status 0x93 is a note-on with channel index 3 in its low four bits. The table below
    // therefore expects 0x90 as the status and 3 as the channel.
    PMidiEvent message(0x93, 60, 100);
    message.setFourthByte(7);
    message.setTime(1.5);
    message.setLength(0.25);

    LeHeld<CmObject> made(FClassRegistry::instance()->createInstance("MMidiNote"));
    ASSERT_NE(made, nullptr);
    auto* note = static_cast<MMidiEvent*>(made.get());
    note->setChannel(3);
    note->setData1(60);
    note->setData2(100);
    note->setData3(7);
    note->setStart(1.5);
    note->setLength(0.25);

    LeHeld<CmObject> other(FClassRegistry::instance()->createInstance("MRangeMarkerEvent"));
    ASSERT_NE(other, nullptr);
    auto* marker = static_cast<MEvent*>(other.get());
    marker->setStart(1.5);
    marker->setLength(0.25);

    struct Kind
    {
        const char* what;
        leEventRef ref;
        double value1, value2, value3, channel, status;
        bool setterAnswer, positionAnswer;
    };
    // The last two columns are the setters' answers, and these do not say whether something
    // changed. The MIDI event answers false throughout, yet its note ends with 127, channel 15 and
    // start 2.0. The other event answers true for a value and a channel it does not have.
    const Kind kinds[] = {
        {"raw message", leEventRef::ofMessage(&message), 60, 100, 7, 3, 0x90, true, true},
        {"MIDI event", leEventRef::ofMidiEvent(note), 60, 100, 7, 3, 0x90, false, false},
        {"other event", leEventRef::ofOther(marker), 0, 0, 0, 0, 0, true, false},
    };
    // The rows are const and the setters still work, since they write to the event behind the
    // reference. The getters come first, because the setters below overwrite what they read.
    for (const Kind& k : kinds)
    {
        EXPECT_DOUBLE_EQ(k.ref.getPosition(), 1.5) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getLength(), 0.25) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getValue1(), k.value1) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getValue2(), k.value2) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getValue3(), k.value3) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getChannel(), k.channel) << k.what;
        EXPECT_DOUBLE_EQ(k.ref.getStatus(), k.status) << k.what;
        EXPECT_EQ(k.ref.setValue1(300.7), k.setterAnswer) << k.what;
        EXPECT_EQ(k.ref.setChannel(20.0), k.setterAnswer) << k.what;
        EXPECT_EQ(k.ref.setPosition(2.0), k.positionAnswer) << k.what;
        EXPECT_EQ(k.ref.setLength(0.5), k.positionAnswer) << k.what;
    }
    EXPECT_EQ(message.getData1(), 127) << "300.7 bounded to a data byte";
    EXPECT_EQ(message.getChannel(), 15);
    EXPECT_DOUBLE_EQ(message.getTime(), 2.0);
    EXPECT_EQ(note->getData1(), 127);
    EXPECT_EQ(note->getChannel(), 15);
    EXPECT_DOUBLE_EQ(note->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(marker->getStart(), 1.5) << "another event is left alone";

    // System messages keep their status.
    PMidiEvent clock(0xF8);
    EXPECT_TRUE(leEventRef::ofMessage(&clock).setChannel(3.0));
    // In a system message the low four bits belong to the status and are no channel. Writing
    // channel 3 there would turn 0xF8 into 0xF3, so setChannel() answers true and leaves the byte
    // alone. getStatus() likewise keeps all eight bits here, unlike with 0x93.
    EXPECT_EQ(clock.getStatusByte(), 0xF8);
    EXPECT_DOUBLE_EQ(leEventRef::ofMessage(&clock).getStatus(), 0xF8);
}

TEST(LeEventRef, NoteOffs)
{
    struct Case
    {
        uint8 status;
        uint8 value2;
        bool noteOff;
    };
    // A note-on with velocity 0 counts as a note-off on channel 0 and channel 5 alike, and 0x80
    // counts with its velocity of 64. A zero second value in another kind, such as 0xA0 or 0xB0,
    // does not.
    for (const Case& c : {Case{0x90, 0, true}, Case{0x95, 0, true}, Case{0x90, 1, false}, Case{0x80, 64, true},
                          Case{0xA0, 0, false}, Case{0xB0, 0, false}})
    {
        PMidiEvent message(c.status, 60, c.value2);
        EXPECT_EQ(leEventRef::ofMessage(&message).isNoteOff(), c.noteOff) << int(c.status) << " " << int(c.value2);
    }
    EXPECT_FALSE(leEventRef().isTrackEvent());
}
