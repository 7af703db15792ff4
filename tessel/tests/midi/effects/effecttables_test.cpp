// The parameter tables of the built-in effects as their editors and stored
// states meet them: each control name leads to the value of its tag,
// with its range and its value when the effect is new, and the lanes are
// named (or not) by tag.
#include "effecttesting.h"

#include "base/object/fclass.h"
#include "base/values/ustringlistvalue.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/autopan/pautopanner.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/genericccplug.h"
#include "midi/effects/builtin/midicompressor.h"
#include "midi/effects/builtin/midienveloper.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/echo/pechogenerator.h"
#include "midi/effects/sequences/ppqoscillator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace EffectTesting;

namespace
{

// Marks a first value that is not checked. It lies outside the ranges in these tables, so it can't
// be mistaken for a real one.
constexpr int32 kAnyValue = -9999;

// One expected parameter: the name an editor asks for, the tag that must lead to the same value,
// and the limits and first value of that value.
struct ParaRow
{
    // Not owned. It points to a literal or to a static string in paraTables, because the rows
    // outlive that function's locals.
    const char8* name;
    int32 tag;
    int32 min;
    int32 max;
    // kAnyValue: the first value follows other state (tested elsewhere).
    int32 initial;
    // The lane's name without the slot suffix; null: the tag has none.
    const char8* lane = nullptr;
};

// An effect with its expected rows. It holds a factory instead of an object, so the effect is made
// only when its table is tested.
struct ParaTable
{
    // Appears in failure messages only; the lookup doesn't use it.
    const char* effect;
    std::function<PMidiEffectBase*()> make;
    std::vector<ParaRow> rows;
};

// Gives null when the name leads nowhere. Otherwise the result is the effect's own value, the same
// object that its tag leads to, and callers don't release it.
UValue* valueNamed(PMidiEffectBase& effect, const char8* name)
{
    return effect.findValueByPath(name);
}

// Names with a running number are built in loops, the rest are literals. The built names are
// static because the rows keep only their c_str pointers, and each string is filled before its
// pointer is taken, as a later assignment could move the text.
std::vector<ParaTable> paraTables()
{
    // Each of the eight slots adds two rows in different tag ranges. Slot 3 gives "generic3" with
    // tag 0x2003, starting at -1, and "number3" with tag 8 + 3 = 11, starting at numbers[3], which
    // is 5.
    std::vector<ParaRow> midiControl;
    const int32 numbers[8] = {1, 2, 4, 5, 8, 11, 91, 92};
    for (int32 i = 0; i < 8; ++i)
    {
        // The first half holds the generic names and the second half the number names, hence the
        // offset of 8.
        static std::string names[16];
        names[i] = "generic" + std::to_string(i);
        names[8 + i] = "number" + std::to_string(i);
        midiControl.push_back({names[i].c_str(), 0x2000 + i, -1, 127, -1});
        midiControl.push_back({names[8 + i].c_str(), 8 + i, 0, 127, numbers[i]});
    }
    // Tags 16 and 17 follow directly after number7, whose tag is 8 + 7 = 15.
    midiControl.push_back({"channel", 16, -1, 15, 0});
    midiControl.push_back({"evaluateMidiIn", 17, 0, 1, 0});
    // The names beyond the eight slots: two lead to channel and evaluate.
    midiControl.push_back({"number8", 16, -1, 15, 0});
    // The rule of 8 plus the number still holds here: 8 + 9 is 17, so this name and
    // "evaluateMidiIn" reach one value. "number10" is past the end and is tested below as leading
    // nowhere.
    midiControl.push_back({"number9", 17, 0, 1, 0});
    // The spellings are part of the lookup and must stay as they are, "Threshhold" and "lowerLim"
    // included; the usual spelling of the first is expected to find nothing. The tags left open
    // between the last rows are filled by the two loops below, while 0x200d has no row.
    std::vector<ParaRow> arpeggiator = {
        {"ArpeggiatorMute", 0x2000, 0, 1, 0},
        // The play mode follows the first flags: "Down Only".
        {"ArpeggiatorMode", 0x2001, 0, 4, 3},
        {"ArpeggiatorThreshhold", 0x2002, 1, 12, 1},
        {"ArpeggiatorQuantize", 0x2003, 0, 17, 4},
        {"ArpeggiatorLength", 0x2004, 0, 17, 4},
        {"ArpeggiatorlowerLim", 0x2005, 1, 127, 1},
        {"ArpeggiatorUpperLim", 0x2006, 1, 127, 127},
        {"ArpeggiatorNoteMin", 0x2007, 1, 127, 1},
        {"ArpeggiatorNoteMax", 0x2008, 1, 127, 127},
        {"ArpeggiatorRecMode", 0x2009, 0, 1, 0},
        {"ArpeggiatorRange", 0x200a, 6, 116, 12},
        {"ArpeggiatorImmediateRange", 0x200b, 0, 1, 0},
        {"ArpeggiatorUseClassic", 0x200c, 0, 1, 0},
        {"ArpeggiatorChannel", 0x200e, -1, 15, -1},
        {"ArpeggiatorThru", 0x201b, 0, 1, 0},
        {"ArpeggiatorReset", 0x2021, 0, 1, 0},
    };
    // Names count from 1 and tags from 0x200f, so "ArpeggiatorTab1" is 0x200f and
    // "ArpeggiatorTab12" is 0x201a, just before "ArpeggiatorThru".
    for (int32 i = 0; i < 12; ++i)
    {
        static std::string tabs[12];
        tabs[i] = "ArpeggiatorTab" + std::to_string(i + 1);
        arpeggiator.push_back({tabs[i].c_str(), 0x200f + i, 0, 8, kAnyValue});
    }
    // Five switches from 0x201c to 0x2020, next to the single "ArpeggiatorMode" value at 0x2001.
    // Their first values are left unchecked.
    for (int32 i = 0; i < 5; ++i)
    {
        static std::string modes[5];
        modes[i] = "ArpeggiatorMode" + std::to_string(i + 1);
        arpeggiator.push_back({modes[i].c_str(), 0x201c + i, 0, 1, kAnyValue});
    }
    // Case matters here: "chordmode" is the value at 0x2000, while "chordMode" with a number is
    // one of the switches added below. Those switches fill the gap between 0x2006 and 0x2016.
    std::vector<ParaRow> chord = {
        {"chordmode", 0x2000, 0, 2, 2},        {"channel", 0x2001, -1, 15, 0},
        {"switchMode", 0x2002, 0, 2, 1},       {"chordZones", 0x2003, 0, 7, 0},
        {"resetButton", 0x2004, 0, 1, 0},      {"thruMode", 0x2005, 0, 1, 1},
        {"variationLimiter", 0x2006, 1, 8, 8}, {"learnMode", 0x2016, 0, 1, 0},
        {"focusAtKbdNum", 0x2017, 0, 8, 0},    {"velocitySlope", 0x2018, 0, 1, kAnyValue},
        {"contentScroll", 0x2019, 0, 1000, 0},
    };
    const std::pair<const char8*, int32> chordSwitches[] = {
        {"chordMode", 3}, {"switchMode", 4}, {"variation", 8}};
    // Runs on across the three groups without starting over: chordMode1 to 3 take 0x2007 to
    // 0x2009, switchMode1 to 4 take 0x200a to 0x200d, and variation1 to 8 take 0x200e to 0x2015.
    int32 switchTag = 0x2007;
    for (auto [stem, count] : chordSwitches)
        for (int32 i = 1; i <= count; ++i)
        {
            // Made with its full size at once, since growing later could move the strings and
            // leave the rows with dangling pointers. The 15 names fit into the 20 places.
            static std::vector<std::string> names(20);
            names[size_t(switchTag - 0x2007)] = stem + std::to_string(i);
            // A braced list is evaluated from left to right, so the name is looked up with the old
            // tag before switchTag++ moves on. In an ordinary argument list that order would not
            // be guaranteed.
            chord.push_back({names[size_t(switchTag - 0x2007)].c_str(), switchTag++, 0, 1, kAnyValue});
        }
    // Attached, the AutoPan's values take its first oscillator's density,
    // length and period.
    std::vector<ParaRow> autoPan = {
        {"quantize", 0x2000, 12, 240, 30, "Density"},
        {"type", 0x2001, 0, 7, 0, "Type"},
        {"length", 0x2002, 120, 15360, 480, "Length"},
        {"period", 0x2003, 1, 32, 8, "Period Length"},
        {"minValue", 0x2004, 0, 126, 0, "Min"},
        {"maxValue", 0x2005, 1, 127, 127, "Max"},
        {"rangeMinMax", 0x2006, 1, 128, kAnyValue, "Range"},
        {"number", 0x2007, 0, 127, 10, "Controller Number"},
    };
    // One switch for each of the eight types. Only the first starts at 1, which agrees with the
    // "type" value starting at 0.
    for (int32 i = 0; i < 8; ++i)
    {
        static std::string types[8];
        types[i] = "type" + std::to_string(i + 1);
        autoPan.push_back({types[i].c_str(), 0x2008 + i, 0, 1, i == 0 ? 1 : 0});
    }
    // The channel is left out, because the table test sets the effect up as an insert, where that
    // name finds nothing. Its tag in a send is 0x2008, right after these.
    std::vector<ParaRow> echo = {
        {"velocityDecay", 0x2000, -36, 36, -4, "Velocity Decay"},
        {"pitchDecay", 0x2001, -24, 24, -1, "Pitch Decay"},
        {"repeatRate", 0x2002, 0, 12, 5, "Repeat Rate"},
        {"quantize", 0x2003, 1, 240, 1, "Start Quantize"},
        {"length", 0x2004, 0, 1920, 120, "Length"},
        {"echo", 0x2005, 12, 960, 120, "Echo Quantize"},
        {"echoDecay", 0x2006, 25, 200, 100, "Echo Decay"},
        {"lengthDecay", 0x2007, 25, 100, 100, "Length Decay"},
    };
    // Rows without a lane name get no lane check. The Track FX rows jump from 10001 to 10004; the
    // two tags between are tested below for having no lane. Its range1Min runs from 1 to 1 because
    // range1Max starts at 1, which is also where range1Max begins.
    return {
        {"AutoPan", [] { return new PAutoPanner; }, autoPan},
        {"MidiEcho", [] { return new PEchoGenerator; }, echo},
        {"Sporvin 5", [] { return new PMidiArpeggiator; }, arpeggiator},
        {"Tribano", [] { return new ChordProcessor; }, chord},
        // A stage's minimum reaches up to its maximum's value and the maximum
        // down to the minimum's.
        {"Track FX",
         [] { return new TrackParaEffect; },
         {
             {"transpose", 10000, -127, 127, 0, "Transpose"},
             {"velocityShift", 10001, -126, 126, 0, "Velocity Shift"},
             {"random1Min", 10004, -120, 0, 0, "Random1Min"},
             {"random1Max", 10005, 0, 120, 0, "Random1Max"},
             {"random1Target", 10006, 0, 4, 0, "Random1Target"},
             {"random2Min", 10007, -120, 0, 0, "Random2Min"},
             {"random2Max", 10008, 0, 120, 0, "Random2Max"},
             {"random2Target", 10009, 0, 4, 0, "Random2Target"},
             {"range1Min", 10010, 1, 1, 1, "Range1Min"},
             {"range1Max", 10011, 1, 127, 1, "Range1Max"},
             {"range1Target", 10012, 0, 4, 0, "Range1Target"},
             {"range2Min", 10013, 1, 1, 1, "Range2Min"},
             {"range2Max", 10014, 1, 127, 1, "Range2Max"},
             {"range2Target", 10015, 0, 4, 0, "Range2Target"},
             {"scale", 10016, 0, 27, 27, "Scale"},
             {"scaleNote", 10017, 0, 11, 0, "Scale Note"},
             {"delay", 10018, -50, 50, 0, "Delay"},
             {"channelizer", 10019, -1, 15, 0, "MIDI Channel"},
         }},
        {"Note 2 CC",
         [] { return new MidiEnveloper; },
         {
             {"channel", 0x2000, -1, 15, 0},
             {"attack", 0x2001, 0, 127, 127},
             {"decay", 0x2002, 0, 127, 127},
             {"sustain", 0x2003, 0, 127, 127},
             {"release", 0x2004, 0, 127, 127},
             {"attackX", 0x2005, 0, 100, 0},
             {"decayX", 0x2006, 0, 100, 25},
             {"sustainX", 0x2007, 0, 100, 50},
             {"releaseX", 0x2008, 0, 100, 75},
             {"controller", 0x2009, 0, 127, 7},
         }},
        {"Density",
         [] { return new DensityProcessor; },
         {
             {"density", 0x2000, 0, 400, 100, "Density"},
             {"channel", 0x2001, -1, 15, 0},
         }},
        {"Quantizer",
         [] { return new ReGroover; },
         {
             {"quantize", 0x2000, 0, 12, 4, "Quantize"},
             {"swing", 0x2001, 1, 100, 1, "Swing"},
             {"strength", 0x2002, 1, 100, 100, "Strength"},
             {"delay", 0x2003, -50, 50, 0, "Delay in ms"},
             {"channel", 0x2004, -1, 15, 0},
             {"realTime", 0x2005, 0, 1, 0},
         }},
        {"Compressor",
         [] { return new MidiCompressor; },
         {
             {"channel", 0x2000, -1, 15, 0},
             {"threshold", 0x2001, 1, 127, 80, "Threshold"},
             {"ratio", 0x2002, 0, 9, 3, "Ratio"},
             {"gain", 0x2003, -100, 100, 0, "Gain"},
         }},
        {"MidiControl", [] { return new GenericCCPlug; }, midiControl},
    };
}

} // namespace

TEST(ParaEffectTables, ControlNamesTagsRangesAndFirstValues)
{
    for (const ParaTable& table : paraTables())
    {
        // The rig is typed on the base class, as the real class is known only to the factory, and
        // takes the finished object. The true makes it an insert; the sends in these tests pass
        // false.
        EffectRig<PMidiEffectBase> rig(1, true, table.make());
        for (const ParaRow& row : table.rows)
        {
            const std::string where = std::string(table.effect) + " " + row.name;
            UValue* named = valueNamed(*rig.effect, row.name);
            // Stops the test here, since the lines below use the pointer.
            ASSERT_NE(named, nullptr) << where;
            // Compares pointers, not contents: name and tag have to lead to one object, or an
            // editor and a stored state would change different values.
            EXPECT_EQ(named, rig.effect->getParameterByTag(row.tag)) << where << ": its tag";
            EXPECT_EQ(named->getMin(), row.min) << where;
            EXPECT_EQ(named->getMax(), row.max) << where;
            if (row.initial != kAnyValue)
            {
                EXPECT_EQ(named->getValue(), row.initial) << where;
            }
            Veltraxon::String lane;
            const bool named2 = rig.effect->getParameterName(row.tag, lane);
            // A row without a lane ends here, whatever getParameterName returned.
            if (!row.lane) continue;
            ASSERT_TRUE(named2) << where << ": a lane name";
            // The text has to be converted to 8 bits before text8 can be compared with the row's
            // name.
            lane.toMultiByte();
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: a slot suffix after the name is accepted, text in front of it is not.
            EXPECT_EQ(std::string(lane.text8()).rfind(row.lane, 0), 0u) << where << ": " << lane.text8();
        }
    }
}

// Near misses on purpose: "Generic0" differs in case, "ratio " has a trailing space, "number10"
// and "variation9" are one past the last name, and "chordMode" lacks its number. A lookup that
// ignored case, trimmed or matched prefixes would fail here.
TEST(ParaEffectTables, NamesOutsideTheTablesLeadNowhere)
{
    struct Case
    {
        const char* effect;
        std::function<PMidiEffectBase*()> make;
        std::vector<const char8*> names;
    };
    const Case cases[] = {
        {"MidiControl",
         [] { return new GenericCCPlug; },
         {"generic8", "generic9", "generic10", "generic11", "number10", "number11", "Generic0"}},
        {"Track FX", [] { return new TrackParaEffect; }, {"Transpose", "random3Min"}},
        {"Compressor", [] { return new MidiCompressor; }, {"Threshold", "ratio "}},
        {"Sporvin 5",
         [] { return new PMidiArpeggiator; },
         {"ArpeggiatorPort", "ArpeggiatorThreshold", "Treshold"}},
        {"Tribano", [] { return new ChordProcessor; }, {"chordMode", "ChordMode", "variation9"}},
    };
    for (const Case& c : cases)
    {
        EffectRig<PMidiEffectBase> rig(1, true, c.make());
        for (const char8* name : c.names)
            EXPECT_EQ(valueNamed(*rig.effect, name), nullptr) << c.effect << " " << name;
    }
    // The compression values have no lane.
    EffectRig<TrackParaEffect> track;
    Veltraxon::String lane;
    EXPECT_FALSE(track.effect->getParameterName(10002, lane));
    EXPECT_FALSE(track.effect->getParameterName(10003, lane));
    EXPECT_EQ(track.effect->getParameterByTag(0x2000), nullptr) << "Track FX tags start at 10000";
}

TEST(ParaEffectTables, ValueClassesOfTrackFxAndTheQuantizerList)
{
    // The fraction handed to setFraction and the one the value must hold afterwards.
    struct Ratio
    {
        int32 numerator;
        int32 denominator;
        int32 heldNumerator;
        int32 heldDenominator;
    };
    // Shortening doesn't go to the lowest terms: 100/100 is held as 10/10 and 60/30 as 6/3, while
    // 500/700 loses two zeros and becomes 5/7. 60/5 and 50/50 stay as given.
    for (Ratio r : {Ratio{100, 100, 10, 10}, Ratio{60, 30, 6, 3}, Ratio{60, 5, 60, 5}, Ratio{500, 700, 5, 7},
                    Ratio{50, 50, 50, 50}})
    {
        CompressionValue ratio;
        ratio.setFraction(r.numerator, r.denominator);
        EXPECT_EQ(ratio.getNumerator(), r.heldNumerator) << r.numerator << "/" << r.denominator;
        EXPECT_EQ(ratio.getDenominator(), r.heldDenominator) << r.numerator << "/" << r.denominator;
    }

    // A new target makes new stage values, at their first value.
    EffectRig<TrackParaEffect> rig;
    UValue* target = rig.effect->getParameterByTag(TrackParaEffect::kRandom1Target);
    target->setValue(TrackParaEffect::kRandomPitch);
    // Moved away from its first value, so that the 0 found after the next change of target shows
    // that the value was really replaced.
    rig.effect->getParameterByTag(TrackParaEffect::kRandom1Max)->setValue(90);
    target->setValue(TrackParaEffect::kRandomLength);
    // The minimum and maximum sit just below their target's tag, as in the table: 10004 and 10005
    // under 10006.
    for (int32 tag : {TrackParaEffect::kRandom1Target - 2, TrackParaEffect::kRandom1Target - 1})
    {
        // Fetched by tag after the change of target; a pointer taken earlier would belong to the
        // replaced value.
        UValue* stage = rig.effect->getParameterByTag(tag);
        EXPECT_EQ(stage->getValue(), 0) << tag;
        // One check serves both ends: a minimum from -500 to 0 gives min(-500, 0), and a maximum
        // from 0 to 500 gives min(0, -500).
        EXPECT_EQ(std::min(stage->getMin(), -stage->getMax()), -500) << tag << ": the range of a length";
    }
    // Before a target is chosen these values start at 1, so the 0 also shows that the new target
    // took effect.
    rig.effect->getParameterByTag(TrackParaEffect::kRange1Target)->setValue(TrackParaEffect::kNoteLimit);
    for (int32 tag : {TrackParaEffect::kRange1Target - 2, TrackParaEffect::kRange1Target - 1})
        EXPECT_EQ(rig.effect->getParameterByTag(tag)->getValue(), 0) << tag << ": a note limit starts at 0";

    EffectRig<ReGroover> quantizer;
    // Tags lead to plain values, so the cast is needed to reach the strings, and it fails if the
    // parameter is no list.
    auto* list = dynamic_cast<UStringListValue*>(quantizer.effect->getParameterByTag(0x2000));
    ASSERT_NE(list, nullptr);
    // The maximum is the last index, not the count, so entry 12 below is the final one.
    EXPECT_EQ(list->getMax(), 12) << "13 entries";
    EXPECT_TRUE(Veltraxon::String(list->getString(12)) == u"Off");
}

// Two separate rules: a channel that exists only when the effect sits in a send, and the direction
// an oscillator gets when it is made compared with when it is assigned.
TEST(ParaEffectTables, EchoChannelOnlyInASendAndTheOscillatorsDirection)
{
    EffectRig<PEchoGenerator> insert;
    EXPECT_EQ(valueNamed(*insert.effect, "channel"), nullptr) << "an insert offers no channel";
    EXPECT_FALSE(insert.effect->hasProperty("isSend"));
    EffectRig<PEchoGenerator> send(2, false);
    UValue* channel = valueNamed(*send.effect, "channel");
    ASSERT_NE(channel, nullptr) << "a send offers its channel";
    // The name and the tag must again give the same object.
    EXPECT_EQ(channel, send.effect->getParameterByTag(0x2008));
    EXPECT_EQ(channel->getMin(), -1);
    EXPECT_EQ(channel->getValue(), 0);
    EXPECT_TRUE(send.effect->hasProperty("isSend"));

    // -1 for the falling waveforms ("Ramp Down" among them), +1 for the
    // others; 11, 12 and those past 14 keep what was there.
    for (int32 waveform = 0; waveform <= 16; ++waveform)
    {
        const int32 expected = (waveform == 2 || waveform == 9 || waveform == 14) ? -1 : 1;
        // The other arguments stay the same throughout, so only the waveform can change the
        // direction.
        PpqOscillator made(waveform, 480, 30, 0, 127, 0.0);
        EXPECT_EQ(made.getDirection(), expected) << "waveform " << waveform;
        // Starts at -1, so a kept direction can be told from a copied one. Assigning waveform 3
        // turns it to 1, while 11 leaves it at -1 although an oscillator made with 11 has 1. It is
        // made anew in each round because the assignment changes it.
        PpqOscillator falling(2, 480, 30, 0, 127, 0.0);
        PpqOscillator source(waveform, 480, 30, 0, 127, 0.0);
        falling = source;
        const bool keeps = waveform == 11 || waveform == 12 || waveform > 14;
        EXPECT_EQ(falling.getDirection(), keeps ? -1 : expected) << "assigned waveform " << waveform;
    }
}

// Checks two kinds of type test against each other: isTypeOf accepts just the object's own class
// name, while isA also accepts the classes it derives from.
TEST(ParaEffectTables, TheClassTree)
{
    struct Case
    {
        std::function<CmObject*()> make;
        const char* name;
        const char* parent;
        // A class from the same family that is not an ancestor, so an isA that accepts too much is
        // noticed.
        const char* notA;
    };
    const Case cases[] = {
        {[] { return new PAutoPanner; }, "PAutoPanner", "PMidiEffect", "ChordProcessor"},
        {[] { return new PEchoGenerator; }, "PEchoGenerator", "PMidiEffect", "PAutoPanner"},
        {[] { return new PMidiArpeggiator; }, "PMidiArpeggiator", "PMidiEffect", "PMidiEffectEditor"},
        {[] { return new ChordProcessor; }, "ChordProcessor", "PMidiEffectBase", "PMidiEffect"},
        {[] { return new TrackParaEffect; }, "TrackParaEffect", "PMidiEffectBase", "PMidiEffect"},
        {[] { return new GenericCCPlug; }, "GenericCCPlug", "PMidiEffectBase", "PMidiEffect"},
        {[] { return FClassRegistry::instance()->createInstance("ThruFilter"); }, "ThruFilter",
         "PMidiEffectBase", "PMidiEffect"},
        {[] { return new CompressionValue; }, "CompressionValue", "URationalValue", "UIntValue"},
        {[] { return new PTPRandomValue; }, "PTPRandomValue", "UValueProxy", "PTPRangeValue"},
    };
    for (const Case& c : cases)
    {
        CmObject* object = c.make();
        // Compares the characters, since the two names need not share an address.
        EXPECT_STREQ(object->className(), c.name);
        EXPECT_TRUE(object->isTypeOf(c.name)) << c.name << ": the exact test";
        EXPECT_FALSE(object->isTypeOf(c.parent)) << c.name << ": the exact test is not the parent's";
        EXPECT_TRUE(object->isA(c.parent)) << c.name << " is a " << c.parent;
        EXPECT_TRUE(object->isA("CmObject")) << c.name;
        EXPECT_FALSE(object->isA(c.notA)) << c.name << " is no " << c.notA;
        // Drops the reference from make. The checks above don't end the test on failure, so this
        // line is still reached.
        object->releaseRef();
    }
}

TEST(ParaEffectTables, TheThruFilterPassesEverythingAndIsNotOffered)
{
    registerEffects();
    // The cast checks nothing at run time, so null and the class id are tested before the object
    // goes to the rig.
    auto* made = static_cast<ThruFilter*>(FClassRegistry::instance()->createInstance("ThruFilter"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->getClassId() == ThruFilter::kClassId);
    EffectRig<ThruFilter> rig(1, true, made);
    rig.play(MidiChannelTest::note(0x90, 60, 100, 10.0));
    rig.play(MidiChannelTest::note(0xB0, 7, 90, 20.0));
    rig.slice(0.0, 480.0);
    // Status and data bytes in hex, in order of time: 60 is 3C, 100 is 64 and 90 is 5A.
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"90 3C 64", "B0 07 5A"}));
    // Goes through the whole effect list and compares the shown title, which has a space, unlike
    // the class name used to create the filter.
    for (int32 i = 0; i < PEffectListValue::countEntries(); ++i)
        EXPECT_FALSE(Veltraxon::String(PEffectListValue::entryAt(i)) == u"Thru Filter");
}
