/*
 * Checks how the conditions of a logical preset decide whether a raw message, an event or no
 * subject at all matches. A line comes from the preset's factory or is built directly, gets a
 * comparison code and two parameters, and then evaluates a leEventRef that wraps the subject.
 * Choosing the comparison comes first, since that step can replace or reset the parameters. Lines
 * also depend on a context block, which carries the preset and the real-time flag and changes both
 * results and the comparisons offered. Most tests run a table of cases, building new condition
 * lines for each row so that no state passes between rows.
 */
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "tessel/tests/model/support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

// Gives back one reference instead of deleting, because the objects held here are reference
// counted and may have other holders.
template <class T>
struct LeConditionReleaser
{
    void operator()(T* object) const
    {
        // unique_ptr never calls its deleter with null, so this check matters only for a direct
        // call.
        if (object) object->releaseRef();
    }
};
// The holder takes over a reference the caller already owns, such as the one from createInstance,
// createCondition or new; it adds none of its own.
template <class T>
using LeConditionHeld = std::unique_ptr<T, LeConditionReleaser<T>>;

// An unknown class name is reported and gives an empty holder. EXPECT does not stop the calling
// test, so a caller that dereferences the result relies on the name being registered as a kind of
// MEvent.
LeConditionHeld<MEvent> makeEvent(const char* className)
{
    CmObject* made = FClassRegistry::instance()->createInstance(className);
    EXPECT_NE(made, nullptr) << className;
    EXPECT_TRUE(made == nullptr || made->isA("MEvent")) << className;
    return LeConditionHeld<MEvent>(static_cast<MEvent*>(made));
}

// A condition made the way the preset's factory makes it, with its comparison
// installed and the two parameters set.
LeConditionHeld<leConditionTarget> makeCondition(logicalPreset& preset, int32 target, int32 comparison, int32 first,
                                        int32 second)
{
    LeConditionHeld<leConditionTarget> line(preset.createCondition(target, comparison));
    EXPECT_NE(line, nullptr) << target;
    // The ASSERT macros need a function returning void, so a null line is passed back here and
    // left to the caller to assert on.
    if (!line) return line;
    // Must run before the values are set: changing the comparison may rebuild the parameters with
    // their defaults, and values set earlier would be lost.
    line->setOperator(0, comparison);
    line->getParameter1()->setValue(first);
    line->getParameter2()->setValue(second);
    return line;
}

} // namespace

TEST(LeConditionCompare, RoundsToThreeDecimalsThenTruncatesAndDecidesItsCodes)
{
    // NaN equals nothing, itself included, so a plain floating-point comparison with 0 would fail;
    // the table expects it to count as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        int32 code;
        // The subject's number is a; b and c are the two parameters, and c matters only to the
        // ranges.
        double a, b, c;
        int32 expected;
    };
    // Ranges are half open: inside 60 to 72 means 60 <= a < 72, and outside is its exact
    // complement, so 72 is outside and 60 is not. Code 213 compares places in the octave: 60
    // leaves 0 after division by 12, 61 leaves 1. Code 215 asks for a multiple, with a zero
    // divisor reported as undecided. The last row matters because the lowest int32 % -1 is
    // undefined in C++, as is converting 1e300 to an int32 without saturating.
    const Case cases[] = {
        {"63.9996 compares as 64", 200, 63.9996, 64, 0, 1},
        {"63.9 compares as 63", 200, 63.9, 63, 0, 1},
        {"63.9 is not 64", 200, 63.9, 64, 0, 0},
        {"-0.7 compares as 0", 200, -0.7, 0, 0, 1},
        {"unequal", 201, 5, 6, 0, 1},
        {"bigger", 202, 6, 5, 0, 1},
        {"bigger is strict", 202, 5, 5, 0, 0},
        {"bigger or equal", 203, 5, 5, 0, 1},
        {"less", 204, 4, 5, 0, 1},
        {"less or equal", 205, 5, 5, 0, 1},
        {"less or equal, above", 205, 6, 5, 0, 0},
        {"inside holds its low end", 207, 60, 60, 72, 1},
        {"inside holds 71", 207, 71, 60, 72, 1},
        {"inside excludes its high end", 207, 72, 60, 72, 0},
        {"inside bar range alike", 206, 59, 60, 72, 0},
        {"outside holds the high end", 209, 72, 60, 72, 1},
        {"outside holds 59", 209, 59, 60, 72, 1},
        {"outside excludes the low end", 209, 60, 60, 72, 0},
        {"outside bar range alike", 208, 71, 60, 72, 0},
        {"note equal: 12 is C", 213, 12, 0, 0, 1},
        {"note equal: 24 is C", 213, 24, 0, 0, 1},
        {"note equal: 60 is C", 213, 60, 0, 0, 1},
        {"note equal: 61 is not", 213, 61, 0, 0, 0},
        {"each 3 on 9", 215, 9, 3, 0, 1},
        {"each 3 on 10", 215, 10, 3, 0, 0},
        {"each by 0 is undecided", 215, 10, 0, 0, -1},
        {"contains is the name's", 210, 1, 1, 0, -1},
        {"all types is the target's", 214, 1, 1, 0, -1},
        {"no comparison", 221, 1, 1, 0, -1},
        {"an unknown code", -1, 1, 1, 0, -1},
        {"huge numbers saturate", 200, 1e300, 2147483647.0, 0, 1},
        {"huge negatives saturate", 200, -1e300, -2147483648.0, 0, 1},
        {"NaN compares as 0", 200, nan, 0, 0, 1},
        {"every other of the lowest number", 215, -2147483648.0, -1, 0, 1},
    };
    for (const Case& each : cases)
        EXPECT_EQ(leConditionTarget::compareValues(each.code, each.a, each.b, each.c), each.expected) << each.what;
}

// Value 1, 2, 3 and Channel over a raw message and a MIDI event of a part,
// under the comparisons the targets offer.
TEST(LeConditionTargets, NumberTargetsTimesComparisonsOverMessagesAndEvents)
{
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    // Status 0x93 is a note on whose low four bits hold channel 3, counted from zero, which
    // matches setChannel(3) on the event below.
    PMidiEvent message(0x93, 61, 100);
    // Value 3 of a raw message is read from its fourth byte; the event keeps the same number in
    // its third data field.
    message.setFourthByte(7);
    LeConditionHeld<CmObject> made(FClassRegistry::instance()->createInstance("MMidiNote"));
    ASSERT_NE(made, nullptr);
    auto* note = static_cast<MMidiEvent*>(made.get());
    note->setChannel(3);
    note->setData1(61);
    note->setData2(100);
    note->setData3(7);
    // Both subjects carry the same four numbers, so one expected column serves both, and a
    // difference between the two ways of reading them shows up as a failure.
    const leEventRef subjects[] = {leEventRef::ofMessage(&message), leEventRef::ofMidiEvent(note)};

    // Rows sit close to the limits. For value 1, which is 61, the range 62 to 72 fails just below
    // its low end; for value 3, which is 7, the range 0 to 7 fails because the high end is
    // excluded.
    struct Case
    {
        int32 target, comparison, first, second;
        bool expected;
    };
    // Values: value 1 61, value 2 100, value 3 7, channel 3.
    const Case cases[] = {
        {4002, 200, 61, 0, true},     {4002, 201, 61, 0, false},   {4002, 202, 60, 0, true},
        {4002, 203, 62, 0, false},    {4002, 204, 62, 0, true},    {4002, 205, 60, 0, false},
        {4002, 207, 60, 62, true},    {4002, 207, 62, 72, false},  {4002, 209, 60, 62, false},
        {4002, 209, 62, 72, true},    {4002, 213, 1, 0, true},     {4002, 213, 0, 0, false},
        {4003, 200, 100, 0, true},    {4003, 202, 100, 0, false},  {4003, 207, 90, 101, true},
        {4003, 209, 90, 101, false},  {4003, 204, 101, 0, true},   {4003, 205, 99, 0, false},
        {4004, 200, 7, 0, true},      {4004, 201, 7, 0, false},    {4004, 207, 0, 7, false},
        {4004, 203, 7, 0, true},      {4005, 200, 3, 0, true},     {4005, 201, 3, 0, false},
        {4005, 207, 0, 4, true},      {4005, 209, 4, 15, true},    {4005, 202, 3, 0, false},
    };
    for (const leEventRef& subject : subjects)
        for (const Case& each : cases)
        {
            // A fresh line for each subject and row keeps an earlier evaluation from influencing
            // the next one.
            auto line = makeCondition(*preset, each.target, each.comparison, each.first, each.second);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->evaluate(subject), each.expected)
                << "target " << each.target << " comparison " << each.comparison << " " << each.first << ".."
                << each.second << (subject.message ? " on a message" : " on an event");
        }
}

TEST(LeConditionTargets, ComparisonsOfferedEndWithTheEndCodeAndAreEachDecided)
{
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    // No real-time context is set on these lines. Under one, Position offers the end code alone
    // and the size check below would fail.
    for (int32 target : {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010, 4011})
    {
        LeConditionHeld<leConditionTarget> line(preset->createCondition(target, 221));
        ASSERT_NE(line, nullptr) << target;
        std::vector<int32> codes;
        line->operators(codes);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), leConditionTarget::kEndOfCodes) << target;
        EXPECT_GT(codes.size(), 1u) << target << " offers a comparison";
        // The loop includes the closing end code, so installing that one must also leave both
        // parameters in place.
        for (int32 code : codes)
        {
            // Installing any offered comparison gives both parameters.
            line->setOperator(0, code);
            EXPECT_EQ(line->getOperator(), code);
            EXPECT_NE(line->getParameter1(), nullptr) << target << " " << code;
            EXPECT_NE(line->getParameter2(), nullptr) << target << " " << code;
        }
    }
    EXPECT_EQ(preset->createCondition(4012, 200), nullptr) << "a track operation is no condition";
    EXPECT_EQ(preset->createCondition(4016, 200), nullptr);
}

// Code 221 stands for no comparison chosen. Most constructors here replace it with a default of
// their own, 200 for Value 1 and 202 for Length, while the property target keeps it and so cannot
// match yet.
TEST(LeConditionTargets, ConstructorsChooseAComparisonButPropertyWaitsForOne)
{
    EXPECT_EQ(leValue1Target(221, 0, 0).getOperator(), 200);
    EXPECT_EQ(leTypesTarget(221, 0, 0).getOperator(), 200);
    EXPECT_EQ(leLengthTarget(221, 0, 0).getOperator(), 202);
    EXPECT_EQ(leFlagsTarget(221, 0, 0).getOperator(), 221);
    EXPECT_EQ(leValue2Target(205, 0, 0).getOperator(), 205) << "a chosen comparison stays";

    // A property line inserted into a list is never true until one is chosen.
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    ASSERT_TRUE(preset->insertCondition(4008, 0));
    // The list keeps this line, so the pointer is borrowed and must not go into a releasing
    // holder.
    auto* line = static_cast<leConditionTarget*>(preset->getConditions().at(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getOperator(), 221);
    auto selected = makeEvent("MMidiNote");
    // Both properties are switched on so that either would match under a working comparison; the
    // false results below can then come only from code 221.
    selected->setSelected(true);
    selected->setMuted(true);
    for (int32 property : {0, 1})
    {
        line->getParameter1()->setValue(property);
        EXPECT_FALSE(line->evaluate(leEventRef::ofMidiEvent(static_cast<MMidiEvent*>(selected.get()))));
    }
    line->setOperator(0, 211);
    // Set again after setOperator, because the parameter's value is not relied on to survive a
    // change of comparison.
    line->getParameter1()->setValue(1);
    EXPECT_TRUE(line->evaluate(leEventRef::ofMidiEvent(static_cast<MMidiEvent*>(selected.get()))));
    // Code 211 holds when the event has the property and 212 when it lacks it, so the same
    // selected event now fails.
    line->setOperator(0, 212);
    line->getParameter1()->setValue(1);
    EXPECT_FALSE(line->evaluate(leEventRef::ofMidiEvent(static_cast<MMidiEvent*>(selected.get()))));
}

// Evaluating a type condition can alter its subject: a match on a note on with velocity 0 rewrites
// the status, here from 0x92 to 0x82, keeping the channel bits.
TEST(LeConditionTargets, TypeNoteMatchesNoteOnsNoteOffsAndTurnsALiveVelocityZeroIntoANoteOff)
{
    struct Case
    {
        const char* what;
        uint8 status, velocity;
    };
    const Case notes[] = {{"note on", 0x92, 100}, {"note off", 0x82, 64}, {"velocity 0", 0x92, 0}};
    for (const Case& each : notes)
    {
        leTypesTarget equal(200, 0, 0);
        leTypesTarget unequal(201, 0, 0);
        // The constructor's 0 reads back as the status 0x90, so that argument is a choice among
        // types and not a status byte. The 2 used further down selects controllers, status 0xB0,
        // in the same way.
        ASSERT_EQ(equal.getParameter1()->getValue(), 0x90);
        PMidiEvent message(each.status, 60, each.velocity);
        // The unequal line has to go first. The equal line may rewrite the message, and the check
        // that a failed condition leaves the status alone would then see the changed byte.
        EXPECT_FALSE(unequal.evaluate(leEventRef::ofMessage(&message))) << each.what;
        EXPECT_EQ(message.getStatusByte(), each.status) << "a condition that fails changes nothing";
        EXPECT_TRUE(equal.evaluate(leEventRef::ofMessage(&message))) << each.what;
        if (each.velocity == 0)
            EXPECT_EQ(message.getStatusByte(), 0x82) << "a note off on the same channel";
        else
            EXPECT_EQ(message.getStatusByte(), each.status);
    }
    leTypesTarget controller(200, 2, 0);
    PMidiEvent note(0x90, 60, 100);
    PMidiEvent change(0xB0, 7, 100);
    EXPECT_FALSE(controller.evaluate(leEventRef::ofMessage(&note)));
    EXPECT_TRUE(controller.evaluate(leEventRef::ofMessage(&change)));
}

// For project types the object's class decides, not a status byte. Without an object even the
// unequal comparison is false, so it is not simply the negation of equal.
TEST(LeConditionTargets, TypeOfAProjectClassTestsTheObjectsClass)
{
    leTypesTarget audio(200, 8, 0); // "Audio Event"
    leTypesTarget notAudio(201, 8, 0);
    auto part = makeEvent("MMidiPartEvent");
    EXPECT_FALSE(audio.evaluate(leEventRef::ofOther(part.get())));
    EXPECT_TRUE(notAudio.evaluate(leEventRef::ofOther(part.get())));
    EXPECT_FALSE(notAudio.evaluate(leEventRef())) << "no subject, no class to test";
}

TEST(LeConditionTargets, AllTypesHoldsAlsoWithoutASubject)
{
    // An empty reference stands for no subject. Code 214 asks nothing of the subject and therefore
    // still holds, while the comparisons below have nothing to inspect and fail.
    const leEventRef nothing;
    EXPECT_TRUE(leTypesTarget(214, 0, 0).evaluate(nothing));
    EXPECT_TRUE(leMediaTypeTarget(214, 0, 0).evaluate(nothing));
    EXPECT_TRUE(leContainerTypeTarget(214, 0, 0).evaluate(nothing));
    // The others need a subject object.
    EXPECT_FALSE(leMediaTypeTarget(200, 1, 0).evaluate(nothing));
    EXPECT_FALSE(leContainerTypeTarget(200, 3, 0).evaluate(nothing));
    EXPECT_FALSE(leNameTypeTarget(200, 0, 0).evaluate(nothing));
    EXPECT_FALSE(leFlagsTarget(211, 1, 0).evaluate(nothing));
}

// Media types may overlap: a transpose event satisfies both marker (3) and transpose (4), but a
// plain marker satisfies only the first of these. Container kinds keep parts (2) and events (3)
// apart.
TEST(LeConditionTargets, MediaTypesNestMarkerOverTransposeAndContainersByKind)
{
    auto marker = makeEvent("MMarkerEvent");
    auto transpose = makeEvent("MTransposeEvent");
    auto transposeTrack = makeEvent("MTransposeTrackEvent");
    auto note = makeEvent("MMidiNote");
    auto midiPart = makeEvent("MMidiPartEvent");
    struct Case
    {
        const char* what;
        MEvent* subject;
        int32 media;
        bool expected;
    };
    const Case cases[] = {
        {"marker is a marker", marker.get(), 3, true},
        {"transpose is a marker", transpose.get(), 3, true},
        {"transpose track is a marker", transposeTrack.get(), 3, true},
        {"transpose is a transpose", transpose.get(), 4, true},
        {"marker is no transpose", marker.get(), 4, false},
        {"transpose is no arranger", transpose.get(), 5, false},
        {"marker is no arranger", marker.get(), 5, false},
        {"a note is MIDI", note.get(), 1, true},
        {"a MIDI part is MIDI", midiPart.get(), 1, true},
        {"a note is no audio", note.get(), 0, false},
        {"beyond the media types", note.get(), 6, false},
    };
    for (const Case& each : cases)
    {
        leMediaTypeTarget line(200, 0, 0);
        // The upper limit is raised before the value is set, so that 6 is a permitted value and
        // the last row tests a number beyond the known media types.
        line.getParameter1()->setMax(6);
        line.getParameter1()->setValue(each.media);
        EXPECT_EQ(line.evaluate(leEventRef::ofOther(each.subject)), each.expected) << each.what;
    }

    auto track = makeEvent("MTrackEvent");
    struct Container
    {
        const char* what;
        MEvent* subject;
        int32 kind;
        bool expected;
    };
    const Container containers[] = {
        {"a part is a part", midiPart.get(), 2, true},
        {"a part is no event", midiPart.get(), 3, false},
        {"a note is an event", note.get(), 3, true},
        {"a note is no part", note.get(), 2, false},
    };
    for (const Container& each : containers)
    {
        leContainerTypeTarget line(200, each.kind, 0);
        EXPECT_EQ(line.evaluate(leEventRef::ofOther(each.subject)), each.expected) << each.what;
    }
    // makeEvent has already recorded a failure if there is no track; this only avoids evaluating a
    // null subject.
    if (track)
    {
        leContainerTypeTarget isTrack(200, 1, 0);
        EXPECT_TRUE(isTrack.evaluate(leEventRef::ofOther(track.get())));
    }
}

TEST(LeConditionTargets, NameContainsIgnoresCaseAndEqualDoesNot)
{
    auto part = makeEvent("MMarkerEvent");
    part->setName(u"SLAP BASS 2");
    // Builds a line with its comparison and search text. Parameter 1 of a name condition holds a
    // string value, hence the cast before setString.
    auto named = [](int32 comparison, const char16* text) {
        auto line = std::make_unique<leNameTypeTarget>(comparison, 0, 0);
        static_cast<UStringValue*>(line->getParameter1())->setString(text);
        return line;
    };
    const leEventRef subject = leEventRef::ofOther(part.get());
    EXPECT_TRUE(named(210, u"bass")->evaluate(subject));
    EXPECT_FALSE(named(210, u"bass 3")->evaluate(subject));
    EXPECT_FALSE(named(200, u"slap bass 2")->evaluate(subject));
    EXPECT_TRUE(named(200, u"SLAP BASS 2")->evaluate(subject));
    EXPECT_FALSE(named(201, u"SLAP BASS 2")->evaluate(subject)) << "no other comparison holds";
    part->setName(u"");
    EXPECT_FALSE(named(210, u"")->evaluate(subject)) << "an empty name matches nothing";
}

// The counter has two modes. Under 215 it hands its second parameter to the preset as divisor and
// holds at once; under other comparisons it counts its own evaluations and compares that count.
TEST(LeConditionTargets, TheEventCounterSetsTheDivisorUnderEachAndCountsOtherwise)
{
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    leContext run;
    run.preset = preset.get();
    // Lines reach their preset through this block, so it has to be written before they are created
    // and evaluated.
    run.write(preset->getContext().data());

    LeConditionHeld<leConditionTarget> each(preset->createCondition(4009, 215));
    each->getParameter1()->setValue(4);
    each->getParameter2()->setValue(3);
    // Starts from a value the line would not write, so reading 3 afterwards proves that the
    // evaluation stored it.
    preset->setEachDivisor(-1);
    EXPECT_TRUE(each->evaluate(leEventRef()));
    EXPECT_EQ(preset->getEachDivisor(), 3);

    LeConditionHeld<leConditionTarget> bigger(preset->createCondition(4009, 202));
    bigger->getParameter1()->setValue(4);
    bigger->getParameter2()->setValue(3);
    PMidiEvent message(0x90, 60, 100);
    // Bigger is strict and uses the second parameter, 3: counts 1, 2 and 3 fail, and the fourth
    // evaluation is the first to hold.
    for (int32 evaluation = 1; evaluation <= 5; ++evaluation)
    {
        EXPECT_EQ(bigger->evaluate(leEventRef::ofMessage(&message)), evaluation >= 4) << evaluation;
        // The preset refreshes the block after each subject; the count runs on.
        bigger->updateContext(preset->getContext().data());
    }
    // Unlike updateContext, setContext restarts the count. The next evaluation is number 1 again,
    // and 1 > 3 is false.
    bigger->setContext(preset->getContext().data());
    EXPECT_FALSE(bigger->evaluate(leEventRef::ofMessage(&message))) << "a new run counts from the start";
}

TEST(LeConditionTargets, PositionIsFalseUnderRealTimeAndWithoutAnEditContext)
{
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    LeConditionHeld<leConditionTarget> line(preset->createCondition(4000, 203));
    line->setOperator(0, 203);
    PMidiEvent message(0x90, 60, 100);
    EXPECT_FALSE(line->evaluate(leEventRef::ofMessage(&message))) << "no edit context";
    leContext live;
    // The flag marks live input. It takes effect on a line only once the context is written to a
    // block and given to setContext.
    live.realTime = 1;
    std::array<uint8, leConditionTarget::kContextSize> block{};
    live.write(block.data());
    line->setContext(block.data());
    EXPECT_FALSE(line->evaluate(leEventRef::ofMessage(&message)));
    std::vector<int32> codes;
    line->operators(codes);
    EXPECT_EQ(codes, std::vector<int32>{leConditionTarget::kEndOfCodes}) << "not offered on live input";
}

// Value 1 carries its numbers over when the comparison changes, while Channel falls back to its
// defaults, so 5 becomes 0.
TEST(LeConditionTargets, ValueOneKeepsItsNumbersAcrossAComparisonChangeAndTakesNoteValuesForNotes)
{
    leValue1Target line(200, 0, 0);
    line.getParameter1()->setValue(60);
    line.getParameter2()->setValue(72);
    line.setOperator(1, 207);
    // The first argument of setOperator selects the kind of parameter: 1 gives note values and 0
    // plain numbers. The parameter's class changes, so its object is replaced; fetch it again
    // after setOperator and do not keep the old pointer.
    EXPECT_TRUE(line.getParameter1()->isA("PMidiNoteValue"));
    EXPECT_EQ(line.getParameter1()->getValue(), 60);
    EXPECT_EQ(line.getParameter2()->getValue(), 72);
    line.setOperator(0, 209);
    EXPECT_TRUE(line.getParameter1()->isA("LeUIntValue"));
    EXPECT_EQ(line.getParameter2()->getValue(), 72);

    leChannelTarget channel(200, 0, 0);
    channel.getParameter1()->setValue(5);
    channel.setOperator(0, 201);
    EXPECT_EQ(channel.getParameter1()->getValue(), 0) << "the others start from their defaults";
}

TEST(LeConditionTargets, AVariableComparesTheNamedSetting)
{
    LogicalSettings* settings = LogicalSettings::instance();
    ASSERT_NE(settings, nullptr);
    // The settings object is shared and the variable stays in it after the test, so the name
    // should remain one that no other test uses.
    settings->setVariable(u"leConditionsTestCount", 7);
    leVariableTypeTarget line(202, 0, 0);
    // Parameter 1 names the variable and parameter 2 is the number it is compared with: 7 > 6
    // holds, 7 > 7 does not.
    static_cast<UStringValue*>(line.getParameter1())->setString(u"leConditionsTestCount");
    line.getParameter2()->setValue(6);
    EXPECT_TRUE(line.evaluate(leEventRef()));
    line.getParameter2()->setValue(7);
    EXPECT_FALSE(line.evaluate(leEventRef()));
    static_cast<UStringValue*>(line.getParameter1())->setString(u"leConditionsTestcount");
    // With 0 as the bound, a lookup that ignored case would find 7 and hold, so the false result
    // shows that the differing letter prevents a match.
    line.getParameter2()->setValue(0);
    EXPECT_FALSE(line.evaluate(leEventRef())) << "names match exactly";
}

// Live input has no lengths: Length offers no comparison there, and all of
// them elsewhere, ranges included.
TEST(LeConditionTargets, LengthOffersNoComparisonUnderRealTime)
{
    leLengthTarget line(202, 0, 0);
    std::vector<int32> codes;
    line.operators(codes);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 207), codes.end());
    EXPECT_EQ(codes.back(), leConditionTarget::kEndOfCodes);
    leContext live;
    live.realTime = 1;
    std::array<uint8, leConditionTarget::kContextSize> block{};
    live.write(block.data());
    line.setContext(block.data());
    // The vector still holds the earlier codes; operators must replace its contents, not append to
    // them, for the comparison below to succeed.
    line.operators(codes);
    EXPECT_EQ(codes, std::vector<int32>{leConditionTarget::kEndOfCodes});
}

// A range prints both bounds; a single comparison prints one number.
TEST(LeConditionTargets, LengthPrintsTheSecondBoundOfARangeOnly)
{
    const struct
    {
        int32 comparison;
        bool second;
    } cases[] = {{207, true}, {209, true}, {202, false}, {200, false}};
    for (const auto& c : cases)
    {
        // Neither 240 nor 960 contains the other, so finding one in the text cannot be mistaken
        // for finding the other.
        leLengthTarget line(c.comparison, 240, 960);
        Veltraxon::String text;
        ASSERT_TRUE(line.print(text, true));
        const std::u16string printed(text.text16());
        EXPECT_NE(printed.find(u"240"), std::u16string::npos) << c.comparison;
        EXPECT_EQ(printed.find(u"960") != std::u16string::npos, c.second) << c.comparison;
    }
}

// The flag words are read by their code, "muted" (0) as well as the others,
// over whatever the line held; an unknown word leaves it.
TEST(LeConditionTargets, FlagWordsAreReadOverTheLinesValue)
{
    const struct
    {
        const char16* text;
        int32 expected;
    } cases[] = {{u"muted", 0}, {u"selected", 1}, {u"junk", 1}};
    for (const auto& c : cases)
    {
        // The line starts at 1, so a result of 0 proves that "muted" was written, and 1 after
        // "junk" proves that the old value was kept.
        leFlagsTarget line(211, 1, 0);
        ASSERT_EQ(line.getParameter1()->getValue(), 1);
        // parse returns true for the unknown word as well, so its result does not tell whether a
        // word was recognised.
        EXPECT_TRUE(line.parse(c.text));
        EXPECT_EQ(line.getParameter1()->getValue(), c.expected) << "word " << (&c - cases);
    }
}

// Position in a linear edit context at 120 beats a minute (a second is 960
// ticks) in 4/4: the place inside the bar, the transport cursor, the cycle
// and a track loop that is not there.
TEST(LeConditionTargets, PositionComparesBarsTheCursorAndTheCycle)
{
    ModelTesting::HandTransport transport;
    ModelTesting::TempoProject project;
    auto* context = new MContext(project.root);
    // The cursor stands at 1 s, and the cycle set next runs from 1 s to 2 s; the cursor and cycle
    // rows below are measured against these.
    transport.locate(1.0);
    transport.setLocators(1.0, 2.0);
    LeConditionHeld<logicalPreset> preset(new logicalPreset);
    // Hands the edit context to the preset before any line is created; without one, Position is
    // false for every row.
    preset->prepare(nullptr, nullptr, context, nullptr);
    // A beat is 480 ticks and a 4/4 bar 1920, so tick 2400 lies 2400 - 1920 = 480 into the second
    // bar. The range 480 to 960 therefore includes it and 0 to 480 does not. For the cycle match,
    // 1.0005 + 0.9990 ends at 1.9995, half a millisecond off at both ends, while 1.0 + 1.01 ends
    // 10 milliseconds late.
    const struct
    {
        const char* name;
        int32 comparison;
        int32 first;
        int32 second;
        double start;
        double length;
        bool expected;
    } cases[] = {
        // 2.5 s is tick 2400, 480 into its bar.
        {"inside its bar's range", 206, 0, 960, 2.5, 0.1, true},
        {"at the range's start", 206, 480, 960, 2.5, 0.1, true},
        {"at the range's end", 206, 0, 480, 2.5, 0.1, false},
        {"outside its bar's range", 208, 0, 480, 2.5, 0.1, true},
        {"outside, but inside", 208, 0, 960, 2.5, 0.1, false},
        {"before the cursor", 216, 0, 0, 0.5, 0.1, true},
        {"before the cursor, at it", 216, 0, 0, 1.0, 0.1, false},
        {"at the cursor", 217, 0, 0, 1.0, 0.1, true},
        {"inside the cycle", 218, 0, 0, 1.5, 0.1, true},
        {"at the cycle's end", 218, 0, 0, 2.0, 0.1, false},
        {"matches the cycle", 220, 0, 0, 1.0, 1.0, true},
        {"matches the cycle within a millisecond", 220, 0, 0, 1.0005, 0.9990, true},
        {"ends after the cycle", 220, 0, 0, 1.0, 1.01, false},
        {"no track, no loop", 219, 0, 0, 1.5, 0.1, false},
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to each failure reported in this pass of the loop.
        SCOPED_TRACE(c.name);
        LeConditionHeld<leConditionTarget> line(preset->createCondition(4000, c.comparison));
        line->setOperator(0, c.comparison);
        line->getParameter1()->setValue(c.first);
        line->getParameter2()->setValue(c.second);
        LeConditionHeld<MMidiNote> note(new MMidiNote(60, 100));
        note->setStart(c.start);
        note->setLength(c.length);
        EXPECT_EQ(line->evaluate(leEventRef::ofMidiEvent(note.get())), c.expected);
    }
    // Gives back the reference that came from new. The context has no holder, so an early return
    // added above would have to release it too.
    context->releaseRef();
}
