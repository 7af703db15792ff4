// The relative time value: spans counted from an event's reference point.
//
// The bar arithmetic is checked against an oracle in exact fractions of a
// quarter note that walks its own copy of the signature map (4/4 from bar 0,
// 3/4 from bar 2, 6/8 from bar 4, 5/4 from bar 6) and borrows with the
// signature at the span's start; the value under test reads the model's
// signature track and the tempo track (120 beats per minute up to 2 s, 60
// from there on).

#include "model/editing/meditvalues.h"

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempotrackevent.h"
#include "support/modeltesting.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/values/ttimefields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// ----- The oracle -----

struct Fraction
{
    // The constructor keeps fractions in lowest terms with a positive denominator. The comparisons
    // rely on this when they cross-multiply without looking at signs: Fraction(3, -6) first
    // becomes -3/6 and then -1/2.
    int64 n = 0;
    int64 d = 1;
    Fraction(int64 numerator = 0, int64 denominator = 1) : n(numerator), d(denominator)
    {
        if (d < 0) n = -n, d = -d;
        const int64 g = std::gcd(n < 0 ? -n : n, d);
        if (g > 1) n /= g, d /= g;
    }
    Fraction operator+(const Fraction& o) const { return Fraction(n * o.d + o.n * d, d * o.d); }
    Fraction operator-(const Fraction& o) const { return Fraction(n * o.d - o.n * d, d * o.d); }
    Fraction operator*(const Fraction& o) const { return Fraction(n * o.n, d * o.d); }
    Fraction operator/(const Fraction& o) const { return Fraction(n * o.d, d * o.n); }
    bool operator<(const Fraction& o) const { return n * o.d < o.n * d; }
    bool operator<=(const Fraction& o) const { return !(o < *this); }
    // Rounds toward minus infinity, where plain integer division would round toward zero: -1/4
    // gives -((1 + 3) / 4) = -1, not 0. A position before zero therefore falls into the bar
    // before, not into bar 0.
    int64 floor() const { return n >= 0 ? n / d : -((-n + d - 1) / d); }
};

struct Signature
{
    int64 firstBar;
    int16 numerator;
    int16 denominator;
};
const Signature kSignatures[] = {{0, 4, 4}, {2, 3, 4}, {4, 6, 8}, {6, 5, 4}};

// In quarter notes: 6/8 gives 24/8 = 3, the same length as a 3/4 bar, and 5/4 gives 20/4 = 5.
Fraction barLength(const Signature& s)
{
    return Fraction(s.numerator * 4, s.denominator);
}

// Where each signature begins, in quarter notes.
Fraction signatureStart(int index)
{
    // Adds up the stretches before the wanted signature: two 4/4 bars end at 8, two 3/4 bars at 14
    // and two 6/8 bars at 20. The index must lie within the table, since the loop reads the entry
    // after i.
    Fraction at(0);
    for (int i = 0; i < index; ++i)
        at = at + barLength(kSignatures[i]) * Fraction(kSignatures[i + 1].firstBar - kSignatures[i].firstBar);
    return at;
}

struct Bars
{
    int64 bars = 0, beats = 0, sixteenths = 0, ticks = 0;
    bool negative = false;
    bool operator==(const Bars& o) const
    {
        return bars == o.bars && beats == o.beats && sixteenths == o.sixteenths && ticks == o.ticks &&
               negative == o.negative;
    }
};

std::string text(const Bars& b)
{
    return (b.negative ? "-" : "") + std::to_string(b.bars) + "." + std::to_string(b.beats) + "." +
           std::to_string(b.sixteenths) + "." + std::to_string(b.ticks);
}

// Picks the last signature that starts at or before the position, so a position exactly on a
// change, such as 8, belongs to the new signature. A position before zero falls back to the first.
int signatureAt(const Fraction& quarters)
{
    int index = 0;
    for (int i = 1; i < int(std::size(kSignatures)); ++i)
        if (signatureStart(i) <= quarters) index = i;
    return index;
}

Bars barPosition(const Fraction& quarters)
{
    const int index = signatureAt(quarters);
    const Signature& s = kSignatures[index];
    const Fraction into = quarters - signatureStart(index);
    const int64 bar = (into / barLength(s)).floor();
    const Fraction inBar = into - barLength(s) * Fraction(bar);
    // A beat is the denominator's note: a quarter in 4/4, half a quarter in 6/8. A sixteenth is a
    // fixed quarter of a quarter note, so 6/8 has just two to a beat.
    const Fraction beat(4, s.denominator);
    const int64 beats = (inBar / beat).floor();
    const Fraction inBeat = inBar - beat * Fraction(beats);
    const int64 sixteenths = (inBeat / Fraction(1, 4)).floor();
    const Fraction rest = (inBeat - Fraction(sixteenths, 4)) * Fraction(480);
    return {s.firstBar + bar, beats, sixteenths, rest.floor(), false};
}

// The distance from a to b, field by field, borrowing at the earlier end.
Bars distance(Fraction a, Fraction b)
{
    const bool negative = b < a;
    if (negative) std::swap(a, b);
    const Bars low = barPosition(a), high = barPosition(b);
    const Signature& s = kSignatures[signatureAt(a)];
    Bars out{high.bars - low.bars, high.beats - low.beats, high.sixteenths - low.sixteenths,
             high.ticks - low.ticks};
    if (out.ticks < 0) out.ticks += 120, --out.sixteenths;
    if (out.sixteenths < 0) out.sixteenths += 16 / s.denominator, --out.beats;
    if (out.beats < 0) out.beats += s.numerator, --out.bars;
    // A backward span of less than one tick can come out as four zeros, and zero carries no minus.
    out.negative = negative && (out.bars || out.beats || out.sixteenths || out.ticks);
    return out;
}

// Seconds into quarter notes under the fixture's tempo.
Fraction quartersAt(const Fraction& seconds)
{
    // Two seconds at half a second per quarter make 4 quarters; after that seconds and quarters
    // advance together, so 3 s is at 5.
    if (seconds < Fraction(2)) return seconds * Fraction(2);
    return Fraction(4) + (seconds - Fraction(2));
}

// ----- The fixture -----

MSignatureTrackEvent* makeSignatures()
{
    auto* track = new MSignatureTrackEvent;
    MSignatureTrackNode* node = track->getSignatureNode();
    for (int i = 0; i < int(std::size(kSignatures)); ++i)
    {
        // At 480 ticks per quarter the starts are 0, 3840, 6720 and 9600, whole numbers, so
        // floor() loses nothing.
        const Fraction start = signatureStart(i) * Fraction(480);
        auto* event =
            new MTimeSignatureEvent(start.floor(), kSignatures[i].numerator, kSignatures[i].denominator);
        node->getEvents().insertSorted(event);
        node->afterInsert(event);
    }
    // Published once, after the last insertion. The caller owns the returned track's first
    // reference and has to release it.
    node->publish();
    return track;
}

// Counts change notices and ignores other codes. The tests that use it switch the value to
// immediate notices, so the count is up to date as soon as a call returns.
class Notices : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

class RelativeTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tempo = new TLocalTempoTrack;
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        // The second tab is given in both measures, and they must agree: 2 s at 0.5 s per quarter
        // are 4 quarters, or 1920 ticks.
        tempo->addTab(new TTempoTab(1.0f, 2.0, 1920.0, TTempoTab::kJump));
        signature = makeSignatures();
        tree.root->tempo = tempo;
        tree.root->signature = signature;
        musicalNode = new MListNode(u"Musical");
        // This domain makes the node's event times ticks, while events under tree.top are kept in
        // seconds.
        musicalNode->setDomain(TTimeDomain(tempo, signature));
        musicalNode->setRoot(tree.root);
        musical = new MContext(tree.root, musicalNode);
        linear = new MContext(tree.root, tree.top);
    }
    void TearDown() override
    {
        // The contexts go before the node they show, and the root's pointers are cleared before
        // the tracks behind them are released.
        linear->releaseRef();
        musical->releaseRef();
        musicalNode->setRoot(nullptr);
        musicalNode->releaseRef();
        tree.root->tempo = nullptr;
        tree.root->signature = nullptr;
        signature->releaseRef();
        tempo->releaseRef();
    }

    TTimeDomain barsDomain() const { return TTimeDomain(tempo, signature); }

    static Bars shown(const MRelativeTimeValue& value)
    {
        TTimeFields fields(0);
        value.getFields(fields);
        EXPECT_EQ(fields.getFormat(), 0);
        return {fields.getRaw(0), fields.getRaw(1), fields.getRaw(2), fields.getRaw(3), fields.isNegative()};
    }
    static TTimeFields musicalFields(int64 bars, int64 beats, int64 sixteenths, int64 ticks, bool negative)
    {
        TTimeFields fields(0);
        fields.setFlags(TTimeFields::kZeroBased);
        fields.setRaw(0, bars);
        fields.setRaw(1, beats);
        fields.setRaw(2, sixteenths);
        fields.setRaw(3, ticks);
        fields.setNegative(negative);
        return fields;
    }

    Tree tree;
    TLocalTempoTrack* tempo = nullptr;
    MSignatureTrackEvent* signature = nullptr;
    MListNode* musicalNode = nullptr;
    MContext* musical = nullptr;
    MContext* linear = nullptr;
};

} // namespace

// Covers the four signature starts and places between them: 1440 is bar 0 beat 3, 5280 and 8160
// open the second bars of 3/4 and 6/8, and 12000 is bar 7. If this fails, oracle and track
// disagree, and mismatches in the tests below say nothing about the value.
TEST_F(RelativeTimeTest, OracleSelfCheckOnTheSignatureMap)
{
    // The oracle's own map agrees with the track the value reads.
    for (int64 ticks : {0, 1440, 3840, 5280, 6720, 8160, 9600, 12000})
    {
        Veltraxon::BarBeatPosition info;
        ASSERT_TRUE(signature->getBarInfo(double(ticks), info));
        const Bars expected = barPosition(Fraction(ticks, 480));
        EXPECT_EQ(info.bar, expected.bars) << ticks;
        EXPECT_EQ(info.beat, expected.beats) << ticks;
    }
}

TEST_F(RelativeTimeTest, MusicalSpansShowTheOraclesBarsBeatsSixteenthsAndTicks)
{
    struct Case
    {
        // 0 measures forwards from the event's start, 1 backwards from its end and 2 backwards
        // from its start; the other tables use the same numbers.
        int32 type;
        int64 start;  // ticks
        int64 length; // ticks
        int64 span;   // ticks
    };
    // Within one signature, across 4/4 -> 3/4, 3/4 -> 6/8 and 6/8 -> 5/4,
    // with sixteenths and odd ticks, backwards from the end and the start,
    // and reversed.
    const Case cases[] = {
        {0, 1440, 960, 960},   // beat 4 of bar 1 to beat 2 of bar 2: 0.2.0.0
        {0, 3360, 960, 960},   // the same length across 4/4 -> 3/4
        {0, 1440, 0, 2400},    // a bar and a beat across the change
        {0, 0, 0, 7},          // ticks only
        {0, 1500, 0, 1000},    // sixteenths and ticks borrowed
        {0, 5280, 0, 1570},    // 3/4 -> 6/8
        {0, 8160, 0, 2590},    // 6/8 -> 5/4
        {0, 6780, 0, 130},     // inside 6/8: a sixteenth and ten ticks
        {1, 0, 1920, 480},     // a fade-out of a quarter: 0.1.0.0
        {1, 3000, 2000, 2777}, // back from an end across a change
        {2, 4000, 100, 1111},  // an offset back from the start
        {0, 4000, 0, -1111},   // reversed
        {1, 3840, 960, -3000}, // reversed, back from an end
        {0, 12345, 0, 0},      // zero: never negative
        {2, 9700, 0, -5},      // a few ticks the wrong way
    };
    for (const Case& c : cases)
    {
        auto* event = new TimedEvent(double(c.start), double(c.length));
        MRelativeTimeValue value(event, musical, c.type, false);
        // The value holds a reference of its own, so the event stays alive for the checks below.
        event->releaseRef();
        value.setDisplayDomain(barsDomain());
        value.setSpan(double(c.span));
        const Fraction reference(c.type == 1 ? c.start + c.length : c.start, 480);
        const Fraction span(c.span, 480);
        const Bars expected =
            c.type == 0 ? distance(reference, reference + span) : distance(reference - span, reference);
        const Bars got = shown(value);
        EXPECT_TRUE(got == expected) << "type " << c.type << " at " << c.start << " span " << c.span << ": "
                                     << text(got) << " instead of " << text(expected);

        // What is shown parses back to the same span from the same place.
        TTimeFields fields(0);
        value.getFields(fields);
        // A span that no case uses, so the check below fails if setFields() leaves the span alone.
        value.setSpan(123456.0);
        value.setFields(fields, false);
        EXPECT_DOUBLE_EQ(value.getSpan(), double(c.span)) << "type " << c.type << " at " << c.start;
    }
}

// The expected spans are worked out by hand, since the oracle turns positions into fields but not
// fields into spans. Five beats from 3360 use up the last beat of the 4/4 bar and the three of bar
// 2, and end one beat into bar 3 at 5760, 2400 ticks on.
TEST_F(RelativeTimeTest, EntriesBeyondAFieldsRangeCountBarByBar)
{
    struct Case
    {
        int32 type;
        int64 start; // ticks; the reference point
        int64 bars, beats, sixteenths, ticks;
        int64 span; // ticks
    };
    const Case cases[] = {
        {0, 3360, 0, 5, 0, 0, 2400}, // beat 4 of bar 1 on by five beats: into the 3/4 bars
        {2, 5280, 0, 5, 0, 0, 2400}, // back from bar 3 by five beats: 3/4, then 4/4
        {0, 0, 0, 0, 9, 0, 1080},    // nine sixteenths
        {0, 0, 0, 0, 0, 500, 500},   // ticks beyond a sixteenth
        {0, 0, 3, 0, 0, 0, 5280},    // whole bars: two of 4/4, one of 3/4
    };
    for (const Case& c : cases)
    {
        auto* event = new TimedEvent(double(c.start), 0.0);
        MRelativeTimeValue value(event, musical, c.type, false);
        event->releaseRef();
        value.setDisplayDomain(barsDomain());
        value.setFields(musicalFields(c.bars, c.beats, c.sixteenths, c.ticks, false), false);
        EXPECT_DOUBLE_EQ(value.getSpan(), double(c.span)) << c.type << " at " << c.start;
    }
}

TEST_F(RelativeTimeTest, LinearEventsInABarDisplayCountFromWhereTheyAre)
{
    // An event kept in seconds: its span is measured in the tempo at its
    // place, then counted in bars.
    struct Case
    {
        int32 type;
        Fraction start, length, span; // seconds
    };
    const Case cases[] = {{0, Fraction(1), Fraction(1), Fraction(1)},    // 120 bpm: two beats
                          {0, Fraction(3, 2), Fraction(0), Fraction(1)}, // across the tempo change
                          {1, Fraction(2), Fraction(2), Fraction(3, 4)},
                          {0, Fraction(5), Fraction(0), Fraction(-3, 2)}};
    for (const Case& c : cases)
    {
        // The denominators are 1, 2 and 4, which a double holds exactly, so no rounding here can
        // push a position just under a tick.
        auto* event = new TimedEvent(double(c.start.n) / c.start.d, double(c.length.n) / c.length.d);
        MRelativeTimeValue value(event, linear, c.type, false);
        event->releaseRef();
        value.setDisplayDomain(barsDomain());
        value.setSpan(double(c.span.n) / c.span.d);
        const Fraction reference = c.type == 1 ? c.start + c.length : c.start;
        const Fraction a = c.type == 0 ? reference : reference - c.span;
        const Fraction b = c.type == 0 ? reference + c.span : reference;
        const Bars expected = distance(quartersAt(a), quartersAt(b));
        EXPECT_TRUE(shown(value) == expected) << text(shown(value)) << " instead of " << text(expected);
    }
}

TEST_F(RelativeTimeTest, AFadeOutOfOneQuarterShowsABeatAndTwoBeatsStoreTwoQuarters)
{
    auto* event = new TimedEvent(0.0, 1920.0);
    MRelativeTimeValue fade(event, musical, MRelativeTimeValue::kFadeOut, false);
    event->releaseRef();
    fade.setDisplayDomain(barsDomain());
    fade.setSpan(480.0);
    EXPECT_TRUE(shown(fade) == (Bars{0, 1, 0, 0, false})) << text(shown(fade));
    fade.setFields(musicalFields(0, 2, 0, 0, false), false);
    EXPECT_DOUBLE_EQ(fade.getSpan(), 960.0);
    // A negative entry for a span measured backwards points forwards.
    fade.setFields(musicalFields(0, 1, 0, 0, true), false);
    EXPECT_DOUBLE_EQ(fade.getSpan(), -480.0);
}

TEST_F(RelativeTimeTest, LinearDisplaysShowSecondsOfMusicalSpansInTheTempoThere)
{
    struct Case
    {
        int32 type;
        double start, length, span; // ticks
        double seconds;
    };
    const Case cases[] = {{0, 0.0, 0.0, 480.0, 0.5},     // 120 bpm
                          {0, 1920.0, 0.0, 480.0, 1.0},  // 60 bpm
                          {0, 1440.0, 0.0, 960.0, 1.5},  // half in each
                          {1, 0.0, 2400.0, 960.0, 1.5},  // back from 2.5 s: 1 s + 0.5 s
                          {2, 1920.0, 0.0, 480.0, 0.5}}; // back from 2 s
    for (const Case& c : cases)
    {
        auto* event = new TimedEvent(c.start, c.length);
        MRelativeTimeValue value(event, musical, c.type, false);
        event->releaseRef();
        value.setSpan(c.span);
        TTimeFields fields(1);
        value.getFields(fields);
        TTime time(TTimeDomain::secondsDomain, 0.0);
        // The fields hold separate counts, so they are gathered into one number of seconds before
        // comparing. In the third case 1440 ticks lie at 1.5 s and 2400 ticks at 3 s, which gives
        // 1.5 s.
        fields.toTime(time);
        EXPECT_NEAR(time.value, c.seconds, 1e-9) << c.type << " " << c.start;
        // And back: the seconds are measured from the same reference.
        value.setSpan(0.0);
        value.setFields(fields, false);
        EXPECT_NEAR(value.getSpan(), c.span, 1e-6) << c.type << " " << c.start;
    }
    // A seconds span in frames: a plain conversion.
    auto* event = new TimedEvent(4.0, 2.0);
    MRelativeTimeValue frames(event, linear, MRelativeTimeValue::kLength, false);
    event->releaseRef();
    frames.setDisplayDomain(TTimeDomain(TTimeDomain::kFrames25, 1.0));
    frames.setSpan(2.0);
    TTimeFields inFrames(TTimeDomain::kFrames25);
    frames.getFields(inFrames);
    TTime counted(TTimeDomain::kFrames25, 1.0, 0.0);
    inFrames.toTime(counted);
    EXPECT_NEAR(counted.value, 50.0, 1e-9);
}

TEST_F(RelativeTimeTest, WithoutSignatureOrContextTheFieldsAndTheSpanStay)
{
    auto* event = new TimedEvent(0.0, 960.0);
    MRelativeTimeValue value(event, musical, MRelativeTimeValue::kLength, false);
    event->releaseRef();
    value.setDisplayDomain(barsDomain());
    value.setSpan(960.0);
    // Just the root's pointer is cleared; the display domain still names the track. That is enough
    // to stop the bar arithmetic.
    tree.root->signature = nullptr;
    TTimeFields fields = musicalFields(7, 7, 7, 7, false);
    value.getFields(fields);
    EXPECT_EQ(fields.getRaw(0), 7);
    EXPECT_EQ(fields.getRaw(3), 7);
    EXPECT_TRUE(fields.hasFlag(TTimeFields::kZeroBased)) << "the common part is filled";
    value.setFields(musicalFields(1, 0, 0, 0, false), true);
    EXPECT_DOUBLE_EQ(value.getSpan(), 960.0);
    // Even a seconds display needs the bar arithmetic.
    value.setDisplayDomain(TTimeDomain::secondsDomain);
    TTimeFields seconds(1);
    seconds.setRaw(3, 42);
    value.getFields(seconds);
    EXPECT_EQ(seconds.getRaw(3), 42);
    // Restored before detach(), so what follows can be put down to the absent context alone.
    tree.root->signature = signature;

    value.detach();
    EXPECT_EQ(value.getContext(), nullptr);
    value.getFields(fields);
    EXPECT_EQ(fields.getRaw(0), 7);
    value.increment();
    EXPECT_DOUBLE_EQ(value.getSpan(), 960.0) << "a detached value does not step";
    EXPECT_EQ(value.getValue(), 960) << "but still answers its span";
}

TEST_F(RelativeTimeTest, TheIntegerIsTruncatedTowardZeroWithinThe32BitRange)
{
    auto* event = new TimedEvent(0.0, 1.0);
    MRelativeTimeValue value(event, linear, MRelativeTimeValue::kLength, false);
    event->releaseRef();
    const struct
    {
        double span;
        int32 integer;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {0.5, 0}, {-0.5, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    for (const auto& c : cases)
    {
        // 1e12 does not fit into 32 bits, so the integer has to stop at the limit, while the span
        // keeps the full number as a double.
        value.setSpan(c.span);
        EXPECT_EQ(value.getValue(), c.integer) << c.span;
        EXPECT_DOUBLE_EQ(value.getSpan(), c.span) << "no range limits the span";
    }
    EXPECT_EQ(value.getMin(), INT32_MIN);
    EXPECT_EQ(value.getMax(), INT32_MAX);
    // setMin() has no effect here: the lower bound stays where it was, and the -7 below is taken
    // as it is although it lies under 0.
    value.setMin(0);
    EXPECT_EQ(value.getMin(), INT32_MIN);
    value.setValue(-7);
    EXPECT_DOUBLE_EQ(value.getSpan(), -7.0);
    EXPECT_TRUE(value.isA("TTimeValueBase"));
    EXPECT_TRUE(value.isTypeOf("MRelativeTimeValue"));
    EXPECT_TRUE(value.isLength()) << "a relative time for the display control";
    EXPECT_TRUE(value.isDisplayOnly());
}

namespace
{

// The controller of the front window: answers "GetSnapRange" with one bar.
class SnapAnswer : public CmObject
{
public:
    // Leaves other messages to the base class. The asked type is noted before the decision, so a
    // declined question is recorded as well. Then it either declines with -1 or writes the step
    // into the object the sender passed as Result and answers 1.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("GetSnapRange")) return CmObject::notify(message);
        asked.push_back(message.getInt("RelTimeType"));
        auto* result = static_cast<TTime*>(message.getObject("Result"));
        if (!answers || !result) return GCommandManager::answer(message, -1);
        *result = TTime(domain, 1920.0);
        return GCommandManager::answer(message, 1);
    }
    // The test has to set a bar domain before a question arrives, since the 1920 is meant as
    // ticks: one 4/4 bar.
    TTimeDomain domain;
    bool answers = true;
    std::vector<int64> asked;
};

} // namespace

TEST_F(RelativeTimeTest, StepsAreOneDisplayUnitOrTheFrontEditorsSnapRange)
{
    auto* event = new TimedEvent(2.0, 3.0);
    MRelativeTimeValue length(event, linear, MRelativeTimeValue::kLength, false);
    event->releaseRef();
    length.setSpan(3.0);
    Notices notices;
    length.setImmediateNotify(true);
    length.addDependent(&notices);
    length.increment();
    EXPECT_DOUBLE_EQ(length.getSpan(), 4.0) << "one second";
    EXPECT_GT(notices.changes, 0) << "a step is told";
    length.decrement();
    EXPECT_DOUBLE_EQ(length.getSpan(), 3.0);

    // In a bar display one step is a quarter note at the event's place
    // (60 beats per minute from 2 s on).
    length.setDisplayDomain(barsDomain());
    // A quarter lasts 1 s here, so the result equals that of the step in seconds; with the 0.5 s
    // quarters before 2 s it would be 3.5.
    length.increment();
    EXPECT_NEAR(length.getSpan(), 4.0, 1e-9);
    length.setDisplayDomain(TTimeDomain::secondsDomain);

    auto* snap = new SnapAnswer;
    snap->domain = barsDomain();
    auto* window = new UWindow(URect(0, 0, 100, 100), u"front");
    window->setController(snap);
    // The window has to be on the desktop before the next step, as the step looks for its snap
    // range in the front window.
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    length.setSpan(3.0);
    length.increment();
    // A bar from 2 s at 60 beats per minute: 4 s.
    EXPECT_NEAR(length.getSpan(), 7.0, 1e-9);
    ASSERT_EQ(snap->asked.size(), 1u);
    EXPECT_EQ(snap->asked[0], MRelativeTimeValue::kLength);
    snap->answers = false;
    length.decrement();
    EXPECT_NEAR(length.getSpan(), 6.0, 1e-9) << "an editor that declines leaves the unit step";
    UDesktop::removeWindow(window);
    // The listener was declared after the value and is destroyed before it, so it has to be
    // unhooked first.
    length.removeDependent(&notices);
    snap->releaseRef();
}

TEST_F(RelativeTimeTest, RootNoticesRedrawMusicalSpansAndDropAnEmptiedPart)
{
    auto* event = new TimedEvent(0.0, 960.0);
    Tree::insert(musicalNode, event);
    struct Case
    {
        // Whether the value holds a reference to the context. A context it does not own is dropped
        // once a structure mark finds the part empty; an owned one is kept.
        bool owned;
        bool musicalDisplay;
        uint32 nodeMarks;
        bool emptied;
        int32 notices;
        bool keepsContext;
    };
    const Case cases[] = {
        {false, true, 0, false, 0, true},                           // nothing changed
        {false, true, MDataNode::kChangeContent, false, 1, true},   // the part changed
        {false, false, MDataNode::kChangeContent, false, 1, true},  // a musical event in seconds
        {false, true, MDataNode::kChangeStructure, true, 0, false}, // emptied: dropped silently
        {true, true, MDataNode::kChangeStructure, true, 1, true},   // an owned context stays
        {false, true, MDataNode::kChangeName, true, 0, true},       // no change mark
    };
    for (const Case& c : cases)
    {
        MContext* context = new MContext(tree.root, musicalNode);
        {
            MRelativeTimeValue value(event, context, MRelativeTimeValue::kLength, c.owned);
            value.setDisplayDomain(c.musicalDisplay ? barsDomain() : TTimeDomain::secondsDomain);
            value.watchRoot(true);
            EXPECT_TRUE(value.isWatchingRoot());
            Notices notices;
            value.setImmediateNotify(true);
            value.addDependent(&notices);
            if (c.emptied)
            {
                // The event goes back into the node at the end of the case, so a reference is
                // taken for that before the accessor removes it.
                event->retain();
                MAccessor* accessor = musicalNode->createAccessor(MAccessor::kWrite);
                accessor->remove(event);
                accessor->releaseRef();
            }
            // Inserting and removing may leave marks of their own; clearing them leaves the case's
            // marks as the sole reason for what update() does. The last case relies on this: the
            // part is empty, but a name mark alone must not drop the context.
            musicalNode->clearFlags(0xFFFFFFFF);
            musicalNode->setFlags(c.nodeMarks);
            value.update(tree.root, 1);
            EXPECT_EQ(notices.changes, c.notices) << c.owned << " " << c.nodeMarks;
            EXPECT_EQ(value.getContext() != nullptr, c.keepsContext) << c.owned << " " << c.nodeMarks;
            EXPECT_EQ(value.isWatchingRoot(), c.keepsContext);
            value.removeDependent(&notices);
            // The next case has to start from a filled part again.
            if (c.emptied) Tree::insert(musicalNode, event);
        }
        // Checked after the inner scope, once the value is destroyed; the 1 is the test's own
        // reference.
        EXPECT_EQ(context->getRefCount(), 1) << "an owned context is let go with the value";
        context->releaseRef();
    }
    musicalNode->clearFlags(0xFFFFFFFF);

    // Seconds shown for a seconds event do not depend on tempo or signature.
    auto* plain = new TimedEvent(1.0, 1.0);
    MRelativeTimeValue seconds(plain, linear, MRelativeTimeValue::kLength, false);
    plain->releaseRef();
    Notices notices;
    seconds.setImmediateNotify(true);
    seconds.addDependent(&notices);
    // The same mark brought a notice for the bar display above. Here event and display are both in
    // seconds, so no redraw is due.
    tree.top->setFlags(MDataNode::kChangeContent);
    seconds.update(tree.root, 1);
    EXPECT_EQ(notices.changes, 0);
    tree.top->clearFlags(0xFFFFFFFF);
    seconds.removeDependent(&notices);
}

TEST_F(RelativeTimeTest, TheValueHoldsItsEventAndAnOwnedContext)
{
    auto* event = new TimedEvent(0.0, 1.0);
    auto* context = new MContext(tree.root, tree.top);
    {
        MRelativeTimeValue value(event, context, MRelativeTimeValue::kOffset, true);
        EXPECT_EQ(event->getRefCount(), 2);
        EXPECT_EQ(context->getRefCount(), 2);
        // The clone takes its own references to event and context, so releasing it must leave the
        // original's in place.
        auto* copy = static_cast<MRelativeTimeValue*>(value.clone());
        EXPECT_EQ(copy->getReferenceType(), MRelativeTimeValue::kOffset);
        EXPECT_EQ(event->getRefCount(), 3);
        EXPECT_EQ(context->getRefCount(), 3);
        copy->releaseRef();
        auto* other = new TimedEvent(5.0, 1.0);
        // Replacing the pair lets go of the old event and the owned context at once, not at the
        // end of the scope.
        value.setEventAndContext(other, linear);
        other->releaseRef();
        EXPECT_EQ(event->getRefCount(), 1);
        EXPECT_EQ(context->getRefCount(), 1);
        EXPECT_EQ(value.getEvent(), other);
    }
    event->releaseRef();
    context->releaseRef();
}
