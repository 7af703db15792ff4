/*
 * Checks the action lines of a logicalPreset. Lines come from the preset by target and operation
 * number, from script text, or straight from their constructors, then get their parameters and are
 * applied to messages, notes, parts or automation points. Values, lengths and positions change
 * inside apply, while names, automation levels and colours wait as commands in a macro until doIt.
 * What the lines need to know about the run, such as locators, real time, edit context and
 * preparer, is set on the preset before apply. Random operations draw from one shared source,
 * which a test replaces for as long as its own source lives.
 */
#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/logical/lescript.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/object/fclass.h"
#include "base/values/uvalue.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/values/pmidinotevalue.h"
#include "gui/colorsets/ucolorset.h"
#include "model/automation/mparamevent.h"
#include "model/project/pcolorcontroller.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "tessel/tests/model/support/tempotesting.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Gives back one reference instead of deleting, because the held objects are reference counted and
// others may still hold them.
template <class T>
struct LeActionReleaser
{
    void operator()(T* object) const
    {
        if (object) object->releaseRef();
    }
};
// Takes over the reference that new or createAction hands out and does not retain, so a pointer
// goes into one holder only. A pointer taken with get() is borrowed and ends with the holder.
// Locals die in reverse order, so a preset declared before its lines outlives them.
template <class T>
using LeActionHeld = std::unique_ptr<T, LeActionReleaser<T>>;

// Answers the draw it is given (15 bits of it).
class LeFixedRandom : public IMidiEffectRandom
{
public:
    // The constructor puts the object in as the source and the destructor takes it out again, so
    // the static source is not left pointing at a dead object. The destructor sets null and not
    // the source before it, so two of these must not overlap.
    explicit LeFixedRandom(int32 draw) : draw(draw) { PMidiEffectRandom::setSource(this); }
    ~LeFixedRandom() { PMidiEffectRandom::setSource(nullptr); }
    // Returns the same draw on each call, which makes a random operation repeatable; 0 and 32767
    // are the two ends of the 15 bits.
    int32 next31() QUIVRA_NONBLOCKING override { return draw; }
    int32 draw;
};

// Widens byte by byte, which is right for ASCII scripts only: a letter of two UTF-8 bytes would
// come out as two characters.
std::u16string leActionText(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Reduces each run of white space to one blank and drops it at both ends, so printed scripts
// compare by their words and not by their padding: "  Value1   add 12 " becomes "Value1 add 12".
std::string leActionWords(const Veltraxon::String& text)
{
    const std::string bytes = leScript::toUtf8(text.text16());
    std::string out;
    bool blank = true;
    for (char c : bytes)
        if (leScript::isSpace(static_cast<char16>(c)))
            blank = true;
        else
        {
            // The blank is written only when a further character follows and something is already
            // there, so neither a leading nor a trailing blank can appear.
            if (blank && !out.empty()) out += ' ';
            out += c;
            blank = false;
        }
    return out;
}

} // namespace

// Value 1, 2, 3 and Channel on live messages: target, operation, parameters,
// the message before and the data after.
TEST(LeActionTargets, DataTargetsTimesOperations)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    struct Case
    {
        const char* what;
        int32 target, operation;
        double first, second;
        uint8 status, data1, data2;
        int32 expected1, expected2;
        int32 channel = -1;
    };
    // Worked rows: 60 + 100 = 160 stops at 127. The bend is one 14-bit number, low byte first: 64
    // * 128 + 100 + 50 = 8342, which is 65 * 128 + 22. Rounding 66 by 12 meets a half, 5.5, and
    // goes up to 72. Mirroring 10 around 100 gives 190, and six octaves down is 118, the first
    // value within 127. The controller row expects 27, that is 127 - 100, not 2 * 64 - 100 = 28.
    const Case cases[] = {
        {"add clamps at the top", 4002, 304, 100, 0, 0x90, 60, 100, 127, 100},
        {"subtract clamps at 0", 4002, 306, 100, 0, 0x90, 60, 100, 0, 100},
        {"bend spreads over both bytes", 4002, 304, 50, 0, 0xE0, 100, 64, 22, 65},
        {"a full bend up stays at the top", 4002, 304, 200, 0, 0xE0, 127, 127, 127, 127},
        {"round by 12 down", 4002, 309, 12, 0, 0x90, 61, 100, 60, 100},
        {"round by 12 up", 4002, 309, 12, 0, 0x90, 66, 100, 72, 100},
        {"round by 0 is whole numbers", 4002, 309, 0, 0, 0x90, 61, 100, 61, 100},
        {"mirror around 60", 4002, 313, 60, 0, 0x90, 70, 100, 50, 100},
        {"mirror folds notes by octaves", 4002, 313, 100, 0, 0x90, 10, 100, 118, 100},
        {"mirror 64 on a controller value", 4003, 313, 64, 0, 0xB0, 7, 100, 7, 27},
        {"multiply", 4003, 307, 0.5, 0, 0x90, 60, 100, 60, 50},
        {"divide", 4003, 308, 4, 0, 0x90, 60, 100, 60, 25},
        {"divide by 0 leaves the value", 4003, 308, 0, 0, 0x90, 60, 100, 60, 100},
        {"set", 4003, 312, 33, 0, 0x90, 60, 100, 60, 33},
        {"use value 1", 4003, 315, 0, 0, 0x90, 60, 100, 60, 60},
        {"use value 2", 4002, 316, 0, 0, 0x90, 60, 100, 100, 100},
        {"value 3 set", 4004, 312, 9, 0, 0x90, 60, 100, 60, 100},
    };
    for (const Case& each : cases)
    {
        LeActionHeld<leActionBase> line(preset->createAction(each.target, each.operation));
        ASSERT_NE(line, nullptr) << each.what;
        // The operation decides the class of the parameter: a fraction such as 0.5 needs the float
        // value, since the integer branch cuts it off.
        if (line->getParameter1()->isA("UFloatValue"))
            line->getParameter1()->setFloatValue(static_cast<float>(each.first), false);
        else
        {
            // The range is widened before the value is set, so that the parameter's own limits
            // cannot change an amount such as the 200 of the bend row.
            line->getParameter1()->setMin(-1000);
            line->getParameter1()->setMax(1000);
            line->getParameter1()->setValue(static_cast<int32>(each.first));
        }
        // apply changes the message in place, so each row starts from a new one.
        PMidiEvent message(each.status, each.data1, each.data2);
        // The answer is 1 in the rows that leave the value alone too, such as the division by 0:
        // it tells that the target applied, not that a number changed.
        EXPECT_EQ(line->apply(leEventRef::ofMessage(&message)), 1) << each.what;
        EXPECT_EQ(message.getData1(), each.expected1) << each.what;
        EXPECT_EQ(message.getData2(), each.expected2) << each.what;
        // Value 3 is the fourth byte of the message, which the two data bytes do not show.
        if (each.target == 4004) EXPECT_EQ(message.getFourthByte(), 9) << each.what;
    }

    LeActionHeld<leActionBase> channel(preset->createAction(4005, 304));
    channel->getParameter1()->setValue(15);
    // Status 0x93 is channel 3 counted from 0; 3 + 15 = 18 stops at 15, the sixteenth channel.
    PMidiEvent message(0x93, 60, 100);
    channel->apply(leEventRef::ofMessage(&message));
    EXPECT_EQ(message.getChannel(), 15) << "channels stop at 16";
    EXPECT_EQ(channel->apply(leEventRef()), 0) << "no data to change";
}

TEST(LeActionTargets, RandomValuesStayWithinTheirBounds)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    LeActionHeld<leActionBase> line(preset->createAction(4003, 310));
    line->getParameter1()->setValue(10);
    line->getParameter2()->setValue(20);
    // The lowest, a middle and the highest draw: the ends must give exactly 10 and 20, so both
    // bounds can be reached, and the middle must fall between them.
    for (int32 draw : {0, 16384, 32767})
    {
        LeFixedRandom random(draw);
        PMidiEvent message(0x90, 60, 100);
        line->apply(leEventRef::ofMessage(&message));
        EXPECT_GE(message.getData2(), 10) << draw;
        EXPECT_LE(message.getData2(), 20) << draw;
        if (draw == 0) EXPECT_EQ(message.getData2(), 10);
        if (draw == 32767) EXPECT_EQ(message.getData2(), 20);
    }
    LeActionHeld<leActionBase> relative(preset->createAction(4003, 311));
    relative->getParameter1()->setValue(-5);
    relative->getParameter2()->setValue(5);
    // Declared after the loop, whose own sources are gone by then; a source still alive here would
    // clear this one when it ended.
    LeFixedRandom top(32767);
    PMidiEvent message(0x90, 60, 100);
    // The highest draw gives the upper bound, 5, which is added to the value: 100 + 5 = 105.
    relative->apply(leEventRef::ofMessage(&message));
    EXPECT_EQ(message.getData2(), 105) << "within -5..5 of the value";
}

TEST(LeActionTargets, LinearChangeRampsAcrossTheCycleAndLeavesEventsOutside)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    leContext run;
    run.leftLocator = 1000.0;
    run.rightLocator = 2000.0;
    // Copies the locators into the preset's context, where the line finds them; without this the
    // ramp would have no cycle to run across.
    run.write(preset->getContext().data());
    LeActionHeld<leActionBase> line(preset->createAction(4003, 317));
    line->getParameter1()->setValue(0);
    line->getParameter2()->setValue(127);
    struct Case
    {
        double time;
        int32 expected;
    };
    // Both locators belong to the cycle. Halfway, 127 * 500 / 1000 = 63.5 is cut to 63, not
    // rounded; one step outside on either side the message keeps its 100.
    const Case cases[] = {{1000, 0}, {1500, 63}, {2000, 127}, {999, 100}, {2001, 100}};
    for (const Case& each : cases)
    {
        PMidiEvent message(0x90, 60, 100);
        message.setTime(each.time);
        line->apply(leEventRef::ofMessage(&message));
        EXPECT_EQ(message.getData2(), each.expected) << each.time;
    }
}

TEST(LeActionTargets, LengthAddsMillisecondsInALinearContextAndSetsSeconds)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    LeActionHeld<leActionBase> add(preset->createAction(4001, 304));
    // Adding counts the amount in milliseconds: 1.0 + 500 / 1000 = 1.5. Setting takes the same
    // number as it stands and leaves 500.0.
    add->getParameter1()->setFloatValue(500.0f, false);
    PMidiEvent message(0x90, 60, 100);
    message.setLength(1.0);
    EXPECT_EQ(add->apply(leEventRef::ofMessage(&message)), 1);
    EXPECT_DOUBLE_EQ(message.getLength(), 1.5);
    LeActionHeld<leActionBase> set(preset->createAction(4001, 312));
    set->getParameter1()->setFloatValue(500.0f, false);
    set->apply(leEventRef::ofMessage(&message));
    EXPECT_DOUBLE_EQ(message.getLength(), 500.0);
    LeActionHeld<leActionBase> divide(preset->createAction(4001, 308));
    divide->getParameter1()->setFloatValue(0.0f, false);
    divide->apply(leEventRef::ofMessage(&message));
    EXPECT_DOUBLE_EQ(message.getLength(), 500.0) << "a division by 0 leaves the length";

    leContext live;
    live.realTime = 1;
    // The add line was made before this write and still answers 0 afterwards, so real time is
    // looked up in the preset's context at apply and not kept from the line's creation.
    live.write(preset->getContext().data());
    EXPECT_EQ(add->apply(leEventRef::ofMessage(&message)), 0);
    EXPECT_DOUBLE_EQ(message.getLength(), 500.0) << "nothing under real time";
}

TEST(LeActionTargets, NamesAreGeneratedReplacedAppendedAndPrepended)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    LeActionHeld<leActionBase> made(preset->createAction(4007, 329));
    // A borrowed pointer to the line that the holder owns, cast because makeName and beginRun are
    // called on the name target's class; the cast holds only for lines of target 4007.
    auto* generate = static_cast<leActionTargetName*>(made.get());
    static_cast<UStringValue*>(generate->getParameter1())->setString(u"Take");
    generate->getParameter2()->setValue(1);
    // Starts the numbering, and each makeName then moves it on by one. Calling it again goes back
    // to the first number, here the 1 of the second parameter.
    generate->beginRun();
    for (const char16* expected : {u"Take 1", u"Take 2", u"Take 3"})
        EXPECT_EQ(std::u16string(generate->makeName(u"Old", u"").text16()), expected);
    generate->beginRun();
    EXPECT_EQ(std::u16string(generate->makeName(u"Old", u"").text16()), u"Take 1") << "a run numbers from 0";

    LeActionHeld<leActionBase> replaceMade(preset->createAction(4007, 330));
    auto* replace = static_cast<leActionTargetName*>(replaceMade.get());
    static_cast<UStringValue*>(replace->getParameter1())->setString(u"b");
    static_cast<UStringValue*>(replace->getParameter2())->setString(u"c");
    EXPECT_EQ(std::u16string(replace->makeName(u"a-b-b", u"").text16()), u"a-b-c") << "only the last one";
    EXPECT_EQ(std::u16string(replace->makeName(u"a-B-x", u"").text16()), u"a-c-x") << "found ignoring case";
    EXPECT_EQ(std::u16string(replace->makeName(u"xyz", u"").text16()), u"xyz");

    struct Case
    {
        int32 operation;
        const char16* given;
        const char16* expected;
    };
    // The first argument of makeName is the old name, "Bass", and the row's text is the parameter.
    // Plain text is joined without a blank, but the word "Date" is replaced by the second argument
    // and set apart by one.
    const Case cases[] = {
        {326, u"Lead", u"Lead"},
        {327, u"Lead", u"BassLead"},
        {328, u"Lead", u"LeadBass"},
        {327, u"Date", u"Bass 2027-01-02"},
        {328, u"Date", u"2027-01-02 Bass"},
    };
    for (const Case& each : cases)
    {
        LeActionHeld<leActionBase> line(preset->createAction(4007, each.operation));
        static_cast<UStringValue*>(line->getParameter1())->setString(each.given);
        EXPECT_EQ(std::u16string(static_cast<leActionTargetName*>(line.get())->makeName(u"Bass", u"2027-01-02").text16()),
                  each.expected);
    }
}

TEST(LeActionTargets, OperationListsEndWithTheEndCodeAndEachInstallsParameters)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    for (int32 target : {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4012, 4013, 4014})
    {
        LeActionHeld<leActionBase> line(preset->createAction(target, 312));
        ASSERT_NE(line, nullptr) << target;
        std::vector<int32> codes;
        EXPECT_TRUE(line->operations(codes));
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), leActionBase::kEndOfCodes);
        // The loop includes the end code itself, so setting that as the operation must leave both
        // parameters in place too.
        for (int32 code : codes)
        {
            line->setOperation(0, code);
            EXPECT_NE(line->getParameter1(), nullptr) << target << " " << code;
            EXPECT_NE(line->getParameter2(), nullptr) << target << " " << code;
        }
    }
    // These target numbers have no action line, so a caller of createAction has to expect null.
    for (int32 none : {4009, 4010, 4011, 4016}) EXPECT_EQ(preset->createAction(none, 312), nullptr) << none;
    LeActionHeld<leActionBase> position(preset->createAction(4000, 304));
    // The same question gets 2 while the line still holds operation 304 and 1 once it has moved to
    // 309: the answer depends on the line's present operation as well as on the argument.
    EXPECT_EQ(position->parameterCount(309), 2) << "the unit counts while the operation moves";
    position->setOperation(0, 309);
    EXPECT_EQ(position->parameterCount(309), 1);
}

TEST(LeActionScript, EveryTargetPrintsWhatItReadsBack)
{
    const char* const texts[] = {
        "Flag setFlag muted",
        "Flag clearFlag selected",
        "Value1 add 12",
        "Value1 randomize 10 20",
        "Value2 is 100",
        "Value3 % 8",
        "Value1 swap2",
        "Channel subtract 3",
        "Type is 2",
        "Name replaceSubString b c",
        "Name generateName Take 1",
        "Name appendName Date",
        "SetColor is Red",
    };
    // Each text has to come back word for word, and the printed form, read into a second preset,
    // has to print the same again. A difference in the second step alone would mean that printing
    // loses something which reading needs.
    for (const char* each : texts)
    {
        LeActionHeld<logicalPreset> preset(new logicalPreset);
        ASSERT_TRUE(preset->readActions(leActionText(each).c_str())) << each;
        Veltraxon::String printed;
        preset->printActions(printed, true);
        EXPECT_EQ(leActionWords(printed), each);
        LeActionHeld<logicalPreset> again(new logicalPreset);
        ASSERT_TRUE(again->readActions(leActionText(leActionWords(printed)).c_str()));
        Veltraxon::String twice;
        again->printActions(twice, true);
        EXPECT_EQ(leActionWords(twice), leActionWords(printed)) << each;
    }
    // Kinds printed as their own text read back into the same text.
    for (const char* each : {"Length add 500", "TrimAutomation mult 2", "Generic Mute Toggle", "Position mult 2"})
    {
        LeActionHeld<logicalPreset> preset(new logicalPreset);
        ASSERT_TRUE(preset->readActions(leActionText(each).c_str())) << each;
        Veltraxon::String printed;
        preset->printActions(printed, true);
        LeActionHeld<logicalPreset> again(new logicalPreset);
        ASSERT_TRUE(again->readActions(leActionText(leActionWords(printed)).c_str())) << each;
        Veltraxon::String twice;
        again->printActions(twice, true);
        EXPECT_EQ(leActionWords(twice), leActionWords(printed)) << each;
    }
}

// Lines built from old preset files keep their numbers through the stored
// form: their parameters are the editor's own value classes.
TEST(LeActionTargets, ConstructedLinesKeepTheirNumbersInTheStoredForm)
{
    // These lines have no preset: the first argument is null, so storing and reading must work
    // without one. The 2.5 is there because a fraction would be lost if the parameter came back as
    // an integer.
    LeActionHeld<leActionBase> made[] = {
        LeActionHeld<leActionBase>(new leActionTargetValue1(nullptr, 304, 64, 3)),
        LeActionHeld<leActionBase>(new leActionTargetChannel(nullptr, 312, 9, 2)),
        LeActionHeld<leActionBase>(new leActionTargetLength(nullptr, 312, 480, 0)),
        LeActionHeld<leActionBase>(new leActionTargetStart(nullptr, 307, 2.5, 0)),
    };
    for (const auto& line : made)
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(line->writeBinary(archive)) << line->className();
        }
        // The writing archive has ended with its block before the stream goes back to the start
        // for the reading one.
        stream.seek(0, 0, nullptr);
        // The registry makes an empty object from the class name alone, so a line class must be
        // registered under the name className gives, or this returns null.
        CmObject* copy = FClassRegistry::instance()->createInstance(line->className());
        ASSERT_NE(copy, nullptr);
        LeActionHeld<leActionBase> back(static_cast<leActionBase*>(copy));
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(back->readBinary(archive)) << line->className();
        ASSERT_NE(back->getParameter1(), nullptr) << line->className();
        EXPECT_EQ(back->getParameter1()->getValue(), line->getParameter1()->getValue()) << line->className();
        // Compared as a float as well as an integer, because the integer comparison would not
        // notice 2.5 coming back as 2.0.
        EXPECT_FLOAT_EQ(back->getParameter1()->getFloatValue(), line->getParameter1()->getFloatValue())
            << line->className();
        EXPECT_EQ(back->getParameter2()->getValue(), line->getParameter2()->getValue()) << line->className();
    }
}

// Position moves in the edit context's working domain: seconds in a linear
// context (the unit "Sec"), project ticks in a musical one (the unit "PPQ",
// seconds there counting at the project's tempo, here 60 BPM, not the
// default 120); rounding by 0 and dividing by 0 leave the position.
TEST(LeActionTargets, PositionMovesInTheWorkingDomainOfTheEditContext)
{
    ModelTesting::TempoProject project;
    // At 60 BPM a second is one beat of 480 ticks, so 960 + 1 Sec is 1440 and 5 Sec is 2400. At
    // 120 BPM a second would be 960 ticks, and a line that ignored the project's tempo would show.
    project.setMap({{0, 60.f, 0}});
    LeActionHeld<MContext> linear(new MContext(project.root));
    LeActionHeld<MContext> musical(new MContext(project.root));
    musical->setDomain(TTimeDomain(project.root->getTempoTrack(), project.root->getSignatureTrack()));
    ASSERT_FALSE(linear->getDomain().isMusical());
    ASSERT_TRUE(musical->getDomain().isMusical());
    const struct
    {
        const char* name;
        MContext* context;
        int32 operation;
        int32 unit;
        int32 amount;
        double start;
        double expected;
    } cases[] = {
        {"add 1 Sec", linear.get(), 304, 1, 1, 2.0, 3.0},
        {"subtract 1 Sec", linear.get(), 306, 1, 1, 2.0, 1.0},
        {"set to 5 Sec", linear.get(), 312, 1, 5, 2.0, 5.0},
        {"add 480 PPQ", musical.get(), 304, 0, 480, 960.0, 1440.0},
        {"add 1 Sec in ticks", musical.get(), 304, 1, 1, 960.0, 1440.0},
        {"set to 5 Sec in ticks", musical.get(), 312, 1, 5, 960.0, 2400.0},
        {"round by 0", musical.get(), 309, -1, 0, 965.0, 965.0},
        {"round by 480", musical.get(), 309, -1, 480, 965.0, 960.0},
        {"divide by 0", musical.get(), 308, -1, 0, 965.0, 965.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LeActionHeld<logicalPreset> preset(new logicalPreset);
        preset->prepare(nullptr, nullptr, c.context, nullptr);
        LeActionHeld<leActionBase> line(preset->createAction(4000, c.operation));
        // A unit of -1 marks the rows for rounding and dividing, which leave the second parameter
        // as createAction made it.
        if (c.unit >= 0)
        {
            line->getParameter2()->setValue(c.unit);
            // The change of unit is delivered late and puts a new value in place of the first
            // parameter. It has to arrive before the amount is set, or the amount would be lost
            // with the old value; for the same reason getParameter1 is asked again below.
            FDependencies::instance()->flushDeferred();
        }
        if (line->getParameter1()->isA("UFloatValue"))
            line->getParameter1()->setFloatValue(float(c.amount), false);
        else
            line->getParameter1()->setValue(c.amount);
        LeActionHeld<MMidiNote> note(new MMidiNote(60, 100));
        note->setStart(c.start);
        // Rounding and dividing by 0 answer 1 as well, although the start stays at 965.
        EXPECT_EQ(line->apply(leEventRef::ofMidiEvent(note.get())), 1);
        EXPECT_NEAR(note->getStart(), c.expected, 1e-9);
    }

    // Nothing moves under real time.
    LeActionHeld<logicalPreset> live(new logicalPreset);
    live->setRealTime(true);
    LeActionHeld<leActionBase> add(live->createAction(4000, 304));
    PMidiEvent message(0x90, 60, 100);
    message.setTime(7.0);
    EXPECT_EQ(add->apply(leEventRef::ofMessage(&message)), 0);
    EXPECT_DOUBLE_EQ(message.getTime(), 7.0);
}

// A new unit puts a time value of 0 in the unit's domain in place of the
// amount: a difference for moving by, a time for setting to; the relative
// random values keep their numbers.
TEST(LeActionTargets, ChangingThePositionUnitInstallsAZeroTimeOfItsDomain)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    const struct
    {
        int32 operation;
        int32 unit;
        const char* kind;
        int32 type;
    } cases[] = {
        {304, 1, "LeTTimeDiffValue", TTimeDomain::kSeconds},
        {306, 2, "LeTTimeDiffValue", TTimeDomain::kSamples},
        {312, 1, "LeTTimeValue", TTimeDomain::kSeconds},
        {312, 0, "LeTTimeValue", TTimeDomain::kMusical},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation * 10 + c.unit);
        LeActionHeld<leActionBase> line(preset->createAction(4000, c.operation));
        // A value other than 0, so that the 0 expected after the change of unit can only come from
        // the newly installed time.
        line->getParameter1()->setValue(3);
        UValue* unit = line->getParameter2();
        // Another unit first, so that each case sees a change.
        unit->setValue(c.unit == 3 ? 2 : 3);
        // Delivers the first change by itself; left pending, it could run together with the one
        // that the case is about.
        FDependencies::instance()->flushDeferred();
        unit->setValue(c.unit);
        FDependencies::instance()->flushDeferred();
        ASSERT_TRUE(line->getParameter1()->isA(c.kind));
        EXPECT_EQ(line->getParameter1()->getValue(), 0);
        EXPECT_EQ(static_cast<TTimeValueBase*>(line->getParameter1())->getDomain().getType(), c.type);
        EXPECT_EQ(line->getParameter2(), unit) << "the unit stays";

        // A copy listens to its own unit.
        LeActionHeld<CmObject> copy(line->clone());
        auto* copied = static_cast<leActionBase*>(copy.get());
        // Picks a unit the copy does not have yet: 1 becomes 2, samples, and the others become 1,
        // seconds. The original must then still have its own domain, which shows that the two
        // lines share neither the unit nor the notice.
        copied->getParameter2()->setValue(c.unit == 1 ? 2 : 1);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(static_cast<TTimeValueBase*>(copied->getParameter1())->getDomain().getType(),
                  c.unit == 1 ? int32(TTimeDomain::kSamples) : int32(TTimeDomain::kSeconds));
        EXPECT_EQ(static_cast<TTimeValueBase*>(line->getParameter1())->getDomain().getType(), c.type);
    }
    LeActionHeld<leActionBase> random(preset->createAction(4000, 311));
    // Operation 311 keeps its 7 through a change of unit, because it is a plain number and not a
    // time.
    random->getParameter1()->setValue(7);
    ASSERT_NE(random->getParameter2(), nullptr);
    random->getParameter2()->setValue(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(random->getParameter1()->getValue(), 7);
}

// Names and automation levels change through commands of the run's
// preparer: nothing changes until they run, and one undo takes all back.
TEST(LeActionTargets, NamesAndTrimChangeThroughTheRunsCommands)
{
    ModelTesting::TempoProject project;
    auto* macro = new MMacroCommand;
    auto* preparer = new MCommandPreparer(project.root, macro, false);
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    preset->prepare(preparer, nullptr, nullptr, nullptr);

    LeActionHeld<leActionBase> generate(preset->createAction(4007, 329));
    generate->setOperation(0, 329);
    static_cast<UStringValue*>(generate->getParameter1())->setString(u"Take");
    generate->getParameter2()->setValue(1);
    // Parts: their names live in their nodes.
    std::vector<LeActionHeld<MMidiPartEvent>> takes;
    // The three parts go through one line within one run, so the numbering continues from part to
    // part. No beginRun is called here: a new line starts at its first number.
    for (int32 i = 0; i < 3; ++i)
    {
        takes.emplace_back(new MMidiPartEvent(u"x", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(nullptr),
                                                                static_cast<Veltraxon::ISignatureTrack*>(nullptr))));
        EXPECT_EQ(generate->apply(leEventRef::ofOther(takes.back().get())), 1);
    }
    LeActionHeld<leActionBase> trim(preset->createAction(4013, 307));
    trim->setOperation(0, 307);
    trim->getParameter1()->setFloatValue(2.0f, false);
    // Doubling gives 0.25 * 2 = 0.5 for the first point and 0.75 * 2 = 1.5 for the second, which
    // is held at 1.0. Undo must bring back 0.75 and not half of the held value.
    LeActionHeld<MParamEvent> low(new MParamEvent(0.0, 0.25f));
    LeActionHeld<MParamEvent> high(new MParamEvent(1.0, 0.75f));
    EXPECT_EQ(trim->apply(leEventRef::ofOther(low.get())), 1);
    EXPECT_EQ(trim->apply(leEventRef::ofOther(high.get())), 1);
    LeActionHeld<MMidiNote> note(new MMidiNote(60, 100));
    EXPECT_EQ(trim->apply(leEventRef::ofMidiEvent(note.get())), 0) << "only automation points";
    EXPECT_EQ(std::u16string(takes[0]->getName()), u"x") << "nothing before the commands run";
    // The preparer goes before the macro runs, so the commands must by now belong to the macro and
    // need nothing more from the preparer.
    delete preparer;

    macro->doIt();
    // The number is built as a single character from '1' + i, which works for up to nine parts.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(takes[size_t(i)]->getName()), u"Take " + std::u16string(1, char16(u'1' + i)));
    EXPECT_FLOAT_EQ(low->getParamValue(), 0.5f);
    EXPECT_FLOAT_EQ(high->getParamValue(), 1.0f) << "kept within 0..1";
    // One undo takes back the names and the levels together, because the commands of both lines
    // went into the same macro.
    macro->undoIt();
    for (const auto& take : takes)
        EXPECT_EQ(std::u16string(take->getName()), u"x");
    EXPECT_FLOAT_EQ(low->getParamValue(), 0.25f);
    EXPECT_FLOAT_EQ(high->getParamValue(), 0.75f);
    macro->releaseRef();
}

// "Transpose to Scale" puts the note into the chosen scale above the root
// key; the action installs a scale list for it.
TEST(LeActionTargets, TransposeToScaleUsesTheScaleAndTheRootKey)
{
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    LeActionHeld<leActionBase> line(preset->createAction(4002, 314));
    line->setOperation(1, 314);
    ASSERT_TRUE(line->getParameter2()->isA("PMidiScaleValue"));
    // The expected keys come from a value of the same class set to scale 0, so the loop checks
    // that the action passes on the scale, the note and the root correctly, not the contents of
    // the scale.
    PMidiScaleValue reference(0);
    for (int32 root : {0, 2})
        for (int32 note : {60, 61, 66})
        {
            line->getParameter1()->setValue(root);
            line->getParameter2()->setValue(0);
            PMidiEvent message(0x90, note, 100);
            line->apply(leEventRef::ofMessage(&message));
            EXPECT_EQ(message.getData1(), reference.mapNoteToScale(note, root)) << root << " " << note;
        }
    // A scale that moves C sharp: the note does change.
    line->getParameter1()->setValue(0);
    // The loop ended with root 2, so the root has been put back to 0 to agree with the reference
    // call below.
    PMidiEvent sharp(0x90, 61, 100);
    line->apply(leEventRef::ofMessage(&sharp));
    // Makes sure that the check after it means something: if the scale held C sharp, an action
    // that did nothing would be right too.
    EXPECT_NE(reference.mapNoteToScale(61, 0), 61) << "the first scale leaves out C sharp";
    EXPECT_NE(sharp.getData1(), 61);
}

// A stored Type line may name another value class for its type: it prints
// that value's number instead of reading it as a type list.
TEST(LeActionTargets, ATypeLineOfAnotherValueClassPrintsItsNumber)
{
    LogicalSettings::buildTables();
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    LeActionHeld<leActionBase> line(preset->createAction(4006, 312));
    auto* other = new LeUIntValue(0, 255);
    other->setValue(3);
    // Both values are handed over to the line; the test does not release them.
    line->setParameters(other, new LeUIntValue(0, 255));
    Veltraxon::String text;
    ASSERT_TRUE(line->print(text, true));
    const std::string words = leActionWords(text);
    // rfind from position 0 can match only at the very start, which makes this a test for the
    // prefix.
    EXPECT_EQ(words.rfind("Type ", 0), 0u) << words;
    EXPECT_EQ(words.substr(words.size() - 2), " 3") << words;
}

// "Set Color" gives the subject the colour of the project's event palette
// that the parameter names, through the run's command; a name the palette
// does not hold changes nothing.
TEST(LeActionTargets, SetColorTakesTheNamedColourOfTheProjectsPalette)
{
    ModelTesting::TempoProject project;
    UColorSet* palette = PColorController::instance().getEventColors(project.root);
    ASSERT_NE(palette, nullptr);
    // Index 2 is renamed next, so the palette must hold it.
    ASSERT_GT(palette->countColors(), 3);
    palette->setColorName(2, u"Ocean");
    auto* macro = new MMacroCommand;
    auto* preparer = new MCommandPreparer(project.root, macro, false);
    LeActionHeld<MContext> context(new MContext(project.root));
    LeActionHeld<logicalPreset> preset(new logicalPreset);
    preset->prepare(preparer, nullptr, context.get(), nullptr);
    LeActionHeld<leActionBase> color(preset->createAction(4014, 312));
    ASSERT_NE(color, nullptr);
    static_cast<UStringValue*>(color->getParameter1())->setString(u"Ocean");
    LeActionHeld<MMidiPartEvent> part(new MMidiPartEvent(
        u"x", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(nullptr),
                          static_cast<Veltraxon::ISignatureTrack*>(nullptr))));
    auto colourOf = [&part]()
    {
        // The answer is -1 while the part has no colour index, which keeps "no colour" apart from
        // index 0.
        int64 index = -1;
        return part->getInt(MEvent::kColorIndexId, index) ? index : int64(-1);
    };
    EXPECT_EQ(color->apply(leEventRef::ofOther(part.get())), 1);
    EXPECT_EQ(colourOf(), -1) << "nothing before the command runs";
    static_cast<UStringValue*>(color->getParameter1())->setString(u"No Such Colour");
    // An unknown name answers 0 and leaves no command, so the macro holds just the change to
    // "Ocean" and doIt ends at index 2.
    EXPECT_EQ(color->apply(leEventRef::ofOther(part.get())), 0);
    delete preparer;

    macro->doIt();
    EXPECT_EQ(colourOf(), 2);
    macro->undoIt();
    EXPECT_EQ(colourOf(), -1);
    macro->releaseRef();
    // The preparer is already deleted, so the preset lets go of its pointers to it and to the
    // context before the locals are destroyed.
    preset->prepare(nullptr, nullptr, nullptr, nullptr);
}
