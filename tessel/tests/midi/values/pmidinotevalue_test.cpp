/*
 * Drives the MIDI value classes through their texts, ranges, change notices, stored records and
 * creation by name or identifier, and checks how MScaleProcessor moves notes into a scale. The
 * usual path is to set a number and compare the text, or to read a text and compare the number.
 * Note and key names follow a global style, which NoteStyleScope sets and puts back. reload()
 * sends a value through a memory stream of three integers. Tests that count notices switch on
 * immediate notification first, so the count can be read right after the call.
 */
#include "midi/values/pmidinotevalue.h"

#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/object/iids.h"
#include "base/streams/fmemorystream.h"
#include "midi/values/midinames.h"
#include "midivaluestesting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{

using MidiValuesTesting::NoteStyleScope;
using MidiValuesTesting::textOf;

// Saved by one value, loaded by another of the same kind.
template <class T>
void reload(const T& from, T& into)
{
    FMemoryStream stream;
    ASSERT_TRUE(from.save(stream));
    EXPECT_EQ(stream.getSize(), 12) << "minimum, maximum, value";
    // Saving leaves the stream at its end, and loading has to begin at the first integer.
    stream.rewind();
    ASSERT_TRUE(into.load(stream));
}

} // namespace

TEST(PMidiValues, TextsOfTheirQuantities)
{
    NoteStyleScope style(MidiNames::kStyleMidi);
    PMidiNoteValue note(0, 127);
    struct Case
    {
        int32 number;
        const char* text;
    };
    // Below the range the value is held at its minimum.
    for (const Case& c : {Case{60, "C3"}, Case{0, "C-2"}, Case{127, "G8"}, Case{61, "C#3"}, Case{-1, "C-2"}})
    {
        note.setValue(c.number);
        EXPECT_EQ(textOf(note), c.text);
    }
    PControllerValue controller;
    controller.setValue(7);
    EXPECT_EQ(textOf(controller), "CC 7  (Main Volume)");
    controller.setValue(3);
    EXPECT_EQ(textOf(controller), "CC 3  (Control 3)");
    // The variant with Off starts at -1, one below the first controller, and shows that number as
    // "Off".
    PControllerValueAddOff off;
    EXPECT_EQ(off.getValue(), -1);
    EXPECT_EQ(textOf(off), "Off");
    PMidiChannelValue channel;
    EXPECT_EQ(channel.getMin(), -1);
    channel.setValue(-1);
    EXPECT_EQ(textOf(channel), "Any");
    // Channels are stored from 0 and shown from 1; -1 stands for any channel.
    channel.setValue(0);
    EXPECT_EQ(textOf(channel), "1");
    PMidiKeyValue key;
    key.setValue(6);
    EXPECT_EQ(textOf(key), "F#");
    // A new scale value stands on its "No Scale" entry, not on index 0, which is a real scale.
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
    EXPECT_EQ(note.getMin(), 0) << "a negative minimum is ignored";
    // With the range at 20..50, 80 is held at 50; lowering the maximum to 40 then pulls the value
    // down to 40.
    note.setMin(20);
    note.setMax(50);
    note.setValue(80);
    EXPECT_EQ(note.getValue(), 50);
    note.setMax(40);
    EXPECT_EQ(note.getValue(), 40) << "a narrower range takes the value along";
    PControllerValue controller;
    // A controller value keeps 0..127: both setters leave its range as it is.
    controller.setMin(5);
    controller.setMax(10);
    EXPECT_EQ(controller.getMin(), 0);
    EXPECT_EQ(controller.getMax(), 127);
    PTicksValue ticks(0, 1920);
    EXPECT_EQ(ticks.getValue(), 0);
}

// Limits are keys: 127 is taken, 128 (and anything negative) refused, both
// in the setters and in the constructor. A new limit is told once, also when
// it moves the value inside it; a refused or unchanged one tells nobody.
// Octave numbers past the keys pick the top or the bottom row, however many
// digits they have.
TEST(PMidiValues, OctavesBeyondTheKeysGiveTheTopOrTheBottomRow)
{
    MidiValuesTesting::NoteStyleScope style(0);
    struct Case
    {
        const char16_t* text;
        int32 note;
    };
    // Octave 8 starts at (8 + 2) * 12 = 120, and higher octaves use that same row, so D gives 122.
    // Octaves below -2 use the row from 0, so D gives 2 and G# gives 8. B8 would be 131 and is
    // held at 127. The longest numbers do not fit into 32 bits and still have to pick the right
    // row.
    const Case cases[] = {
        {u"C8", 120},          {u"C9", 120},           {u"C10", 120},         {u"D2147483647", 122},
        {u"C99999999999", 120}, {u"C-2", 0},           {u"C-3", 0},           {u"D-2147483648", 2},
        {u"G#-99999999999", 8}, {u"B8", 127},
    };
    for (const Case& c : cases)
    {
        PMidiNoteValue note(60);
        note.fromString(c.text);
        EXPECT_EQ(note.getValue(), c.note) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(PMidiValues, NoteLimitsAboveTheTopKeyAreRefused)
{
    struct Case
    {
        const char* what;
        bool minimum;
        int32 limit;
        int32 min, max, value, notices;
    };
    // Each case starts from 0..127 with the value 60. A minimum of 127 lifts the value to 127 and
    // a maximum of 0 drops it to 0, each with a single notice; a maximum of 127 changes nothing
    // and gives none.
    const Case cases[] = {
        {"minimum 128", true, 128, 0, 127, 60, 0},  {"minimum 127", true, 127, 127, 127, 127, 1},
        {"minimum -1", true, -1, 0, 127, 60, 0},    {"minimum 60", true, 60, 60, 127, 60, 1},
        {"maximum 128", false, 128, 0, 127, 60, 0}, {"maximum 127", false, 127, 0, 127, 60, 0},
        {"maximum 0", false, 0, 0, 0, 0, 1},        {"maximum -1", false, -1, 0, 127, 60, 0},
    };
    struct Counter : CmObject
    {
        void update(CmObject*, int32 code) override
        {
            // Other codes may reach a dependent too; only value changes count here.
            if (code == UValue::kChanged) ++notices;
        }
        int32 notices = 0;
    };
    for (const Case& c : cases)
    {
        PMidiNoteValue note(60);
        // Notices have to come during the setter, because the count is read right after it.
        note.setImmediateNotify(true);
        Counter counter;
        note.addDependent(&counter);
        if (c.minimum)
            note.setMin(c.limit);
        else
            note.setMax(c.limit);
        EXPECT_EQ(note.getMin(), c.min) << c.what;
        EXPECT_EQ(note.getMax(), c.max) << c.what;
        EXPECT_EQ(note.getValue(), c.value) << c.what;
        EXPECT_EQ(counter.notices, c.notices) << c.what;
        // The counter is destroyed before the note, so it must be taken off the note's dependents
        // first.
        note.removeDependent(&counter);
    }
    // The refused minimum of 128 leaves 0 in place.
    PMidiNoteValue refused(128, 127);
    EXPECT_EQ(refused.getMin(), 0);
    // The maximum of 128 is refused and stays 127, which leaves a single key, so the value starts
    // there.
    PMidiNoteValue top(127, 128);
    EXPECT_EQ(top.getMin(), 127);
    EXPECT_EQ(top.getMax(), 127);
    EXPECT_EQ(top.getValue(), 127);
}

TEST(PMidiValues, BinaryFormsRoundTripAndStoredRangesAreBounded)
{
    PMidiNoteValue note(10, 100);
    note.setValue(64);
    // The target starts with a wider range, so 10 and 100 can only have come from the record.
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
    // A range of 0..1 would hold the value at 1; getting 1000 back shows that the stored range was
    // loaded as well.
    PTicksValue ticksBack(0, 1);
    reload(ticks, ticksBack);
    EXPECT_EQ(ticksBack.getValue(), 1000);

    // A damaged record: a range far outside the kind, a value outside the list.
    FMemoryStream stream;
    // Both limits are refused, so the note keeps 0..127 and the 500 is held at 127.
    stream.writeInt32(-1000);
    stream.writeInt32(1000);
    stream.writeInt32(500);
    stream.rewind();
    PMidiNoteValue bounded(0, 127);
    ASSERT_TRUE(bounded.load(stream));
    EXPECT_EQ(bounded.getMin(), 0) << "limits outside 0..127 are ignored";
    EXPECT_EQ(bounded.getMax(), 127);
    EXPECT_EQ(bounded.getValue(), 127);
    // The same record is read again, this time by a list value, which ends up on its last entry.
    stream.rewind();
    PMidiScaleValue list;
    ASSERT_TRUE(list.load(stream));
    EXPECT_EQ(list.getMax(), list.getNoScaleIndex()) << "the list keeps its range";
    EXPECT_EQ(list.getValue(), list.getNoScaleIndex());
    // Four bytes instead of twelve: load has to report false rather than take a partial record.
    FMemoryStream shortRecord;
    shortRecord.writeInt32(0);
    shortRecord.rewind();
    EXPECT_FALSE(PMidiChannelValue().load(shortRecord));
}

// A note halfway between two scale notes goes to the lower one: in major on root 0, 61 lies
// between 60 and 62 and becomes 60, and 66 becomes 65. On root 1 the scale moves up by one, so 61
// is its first note and stays, while 62 falls to 61. Scale 27 leaves 61 as it is.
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

namespace
{

// Counts the notices a dependent hears.
class MidiValueListener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 message) override
    {
        if (message == UValue::kChanged) ++notices;
    }
    int32 notices = 0;
};

// One reading: the style in force, the typed text, the value held before and the note expected
// after. The earlier value matters where the text is blank or calculates with it.
struct NoteReading
{
    int16 style;
    const char16* text;
    int32 from;
    int32 note;
};

} // namespace

TEST(PMidiValues, NoteTextIsReadInTheCurrentStyle)
{
    // A name without an octave is read in style 0 as octave 0, so C is 24. In style 3 letter case
    // selects the octave: C is 36 and c is 48. In style 4 H2 is 59 and B2 is 58. A number followed
    // by a sign calculates with the value held: from 60, "5+" gives 65, "5-" gives 55 and "2*"
    // gives 120, while "0/" leaves 60. 300 is held at 127, and empty or blank text changes
    // nothing.
    const NoteReading cases[] = {
        {0, u"C3", 0, 60},   {0, u"c3", 0, 60},   {0, u"60", 0, 60},   {0, u" C 3 ", 0, 60},
        {0, u"C-2", 50, 0},  {0, u"C9", 0, 120},  {0, u"B8", 0, 127},  {0, u"Db3", 0, 61},
        {0, u"C#3", 0, 61},  {0, u"C", 70, 24},   {4, u"Cis3", 0, 61}, {4, u"Des3", 0, 61},
        {4, u"H2", 0, 59},   {4, u"B2", 0, 58},   {2, u"Sol3", 0, 67}, {2, u"reb3", 0, 61},
        {3, u"c'", 0, 60},   {3, u"c''", 0, 72},  {3, u"c", 0, 48},    {3, u"C", 0, 36},
        {3, u"C,", 0, 24},   {3, u"C,,,", 0, 0},  {4, u"fis'", 0, 66}, {3, u"g''''''", 0, 127},
        {3, u"c3", 0, 60},   {4, u"h", 0, 59},    {4, u"B", 0, 46},
        {0, u"5+", 60, 65},  {0, u"2*", 60, 120}, {0, u"0/", 60, 60},  {0, u"5-", 60, 55},
        {0, u"300", 0, 127}, {0, u"", 33, 33},    {0, u"   ", 33, 33},
    };
    for (const NoteReading& c : cases)
    {
        // Made anew for each case, so the style goes back before the next one sets its own.
        NoteStyleScope style(c.style);
        PMidiNoteValue note(c.from);
        note.fromString(c.text);
        EXPECT_EQ(note.getValue(), c.note)
            << std::string(c.text, c.text + std::char_traits<char16>::length(c.text)) << " in style "
            << c.style;
    }
    PMidiNoteValue untouched(40);
    // A null text is accepted and leaves the value alone.
    untouched.fromString(nullptr);
    EXPECT_EQ(untouched.getValue(), 40);
}

TEST(PMidiValues, ReadNotesTellDependentsAndRoundTripInEveryStyle)
{
    for (int16 styleNumber = 0; styleNumber < MidiNames::kStyleCount; ++styleNumber)
    {
        NoteStyleScope style(styleNumber);
        PMidiNoteValue note;
        for (int32 number = 0; number < 128; ++number)
        {
            note.setValue(number);
            const std::u16string text = MidiValuesTesting::text16Of(note);
            // The value is first moved elsewhere, to 64 or, for 64 itself, to 0; otherwise a
            // reader that did nothing would pass.
            note.setValue(number == 64 ? 0 : 64);
            note.fromString(text.c_str());
            EXPECT_EQ(note.getValue(), number) << "style " << styleNumber;
        }
    }
    PMidiNoteValue note(10);
    MidiValueListener listener;
    note.addDependent(&listener);
    note.setImmediateNotify(true);
    note.fromString(u"C3");
    EXPECT_EQ(note.getValue(), 60);
    // At least one notice is required; the exact number is left open.
    EXPECT_GE(listener.notices, 1);
    // The listener is destroyed before the note, so it has to be taken off first.
    note.removeDependent(&listener);
}

TEST(PMidiValues, ControllerTextIsItsNameOrTheNumberAfterTheFirstDigit)
{
    struct Case
    {
        const char16* text;
        int32 number;
    };
    // A whole name must match exactly, so "Sustain" is 64 while "sustain" has neither a match nor
    // a digit and gives 0. Otherwise the number starting at the first digit counts: "CC 7  (Main
    // Volume)" is 7.
    for (const Case& c :
         {Case{u"Sustain", 64}, Case{u"CC 74", 74}, Case{u"Main Volume", 7}, Case{u"Main Volume LSB", 39},
          Case{u"nothing", 0}, Case{u"CC 7  (Main Volume)", 7}, Case{u"sustain", 0}, Case{u"Control 3", 3}})
    {
        // Starting at 20, which no case expects, shows that each text really sets the value, also
        // where the result is 0.
        PControllerValue controller(20);
        controller.fromString(c.text);
        EXPECT_EQ(controller.getValue(), c.number)
            << std::string(c.text, c.text + std::char_traits<char16>::length(c.text));
    }
    Veltraxon::String name;
    PControllerValue(91).getControllerName(name);
    EXPECT_EQ(std::u16string(name.text16()), u"ExtEff 1 Depth");

    struct Kind
    {
        int32 number;
        bool isSwitch, isContinuous;
    };
    // The two kinds do not cover every controller: 120 and 121 are neither. 66 and 122 count as
    // continuous although their neighbours 65 and 123 are switches.
    for (const Kind& k : {Kind{64, true, false}, Kind{65, true, false}, Kind{66, false, true},
                          Kind{120, false, false}, Kind{121, false, false}, Kind{122, false, true},
                          Kind{123, true, false}, Kind{127, true, false}, Kind{7, false, true}})
    {
        EXPECT_EQ(PControllerValue::isSwitchController(k.number), k.isSwitch) << k.number;
        EXPECT_EQ(PControllerValue::isContinuousController(k.number), k.isContinuous) << k.number;
    }

    PControllerValueAddOff off(5);
    EXPECT_EQ(textOf(off), "5");
    // Here the text has to begin with the number: "x12" turns the value off, whereas "CC 74" is
    // read as 74 by the plain controller value. "0" is controller 0, not Off.
    for (const Case& c : {Case{u"12", 12}, Case{u"Off", -1}, Case{u"x12", -1}, Case{u"0", 0}})
    {
        off.setValue(40);
        off.fromString(c.text);
        EXPECT_EQ(off.getValue(), c.number);
    }
    EXPECT_EQ(textOf(off), "0");
}

TEST(PMidiValues, ChannelKeyAndScaleTexts)
{
    PMidiChannelValue channel;
    EXPECT_EQ(channel.getValue(), -1);
    EXPECT_EQ(textOf(channel), "Any");
    struct Case
    {
        const char16* text;
        int32 number;
    };
    // Typed channels run from 1 to 16 and are stored one lower, so "16" gives 15 and "Ch 3" gives
    // 2. Anything outside that, such as 17, 0 or -3, means any channel.
    for (const Case& c : {Case{u"16", 15}, Case{u"1", 0}, Case{u"17", -1}, Case{u"0", -1}, Case{u"Any", -1},
                          Case{u"Ch 3", 2}, Case{u"-3", -1}})
    {
        channel.setValue(7);
        channel.fromString(c.text);
        EXPECT_EQ(channel.getValue(), c.number);
    }

    PMidiKeyValue key(6);
    {
        NoteStyleScope style(MidiNames::kStyleGerman);
        EXPECT_EQ(textOf(key), "Fis");
        // Letter case does not matter for keys: h is the German name of key 11.
        key.fromString(u"h");
        EXPECT_EQ(key.getValue(), 11);
        key.fromString(u"Bb");
        EXPECT_EQ(key.getValue(), 11) << "flats and other styles' names are not keys";
    }
    {
        NoteStyleScope style(MidiNames::kStyleSolfege);
        // A leading blank and the octave after the name are passed over, leaving La, which is key
        // 9.
        key.fromString(u" La 3");
        EXPECT_EQ(key.getValue(), 9);
        EXPECT_EQ(textOf(key), "La");
    }
    EXPECT_EQ(PMidiKeyValue(20).getValue(), 11) << "the first value is clamped";

    PMidiScaleValue scale(5);
    EXPECT_EQ(scale.getValue(), 5);
    scale.fromString(u"No Scale");
    EXPECT_EQ(scale.getValue(), scale.getNoScaleIndex());
    // A text that is no scale's name can still select an index by the number in it.
    scale.fromString(u"scale 3");
    EXPECT_EQ(scale.getValue(), 3);
    Veltraxon::String name;
    scale.toString(name);
    scale.fromString(std::u16string(name.text16()).c_str());
    EXPECT_EQ(scale.getValue(), 3) << "a scale's own name reads back";
    // The value answers the scale interface, which puts notes into its scale.
    void* asked = nullptr;
    ASSERT_EQ(scale.queryInterface(Veltraxon::IMidiScale::iid, &asked), Veltraxon::kResultOk);
    auto* mapping = static_cast<Veltraxon::IMidiScale*>(asked);
    // The scale is changed after the interface was fetched; the mapping has to follow the value's
    // current scale.
    scale.setValue(0);
    EXPECT_EQ(mapping->mapNote(61, 0), MScaleProcessor().correctNote(0, 61, 0));
    EXPECT_EQ(mapping->mapNote(62, 0), 62);
    // queryInterface added a reference, and this gives it back; the count of 1 below proves the
    // pair balanced.
    mapping->release();
    EXPECT_EQ(scale.getRefCount(), 1);
    PMidiScaleValue copy(scale);
    ASSERT_EQ(copy.queryInterface(Veltraxon::IMidiScale::iid, &asked), Veltraxon::kResultOk);
    static_cast<Veltraxon::IMidiScale*>(asked)->release();
    // Had the copy taken over the original's interface, the release above would have changed the
    // wrong count.
    EXPECT_EQ(copy.getRefCount(), 1) << "a copy's interface is its own";
    EXPECT_EQ(scale.getRefCount(), 1);
}

TEST(PMidiValues, TicksStepThroughTheUnsortedNoteLengths)
{
    PTicksValue ticks(0, 4800000);
    EXPECT_TRUE(ticks.hasUnitSteps());
    struct Case
    {
        int32 from;
        bool up;
        int32 to;
    };
    // The list of lengths is not sorted, and the order decides. Going up takes the first entry
    // from the front that is larger: from 480 that is 720, not 640. Going down takes the first one
    // from the back that is smaller: from 480 that is 320, not 360. At the ends, 2880 and 5000
    // stay when going up, 40 and 0 stay when going down, and 20 falls to 1.
    const Case cases[] = {
        {480, true, 720},    {480, false, 320},  {90, true, 120},    {80, true, 90},     {120, false, 80},
        {80, false, 60},     {0, true, 40},      {39, true, 40},     {40, false, 40},    {20, false, 1},
        {0, false, 0},       {1920, true, 2880}, {2880, true, 2880}, {5000, true, 5000}, {5000, false, 2880},
        {2880, false, 1920}, {60, false, 40},
    };
    for (const Case& c : cases)
    {
        ticks.setValue(c.from);
        c.up ? ticks.increment() : ticks.decrement();
        EXPECT_EQ(ticks.getValue(), c.to) << c.from << (c.up ? " up" : " down");
    }
    PTicksValue bounded(30, 1000);
    bounded.setValue(960);
    // The next length after 960 is 1440, above the maximum of 1000.
    bounded.increment();
    EXPECT_EQ(bounded.getValue(), 1000) << "the range clamps a step";

    struct Text
    {
        int32 ticks;
        const char* text;
    };
    // Lengths without a name, such as 500 and 2880, show their plain number; 90 is the dotted
    // 32nd, 60 * 3 / 2.
    for (const Text& t :
         {Text{480, "4th"}, Text{0, "Source"}, Text{500, "500"}, Text{2880, "2880"}, Text{90, "32."}})
    {
        ticks.setValue(t.ticks);
        EXPECT_EQ(textOf(ticks), t.text);
    }
    struct Reading
    {
        const char16* text;
        int32 ticks;
    };
    // "8T" is 240 * 2 / 3 = 160 and "16." is 120 * 3 / 2 = 180. Where no such length is recognized
    // the leading number is taken as ticks, so "4/4" gives 4 and "1T" gives 1.
    for (const Reading& r : {Reading{u"8T", 160}, Reading{u"16.", 180}, Reading{u"2th", 960},
                             Reading{u"700", 700}, Reading{u"4/4", 4}, Reading{u"1T", 1}})
    {
        ticks.setValue(33);
        ticks.fromString(r.text);
        EXPECT_EQ(ticks.getValue(), r.ticks);
    }
}

TEST(PMidiValues, ClassRecordsCreateEachValueByName)
{
    struct Record
    {
        const char* name;
        const char* parent;
    };
    const Record records[] = {
        {"PMidiNoteValue", "UIntValue"},       {"PVelocityValue", "UIntValue"},
        {"PSimpleProgramValue", "UIntValue"},  {"PProgramValue", "UIntValue"},
        {"PGmProgramValue", "UIntValue"},      {"PControllerValueAddOff", "PControllerValue"},
        {"PBankValue", "UIntValue"},           {"PControllerValue", "UIntValue"},
        {"PMidiKeyValue", "UStringListValue"}, {"PMidiScaleValue", "UStringListValue"},
        {"PMidiChannelValue", "UIntValue"},    {"PVoiceValue", "UIntValue"},
        {"PTicksValue", "UIntValue"},
    };
    // Each class must be creatable by name, report the right parent, and give a clone of its own
    // class with the same number.
    for (const Record& r : records)
    {
        CmObject* made = FClassRegistry::instance()->createInstance(r.name);
        ASSERT_NE(made, nullptr) << r.name;
        EXPECT_TRUE(made->isTypeOf(r.name));
        ASSERT_NE(made->classInfo()->getParent(), nullptr);
        EXPECT_STREQ(made->classInfo()->getParent()->getName(), r.parent) << r.name;
        auto* value = dynamic_cast<UValue*>(made);
        ASSERT_NE(value, nullptr);
        UValue* copy = static_cast<UValue*>(value->clone());
        EXPECT_TRUE(copy->isTypeOf(r.name));
        EXPECT_EQ(copy->getValue(), value->getValue());
        // The clone and the created object each carry a reference that this loop has to give back.
        copy->releaseRef();
        made->releaseRef();
    }
    auto* addOff = static_cast<UValue*>(FClassRegistry::instance()->createInstance("PControllerValueAddOff"));
    // This differs from a directly constructed value, which starts at -1, or Off.
    EXPECT_EQ(addOff->getValue(), 0) << "made by name with 0";
    addOff->releaseRef();
    auto* ticks = static_cast<UValue*>(FClassRegistry::instance()->createInstance("PTicksValue"));
    // 4800000 ticks are 10000 quarters of 480.
    EXPECT_EQ(ticks->getMax(), 4800000);
    ticks->releaseRef();
}

TEST(PMidiValues, HostClassesMakeTheValuesByIdentifier)
{
    // The registrars run before the lookups below, which find classes by identifier.
    FHostClasses::runRegistrars();
    struct Host
    {
        Veltraxon::FUID id;
        const char* name;
        const char16* text;
    };
    const Host hosts[] = {
        {Veltraxon::FUID(0x9B6956A3, 0x5C4DE85F, 0xA281D981, 0xC2665DF7), "PControllerValue", u"Modulation"},
        {Veltraxon::FUID(0xF5668CCD, 0x804381A8, 0x6ACF1BB4, 0x5B885662), "PMidiNoteValue", u"D3"},
        {Veltraxon::FUID(0x9A7ABDB0, 0xA640F846, 0x9F8D38B4, 0x46A63DA3), "PMidiKeyValue", u"E"},
        {Veltraxon::FUID(0xB4EA96E5, 0x0A4A68E4, 0xFD364287, 0x16EC1EE1), "PTicksValue", u"4th"},
        {Veltraxon::FUID(0x7253610B, 0x3E46659D, 0x0B33D5B8, 0x29CA0735), "PMidiScaleValue", u"2"},
    };
    NoteStyleScope style(MidiNames::kStyleMidi);
    // Runs parallel to hosts by index, so an entry added to one needs its partner in the other. D3
    // is 62 only in the style set above.
    const int32 expected[] = {1, 62, 4, 480, 2};
    for (size_t i = 0; i < std::size(hosts); ++i)
    {
        Veltraxon::FUnknown* made = FHostClasses::getInstance(hosts[i].id);
        ASSERT_NE(made, nullptr) << hosts[i].name;
        void* asked = nullptr;
        ASSERT_EQ(made->queryInterface(Veltraxon::kIValue2Iid, &asked), Veltraxon::kResultOk);
        auto* face = static_cast<Veltraxon::IValue2*>(asked);
        // Text typed into a plug-in's view reaches the class's own reader.
        face->fromString(hosts[i].text);
        EXPECT_EQ(face->getIntValue(), expected[i]) << hosts[i].name;
        // Only the interface's reference goes here; made is still needed for the class check and
        // is released after it.
        face->release();
        EXPECT_NE(CmObject::castFromUnknown(made, hosts[i].name), nullptr);
        made->release();
    }
    EXPECT_TRUE(Veltraxon::IMidiScale::iid ==
                Veltraxon::FUID(0x78432550, 0xC0458681, 0x9C7DA28A, 0xFBABF437));
}

TEST(PMidiValues, ScaleIndicesOfVersionZeroArchivesAreRenumbered)
{
    struct Case
    {
        int32 version, stored, loaded;
    };
    // Up to version 0, a stored index of 21 means today's 27; index 20 keeps its place, and from
    // version 1 on indices are taken as stored.
    for (const Case& c : {Case{0, 21, 27}, Case{-1, 21, 27}, Case{1, 21, 21}, Case{0, 20, 20}})
    {
        FMemoryStream stream;
        stream.writeInt32(0);
        stream.writeInt32(27);
        stream.writeInt32(c.stored);
        stream.rewind();
        // Starts at 3, which no case expects, so a load that changed nothing would show.
        PMidiScaleValue scale(3);
        ASSERT_TRUE(scale.load(stream, c.version));
        EXPECT_EQ(scale.getValue(), c.loaded) << "version " << c.version;
    }
    // The stream's own byte order, three integers.
    PMidiNoteValue note(10, 100);
    note.setValue(64);
    FMemoryStream stream;
    ASSERT_TRUE(note.save(stream));
    stream.rewind();
    // Reading the integers singly fixes their order as minimum, maximum, value, which a round trip
    // alone would not prove.
    int32 words[3] = {};
    for (int32& word : words)
        ASSERT_TRUE(stream.readInt32(word));
    EXPECT_EQ(words[0], 10);
    EXPECT_EQ(words[1], 100);
    EXPECT_EQ(words[2], 64);
}
