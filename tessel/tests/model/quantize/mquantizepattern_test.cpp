/*
 * Checks how a groove pattern, a list of points that repeats in cycles, pulls positions, lengths
 * and velocities towards its points, and how it is copied, compared, stored and read back.
 * fourPointPattern supplies the usual points, and where bar lines matter a TwoSignatureBars
 * answers for them. quantize moves a bare position, while quantizeEvent takes GrooveOptions and
 * also rewrites the length and velocity behind the pointers it gets. The storage tests send a
 * pattern through an attribute list or an archive and compare the result with isEqual.
 */
#include "model/quantize/mquantizepattern.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "quantizetestbars.h"

#include <gtest/gtest.h>

namespace
{

// Positions 0, 500, 960, 1500 in a cycle of 1920, lengths 100 to 400,
// velocities 40 to 100.
MQuantizePattern fourPointPattern()
{
    // The cycle length is not set here: a new pattern already has 1920, and the results in the
    // tests count on it. Velocities go in as fractions of 128, so 100.0 / 128.0 reads back as 100.
    MQuantizePattern pattern;
    pattern.addPoint(0.0, 40.0 / 128.0, 100.0);
    pattern.addPoint(500.0, 60.0 / 128.0, 200.0);
    pattern.addPoint(960.0, 80.0 / 128.0, 300.0);
    pattern.addPoint(1500.0, 100.0 / 128.0, 400.0);
    return pattern;
}

} // namespace

TEST(MQuantizePattern, SnappingToThePattern)
{
    QuantizeTesting::TwoSignatureBars bars(true);
    struct Case
    {
        double position;
        // Mode 0 takes the nearer point, 1 the point before and 2 the point after: 600 lies
        // between 500 and 960 and gives 500, 500 and 960.
        int32 mode;
        double origin;
        double result;
    };
    // Mode 0 stays within the cycle: 1800 gives 1500 although the next cycle starts at 1920, which
    // mode 2 does reach. At an exact tie the lower point wins, so 250, midway between 0 and 500,
    // gives 0. Position 3540 lies before origin 3840, so its cycle starts at 1920; the offset 1620
    // gives point 1500 and the result 3420.
    const Case cases[] = {
        {600.0, 0, 0.0, 500.0},     {600.0, 1, 0.0, 500.0},   {600.0, 2, 0.0, 960.0},
        {1800.0, 0, 0.0, 1500.0},   {1800.0, 1, 0.0, 1500.0}, {1800.0, 2, 0.0, 1920.0},
        {250.0, 0, 0.0, 0.0},       {4440.0, 0, 3840.0, 4340.0},
        // The cycle after the first, from the origin's bar line.
        {1920.0 + 700.0, 0, 0.0, 1920.0 + 500.0},
        // An origin inside its bar: cycles still start at the bar line.
        {600.0, 0, 100.0, 500.0},
        // Before the origin's bar: the cycle before it.
        {3840.0 - 300.0, 0, 3840.0, 3840.0 - 420.0},
    };
    MQuantizePattern pattern = fourPointPattern();
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pattern.quantize(c.position, &bars, c.mode, c.origin), c.result)
            << c.position << " mode " << c.mode << " origin " << c.origin;

    // Origin 1920 begins a 5/8 bar that ends at 3120. Offset 1300 is 200 from point 1500 and 340
    // from 960, hence 3420. A cycle restarting at 3120 would turn the position into offset 100 and
    // give 3120 instead.
    QuantizeTesting::TwoSignatureBars changing;
    EXPECT_DOUBLE_EQ(pattern.quantize(1920.0 + 1300.0, &changing, 0, 1920.0), 1920.0 + 1500.0)
        << "the cycle runs on past a short bar";

    MQuantizePattern none;
    none.setPatternLength(0.0);
    none.addPosition(100.0);
    EXPECT_DOUBLE_EQ(none.quantize(130.0, &bars, 0), 130.0) << "length 0 leaves positions";
    MQuantizePattern empty;
    EXPECT_DOUBLE_EQ(empty.getGridPosition(3), 1440.0);
    EXPECT_DOUBLE_EQ(empty.quantize(130.0, &bars, 0), 130.0);
}

// A stored pattern whose only position lies further behind the offset than
// the nearest search looks (its index -1): the first position is the target.
TEST(MQuantizePattern, APositionFarBehindTheOffsetIsTheTarget)
{
    QuantizeTesting::TwoSignatureBars bars(true);
    MQuantizePattern pattern;
    pattern.setPatternLength(1920.0);
    pattern.addPoint(3.0e8, 64.0 / 128.0, 120.0);
    // The test stops here if the search finds an index after all, because the checks below are
    // about the fallback taken for -1. The fallback returns the stored position as it is, not
    // folded into the cycle of 1920.
    ASSERT_EQ(pattern.findNearestIndex(100.0), -1);
    for (int32 mode : {0, 1, 2})
        EXPECT_DOUBLE_EQ(pattern.quantize(100.0, &bars, mode, 0.0), 3.0e8) << mode;
    double length = 90.0;
    int32 velocity = 100;
    MQuantizePattern::GrooveOptions options;
    options.maxMove = 480;
    options.positionAmount = 100;
    options.lengthAmount = 100;
    // Too far to move: the position stays, the length and velocity are the
    // first position's.
    EXPECT_DOUBLE_EQ(pattern.quantizeEvent(100.0, &bars, 0.0, &length, &velocity, options), 100.0);
    EXPECT_DOUBLE_EQ(length, 120.0);
}

TEST(MQuantizePattern, NearestIndexAndGridPositions)
{
    MQuantizePattern pattern = fourPointPattern();
    struct Case
    {
        double offset;
        int32 index;
    };
    // The step from one index to the next lies just above the midpoint: between 500 and 960 that
    // is 730, so 730 still gives 1 and 731 gives 2. At the last point the answer is already 4, the
    // number of points, which stands for the start of the next cycle, while 1499 gives 3.
    for (const Case& c : {Case{-10.0, 0}, Case{0.0, 0}, Case{250.0, 0}, Case{251.0, 1}, Case{730.0, 1},
                          Case{731.0, 2}, Case{1500.0, 4}, Case{1499.0, 3}})
        EXPECT_EQ(pattern.findNearestIndex(c.offset), c.index) << c.offset;
    EXPECT_DOUBLE_EQ(pattern.getGridPosition(2), 960.0);
    // Indexes past the last point run on into later cycles: with four points, 5 is point 1 of the
    // second cycle and 9 is point 1 of the third.
    EXPECT_DOUBLE_EQ(pattern.getGridPosition(5), 1920.0 + 500.0);
    EXPECT_DOUBLE_EQ(pattern.getGridPosition(9), 2 * 1920.0 + 500.0);

    // Grid lines run from the source's bar line: ppqOffset 480 in a cycle of
    // 1920 shifts each position back by 1440.
    pattern.setPpqOffset(480.0);
    struct Line
    {
        int32 index;
        double position;
        int32 kind;
    };
    // The kind follows the shifted position. Index 1 becomes 500 - 1440 = -940, no multiple of 480
    // and so an other line; index 4 becomes 1920 - 1440 = 480, a beat inside the bar.
    for (const Line& c : {Line{0, -1440.0, MMidiQuantize::kBeatLine}, Line{1, -940.0, MMidiQuantize::kOtherLine},
                          Line{4, 480.0, MMidiQuantize::kBeatLine}, Line{6, 1920.0 + 960.0 - 1440.0,
                                                                         MMidiQuantize::kBeatLine}})
    {
        double position = 0.0;
        int32 kind = 0;
        ASSERT_TRUE(pattern.getGridLine(c.index, position, kind));
        EXPECT_DOUBLE_EQ(position, c.position) << c.index;
        EXPECT_EQ(kind, c.kind) << c.index;
    }
    pattern.setPpqOffset(0.0);
    double position = 0.0;
    int32 kind = 0;
    pattern.getGridLine(4, position, kind);
    EXPECT_EQ(kind, MMidiQuantize::kBarLine) << "1920 - 1920 is a bar line";
}

TEST(MQuantizePattern, ApplyingTheGroove)
{
    QuantizeTesting::TwoSignatureBars bars;
    MQuantizePattern pattern = fourPointPattern();
    struct Case
    {
        const char* what;
        MQuantizePattern::GrooveOptions options;
        double position;
        double inLength;
        int32 inVelocity;
        double result;
        double outLength;
        int32 outVelocity;
    };
    auto options = [](int32 position, int32 maxMove, int32 lengthAmount, int32 velocityAmount, int32 pre = 0)
    {
        MQuantizePattern::GrooveOptions o;
        o.positionAmount = position;
        o.maxMove = maxMove;
        o.lengthAmount = lengthAmount;
        o.velocityAmount = velocityAmount;
        o.preQuantize = pre;
        return o;
    };
    // The point nearest to 600 is 500, with length 200 and velocity 60. A position amount of 50
    // covers half of the 100 ticks and gives 550; a limit of 50 is below those 100, so nothing
    // moves. Length 100 goes half way to 200 and gives 150, velocity 100 half way to 60 gives 80.
    // An incoming length of 0 takes the stored 200 whole, even at 30 percent. Unlike quantize in
    // mode 0, 1800 goes on to the next cycle at 1920.
    const Case cases[] = {
        {"half way", options(50, 480, 0, 0), 600.0, 90.0, 70, 550.0, 90.0, 70},
        {"beyond the maximum move", options(50, 50, 0, 0), 600.0, 90.0, 70, 600.0, 90.0, 70},
        {"full length, velocity kept", options(100, 480, 100, 0), 600.0, 90.0, 70, 500.0, 200.0, 70},
        {"no incoming length", options(100, 480, 30, 0), 600.0, 0.0, 70, 500.0, 200.0, 70},
        {"half the length", options(100, 480, 50, 0), 600.0, 100.0, 70, 500.0, 150.0, 70},
        {"velocity blended", options(100, 480, 0, 50), 600.0, 90.0, 100, 500.0, 90.0, 80},
        {"past the last point", options(100, 480, 0, 0), 1800.0, 90.0, 70, 1920.0, 90.0, 70},
        {"pre-quantize 32T: 20-tick triplets", options(100, 480, 0, 0, 1), 509.0, 90.0, 70, 500.0, 90.0, 70},
        {"pre-quantize 32: 60-tick grid, no groove move", options(0, 480, 0, 0, 2), 509.0, 90.0, 70, 480.0, 90.0,
         70},
    };
    for (const Case& c : cases)
    {
        double length = c.inLength;
        int32 velocity = c.inVelocity;
        EXPECT_DOUBLE_EQ(pattern.quantizeEvent(c.position, &bars, 0.0, &length, &velocity, c.options), c.result)
            << c.what;
        EXPECT_DOUBLE_EQ(length, c.outLength) << c.what;
        EXPECT_EQ(velocity, c.outVelocity) << c.what;
    }
    // The pre-quantize grid by its index (no groove move): k = 1 is the
    // 20-tick triplet grid (515 to 520), k = 2 the 60-tick grid (to 540).
    for (auto [k, moved] : {std::pair<int32, double>{1, 520.0}, std::pair<int32, double>{2, 540.0}})
    {
        double length = 10.0;
        int32 velocity = 70;
        EXPECT_DOUBLE_EQ(pattern.quantizeEvent(515.0, &bars, 0.0, &length, &velocity, options(0, 480, 0, 0, k)),
                         moved)
            << "pre-quantize " << k;
    }

    // Audio grooves store 128: the result stays a data byte.
    MQuantizePattern audio;
    audio.addPoint(0.0, 1.0, 100.0);
    EXPECT_EQ(audio.getVelocity(0), 128);
    double length = 50.0;
    int32 velocity = 100;
    // The full velocity amount would carry the stored 128 over unchanged, but a MIDI data byte
    // ends at 127, so the outgoing value is capped.
    audio.quantizeEvent(10.0, &bars, 0.0, &length, &velocity, options(100, 480, 0, 100));
    EXPECT_EQ(velocity, 127);

    // Without a signature track nothing changes.
    length = 33.0;
    velocity = 12;
    EXPECT_DOUBLE_EQ(pattern.quantizeEvent(600.0, nullptr, 0.0, &length, &velocity, options(100, 480, 100, 100)),
                     600.0);
    EXPECT_EQ(length, 33.0);
    EXPECT_EQ(velocity, 12);
    // Only a position address: the position still moves.
    EXPECT_DOUBLE_EQ(pattern.quantizeEvent(600.0, &bars, 0.0, nullptr, nullptr, options(100, 480, 100, 100)),
                     500.0);
}

TEST(MQuantizePattern, TheOriginalPositionOption)
{
    QuantizeTesting::TwoSignatureBars bars;
    MQuantizePattern pattern = fourPointPattern();
    // The source begins at 3840, so 4440 is offset 600 and goes to point 500, at 4340. Position
    // 100 lies 3740 ticks before the source, which is why it stays.
    pattern.setPpqOffset(3840.0);
    MQuantizePattern::GrooveOptions options;
    options.origPosition = true;
    options.maxMove = 480;
    options.positionAmount = 100;
    EXPECT_DOUBLE_EQ(pattern.quantizeEvent(3840.0 + 600.0, &bars, 0.0, nullptr, nullptr, options), 3840.0 + 500.0);
    // Far before the source: unchanged.
    EXPECT_DOUBLE_EQ(pattern.quantizeEvent(100.0, &bars, 0.0, nullptr, nullptr, options), 100.0);
}

TEST(MQuantizePattern, CopiesEqualityAndRegistration)
{
    MQuantizePattern pattern = fourPointPattern();
    pattern.setTemporary(true);
    pattern.setMoveCC(true);
    pattern.setText(u"Groove");
    MQuantizePattern copy(pattern);
    EXPECT_FALSE(copy.isTemporary()) << "a copy of a temporary pattern is not temporary";
    EXPECT_TRUE(copy.getMoveCC());
    EXPECT_TRUE(copy.isEqual(&pattern));
    CmObject* cloned = pattern.clone();
    EXPECT_FALSE(static_cast<MQuantizePattern*>(cloned)->isTemporary());
    cloned->releaseRef();
    MQuantizePattern assigned;
    // The target is made temporary first, so the check shows that assignment clears the flag:
    // neither the target's own nor the source's, which is set too, survives.
    assigned.setTemporary(true);
    assigned = pattern;
    EXPECT_FALSE(assigned.isTemporary());

    copy.setMoveCC(false);
    EXPECT_TRUE(copy.isEqual(&pattern)) << "moveCC is not compared";
    copy.setStartOffset(5.0);
    EXPECT_FALSE(copy.isEqual(&pattern)) << "startOffset is";
    MQuantizePattern other = fourPointPattern();
    other.setText(u"Groove");
    other.addPoint(1600.0, 0.5, 1.0);
    EXPECT_FALSE(other.isEqual(&pattern));
    MGridQuantize grid;
    EXPECT_FALSE(pattern.isEqual(&grid));

    Veltraxon::String text;
    pattern.getDescription(text);
    EXPECT_EQ(std::u16string(text.text16()), u"Groove");
    EXPECT_EQ(pattern.getNumBars(), 1);

    CmObject* made = FClassRegistry::instance()->createInstance("MQuantizePattern");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MMidiQuantize"));
    EXPECT_DOUBLE_EQ(static_cast<MQuantizePattern*>(made)->getPatternLength(), 1920.0);
    made->releaseRef();
}

TEST(MQuantizePattern, AttributeAndBinaryForms)
{
    MQuantizePattern pattern = fourPointPattern();
    pattern.setText(u"Swing 16");
    pattern.setNumerator(3);
    pattern.setDenominator(8);
    pattern.setNumBars(2);
    pattern.setPatternLength(1440.0);
    pattern.setOriginalTempo(97.5);
    pattern.setPpqOffset(960.0);
    pattern.setTemporary(true);

    FAttributes list;
    ASSERT_TRUE(pattern.storeAttributes(list));
    EXPECT_TRUE(list.hasAttribute("IsTemporary"));
    EXPECT_TRUE(list.hasAttribute("Move CC"));
    MQuantizePattern back;
    back.setText(u"old");
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_TRUE(back.isEqual(&pattern));
    EXPECT_TRUE(back.isTemporary());
    EXPECT_EQ(back.getVelocity(3), 100) << "velocities come back as 16 bits";

    FAttributes sparse;
    MQuantizePattern kept;
    kept.setText(u"old");
    kept.setNumerator(7);
    ASSERT_TRUE(kept.restoreAttributes(sparse));
    EXPECT_EQ(kept.getNumerator(), 7) << "a missing key keeps the field";
    EXPECT_TRUE(kept.getText().isEmpty()) << "but a missing text empties it";
    pattern.setTemporary(false);
    FAttributes plain;
    pattern.storeAttributes(plain);
    EXPECT_FALSE(plain.hasAttribute("IsTemporary"));

    pattern.setMoveCC(true);
    pattern.setTemporary(true);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&pattern, true));
    }
    stream.seek(0, 0, nullptr);
    FNewArchive archive(&stream, false);
    CmObject* read = archive.readObject("MQuantizePattern", true);
    ASSERT_NE(read, nullptr);
    auto* loaded = static_cast<MQuantizePattern*>(read);
    EXPECT_TRUE(loaded->isEqual(&pattern));
    // isEqual passes over both moveCC and the temporary flag, as the copy test shows, so each
    // needs a check of its own here.
    EXPECT_TRUE(loaded->getMoveCC());
    EXPECT_TRUE(loaded->isTemporary());
    read->releaseRef();
}

TEST(MQuantizePattern, ADamagedCountFailsCleanly)
{
    // A count of two thousand million and three positions, then the end.
    FMemoryStream stream;
    // The binary form opens with the number of points, followed by the positions as doubles. The
    // stream ends after three of them, so readBinary has to notice the failed read and stop there
    // instead of going by the count.
    stream.writeInt32(2000000000);
    for (double p : {10.0, 20.0, 30.0}) stream.writeDouble(p);
    stream.seek(0, 0, nullptr);
    FNewArchive archive(&stream, false);
    MQuantizePattern pattern;
    EXPECT_FALSE(pattern.readBinary(archive));
    EXPECT_EQ(pattern.count(), 3) << "what was read is kept";

    FMemoryStream negative;
    negative.writeInt32(-4);
    negative.seek(0, 0, nullptr);
    FNewArchive second(&negative, false);
    EXPECT_FALSE(pattern.readBinary(second));
}
