/*
 * Checks how a grid quantize turns its fields into a step, snaps positions to it, gives grid
 * lines, describes itself and is stored and read back. Positions are in ticks, 480 to a quarter
 * note and 1920 to a 4/4 bar. Snapping needs a signature track to say where the bar around a
 * position starts and ends, so the tests pass in fixed bars or the shared fixture's 4/4 and 5/8
 * bars. Most tests run a table of cases, each with a fresh or copied quantize so that no state
 * passes between rows. A second quantize, which supplies nothing but grid positions, brings the
 * base class's own scan under test.
 */
#include "model/quantize/mgridquantize.h"

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

namespace
{

// Bars of a fixed length from 0.
class FixedBars : public Veltraxon::ISignatureTrack
{
public:
    explicit FixedBars(int64 barLength) : barLength(barLength) {}
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    // The count is a constant and release deletes nothing, because these objects live on the
    // test's stack.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    // The only query that describes real bars; the others are stubs. With a length of 1920,
    // position 1930 gives bar 1 from 1920 to 3840. Integer division cuts toward zero, so -1 falls
    // into bar 0, which starts at 0. The length must not be 0.
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        const auto bar = static_cast<int64>(position) / barLength;
        info.barStart = bar * barLength;
        info.barEnd = info.barStart + barLength;
        info.bar = bar;
        return true;
    }
    double barToPpq(int64 bar, int32, double) override { return double(bar * barLength); }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }

    int64 barLength;
};

} // namespace

TEST(MGridQuantize, DefaultsKeysAndRegistration)
{
    MGridQuantize quantize;
    EXPECT_EQ(quantize.getGrid(), 4);
    EXPECT_EQ(quantize.getType(), 0);
    EXPECT_EQ(quantize.getSwing(), 0.0);
    EXPECT_EQ(quantize.getMaxDiff(), 0.0);
    EXPECT_EQ(quantize.getTuplet(), 1);
    EXPECT_FALSE(quantize.getMoveCC());
    EXPECT_FALSE(quantize.isUnquantized());
    EXPECT_EQ(quantize.getLegato(), 50);

    FAttributes list;
    quantize.storeAttributes(list);
    // These five keys are written even when they hold their defaults. The three below are left out
    // at their defaults, so a reader has to take a missing key as the default.
    for (const char* key : {"Grid", "Type", "Swing", "Unquantized", "Legato"})
        EXPECT_TRUE(list.hasAttribute(key)) << key;
    for (const char* key : {"MaxDiff", "Tuplet", "Move CC"})
        EXPECT_FALSE(list.hasAttribute(key)) << key;

    // Each field gets a value other than its default, so a key lost on the way would show up after
    // the restore.
    quantize.setGrid(3);
    quantize.setType(MGridQuantize::kDotted);
    quantize.setSwing(0.25);
    quantize.setMaxDiff(0.5);
    quantize.setTuplet(5);
    quantize.setMoveCC(true);
    quantize.setUnquantized(true);
    quantize.setLegato(80);
    FAttributes changed;
    quantize.storeAttributes(changed);
    MGridQuantize back;
    EXPECT_TRUE(back.restoreAttributes(changed));
    EXPECT_EQ(back.getGrid(), 3);
    EXPECT_EQ(back.getType(), MGridQuantize::kDotted);
    EXPECT_EQ(back.getSwing(), 0.25);
    EXPECT_EQ(back.getMaxDiff(), 0.5);
    EXPECT_EQ(back.getTuplet(), 5);
    EXPECT_TRUE(back.getMoveCC());
    EXPECT_TRUE(back.isUnquantized());
    EXPECT_EQ(back.getLegato(), 80);
    EXPECT_TRUE(back.isEqual(&quantize));

    // Missing keys give the defaults of the optional ones.
    FAttributes sparse;
    // The object being restored still holds the changed values, such as tuplet 5 and legato 80.
    // Getting 1 and 50 shows that a missing key resets its field instead of leaving the old value.
    sparse.setInt("Grid", 2);
    EXPECT_TRUE(back.restoreAttributes(sparse));
    EXPECT_EQ(back.getGrid(), 2);
    EXPECT_EQ(back.getTuplet(), 1);
    EXPECT_EQ(back.getLegato(), 50);
    EXPECT_FALSE(back.getMoveCC());

    // The registry finds the class by its name and hands over a new reference, which the test
    // releases.
    CmObject* made = FClassRegistry::instance()->createInstance("MGridQuantize");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("MGridQuantize"));
    EXPECT_TRUE(made->isA("MMidiQuantize"));
    made->releaseRef();
}

TEST(MGridQuantize, StepsOfTheNoteTypes)
{
    struct Case
    {
        int16 grid;
        int16 type;
        int16 tuplet;
        double step;
    };
    // The straight step is 1920 divided by 2 to the power of grid: grid 4 gives 120. Type 1 takes
    // two thirds of it, 80, and type 2 one and a half times, 180. A tuplet divides the step, so
    // grid 3 with tuplet 5 gives 240 / 5 = 48.
    for (const Case& c : {Case{4, 0, 1, 120.0}, Case{4, 1, 1, 80.0}, Case{4, 2, 1, 180.0},
                          Case{3, 0, 5, 48.0}, Case{2, 0, 1, 480.0}})
    {
        MGridQuantize quantize;
        quantize.setGrid(c.grid);
        quantize.setType(c.type);
        quantize.setTuplet(c.tuplet);
        EXPECT_DOUBLE_EQ(quantize.getStep(), c.step) << c.grid << " " << c.type << " " << c.tuplet;
    }
}

TEST(MGridQuantize, SnappingByMode)
{
    FixedBars bars4(1920);
    // A bar of 1200 is not a multiple of the 480 step. Its points are 0, 480, 960 and then the bar
    // end, so 1100 snaps to 1200, which is 100 away, and not to 960, which is 140 away.
    FixedBars bars58(1200);
    struct Case
    {
        const char* what;
        int16 grid;
        // Full swing moves each odd point later by a third of a step. With grid 3, point 1 goes
        // from 240 to 240 + 80 = 320, while point 2 stays at 480.
        double swing;
        // The magnet's reach as a share of the step: 0.25 of 120 is 30, so position 30 is drawn to
        // 0 and position 40 stays where it is. It limits mode 0 only.
        double maxDiff;
        int16 type;
        FixedBars* bars;
        double position;
        // Mode 0 takes the nearest point, and the earlier one on a tie: 60 goes to 0. Mode 1 takes
        // the point at or before the position, so 480 stays. Mode 2 takes the next one strictly
        // after it, so 480 goes to 600.
        int32 mode;
        double result;
    };
    const Case cases[] = {
        {"half goes earlier", 4, 0.0, 0.0, 0, &bars4, 60.0, 0, 0.0},
        {"nearest", 4, 0.0, 0.0, 0, &bars4, 61.0, 0, 120.0},
        {"nearest up", 4, 0.0, 0.0, 0, &bars4, 479.9, 0, 480.0},
        {"on a point", 4, 0.0, 0.0, 0, &bars4, 480.0, 0, 480.0},
        {"at or before", 4, 0.0, 0.0, 0, &bars4, 480.0, 1, 480.0},
        {"next", 4, 0.0, 0.0, 0, &bars4, 480.0, 2, 600.0},
        {"before", 4, 0.0, 0.0, 0, &bars4, 599.0, 1, 480.0},
        {"second bar", 4, 0.0, 0.0, 0, &bars4, 1930.0, 0, 1920.0},
        {"short last step", 2, 0.0, 0.0, 0, &bars58, 1100.0, 0, 1200.0},
        {"swung point", 3, 1.0, 0.0, 0, &bars4, 250.0, 0, 320.0},
        {"unswung point", 3, 1.0, 0.0, 0, &bars4, 470.0, 0, 480.0},
        {"no swing in triplets", 3, 1.0, 0.0, 1, &bars4, 170.0, 0, 160.0},
        {"outside the magnet", 4, 0.0, 0.25, 0, &bars4, 40.0, 0, 40.0},
        {"inside the magnet", 4, 0.0, 0.25, 0, &bars4, 30.0, 0, 0.0},
        {"no magnet before", 4, 0.0, 0.25, 0, &bars4, 40.0, 1, 0.0},
        {"negative", 4, 0.0, 0.0, 0, &bars4, -1.0, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        MGridQuantize quantize;
        quantize.setGrid(c.grid);
        quantize.setSwing(c.swing);
        quantize.setMaxDiff(c.maxDiff);
        quantize.setType(c.type);
        EXPECT_DOUBLE_EQ(quantize.quantize(c.position, c.bars, c.mode), c.result) << c.what;
    }
}

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "quantizetestbars.h"

#include <cmath>
#include <limits>

namespace
{

// The default arguments match a new quantize, so a call names only the fields its case is about.
// The flags and the legato are left as the constructor set them.
MGridQuantize gridQuantizeOf(int16 grid, int16 type = 0, double swing = 0.0, double maxDiff = 0.0,
                             int16 tuplet = 1)
{
    MGridQuantize quantize;
    quantize.setGrid(grid);
    quantize.setType(type);
    quantize.setSwing(swing);
    quantize.setMaxDiff(maxDiff);
    quantize.setTuplet(tuplet);
    return quantize;
}

std::u16string gridQuantizeText(const MMidiQuantize& quantize)
{
    Veltraxon::String text;
    quantize.getDescription(text);
    return text.text16();
}

// A quantize that only supplies grid positions, for the base class's scan.
class BaseScanQuantize : public MMidiQuantize
{
public:
    explicit BaseScanQuantize(double step, double first = 0.0) : step(step), first(first) {}
    const char* className() const override { return "BaseScanQuantize"; }
    // The points are not limited to a bar and have no last index, so both the bar end and the
    // limit on the number of points must come from the base class.
    double getGridPosition(int32 index) const override { return first + index * step; }
    void getDescription(Veltraxon::String& text) const override { text.assign(u"scan"); }
    double step;
    double first;
};

} // namespace

TEST(MGridQuantize, SnappingInTheFixtureBars)
{
    QuantizeTesting::TwoSignatureBars bars;
    struct Case
    {
        const char* what;
        MGridQuantize quantize;
        double position;
        int32 mode;
        double result;
    };
    // The point is chosen on the even grid and swung afterwards: 300 is nearer to 240 than to 480,
    // so it becomes point 1 and lands on 320. Mode 1 compares with the swung point instead: at
    // half swing that is 240 + 40 = 280, which lies before 300. An unknown mode such as 7 takes
    // the nearest point without the magnet, so 40 goes to 0 although the reach is 30.
    const Case cases[] = {
        {"4/4 nearest", gridQuantizeOf(4), 61.0, 0, 120.0},
        {"5/8 shortened last step", gridQuantizeOf(2), 1920.0 + 1100.0, 0, 3120.0},
        {"5/8 restarts at its bar line", gridQuantizeOf(2), 1920.0 + 500.0, 0, 2400.0},
        {"5/8 next point is the bar end", gridQuantizeOf(2), 1920.0 + 1000.0, 2, 3120.0},
        {"bar after the 5/8", gridQuantizeOf(3), 3120.0 + 230.0, 0, 3360.0},
        {"tuplet 3 is never swung", gridQuantizeOf(3, 0, 1.0, 0.0, 3), 250.0, 0, 240.0},
        {"triplet is never swung", gridQuantizeOf(3, 1, 1.0), 170.0, 0, 160.0},
        {"swing chooses among unswung points", gridQuantizeOf(3, 0, 1.0), 300.0, 0, 320.0},
        {"swing in mode 1", gridQuantizeOf(3, 0, 0.5), 300.0, 1, 280.0},
        {"magnet exactly at its edge", gridQuantizeOf(4, 0, 0.0, 0.25), 30.0, 0, 0.0},
        {"magnet ignores mode 2", gridQuantizeOf(4, 0, 0.0, 0.25), 40.0, 2, 120.0},
        {"other modes snap as 0 without the magnet", gridQuantizeOf(4, 0, 0.0, 0.25), 40.0, 7, 0.0},
        {"minus one", gridQuantizeOf(4), -1.0, 0, 0.0},
        {"1/128 5-let in a long bar", gridQuantizeOf(7, 0, 0.0, 0.0, 5), 1919.0, 0, 1920.0},
    };
    for (const Case& c : cases)
    {
        MGridQuantize quantize = c.quantize;
        EXPECT_DOUBLE_EQ(quantize.quantize(c.position, &bars, c.mode), c.result) << c.what;
    }
}

TEST(MGridQuantize, DamagedFieldsAreClampedForComputing)
{
    QuantizeTesting::TwoSignatureBars bars;
    FAttributes list;
    // Out-of-range fields are kept as read, and only the computing clamps them: grid 99 counts as
    // 7, type -4 as 0, tuplet 0 as 1 and maxDiff 7 as 1.
    list.setInt("Grid", 99);
    list.setInt("Type", -4);
    list.setInt("Tuplet", 0);
    list.setFloat("Swing", std::numeric_limits<double>::quiet_NaN());
    list.setFloat("MaxDiff", 7.0);
    MGridQuantize quantize;
    ASSERT_TRUE(quantize.restoreAttributes(list));
    EXPECT_EQ(quantize.getGrid(), 99) << "the stored value is kept";
    EXPECT_EQ(quantize.getTuplet(), 0);
    // Grid 7 straight: 15 ticks; maxDiff 1 keeps every point.
    EXPECT_DOUBLE_EQ(quantize.getStep(), 15.0);
    // With a step of 15 the neighbours are 990 and 1005, and 1005 is nearer to 1000.
    EXPECT_DOUBLE_EQ(quantize.quantize(1000.0, &bars, 0), 1005.0);
    // The swing read back is not a number. An odd index is asked for because swing acts there, and
    // the position must still come out finite.
    EXPECT_TRUE(std::isfinite(quantize.getGridPosition(3)));
    // At the other end grid -3 counts as 0, a whole note of 1920, and tuplet -5 as 1.
    quantize.setGrid(-3);
    quantize.setTuplet(-5);
    EXPECT_DOUBLE_EQ(quantize.getStep(), 1920.0);
    // A position this large has no exact expected value. Comparing two calls still checks that the
    // result is repeatable and is a number, since NaN is not equal to itself.
    EXPECT_DOUBLE_EQ(quantize.quantize(3e18, &bars, 0), quantize.quantize(3e18, &bars, 0));
}

TEST(MGridQuantize, Descriptions)
{
    struct Case
    {
        MGridQuantize quantize;
        const char16* text;
    };
    // Percentages are cut off, not rounded: 0.29 times 100 falls just below 29 in a double and
    // shows as 28, while 0.3 gives 30. Swing is left out of the text for triplets and 5-lets,
    // which are not swung.
    const Case cases[] = {
        {gridQuantizeOf(4), u"1/16"},
        {gridQuantizeOf(0), u"1/1"},
        {gridQuantizeOf(7, 2), u"1/128 Dotted"},
        {gridQuantizeOf(4, 0, 0.5), u"1/16 Sw-50%"},
        {gridQuantizeOf(3, 1, 0.0, 0.25), u"1/8 Triplet M-25%"},
        {gridQuantizeOf(3, 1, 0.5), u"1/8 Triplet"},
        {gridQuantizeOf(3, 0, 0.5, 0.0, 5), u"1/8 5-let"},
        {gridQuantizeOf(4, 0, 0.0, 0.29), u"1/16 M-28%"},
        {gridQuantizeOf(4, 0, 0.0, 0.3), u"1/16 M-30%"},
        {gridQuantizeOf(4, 0, 0.333, 0.5), u"1/16 Sw-33% M-50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(gridQuantizeText(c.quantize), std::u16string(c.text));
}

TEST(MGridQuantize, GridLinesIncludeSwing)
{
    struct Case
    {
        MGridQuantize quantize;
        int32 index;
        double position;
        int32 kind;
    };
    // The kind follows from the final position, not from the index: 0 is the bar line, multiples
    // of 480 are beats, and the rest are other lines.
    const Case cases[] = {
        {gridQuantizeOf(4), 0, 0.0, MMidiQuantize::kBarLine},
        {gridQuantizeOf(4), 4, 480.0, MMidiQuantize::kBeatLine},
        {gridQuantizeOf(4), 8, 960.0, MMidiQuantize::kBeatLine},
        {gridQuantizeOf(4), 3, 360.0, MMidiQuantize::kOtherLine},
        {gridQuantizeOf(2), 1, 480.0, MMidiQuantize::kBeatLine},
        // Full swing on eighths: point 1 at 320, point 3 at 800.
        {gridQuantizeOf(3, 0, 1.0), 1, 320.0, MMidiQuantize::kOtherLine},
        {gridQuantizeOf(3, 0, 1.0), 2, 480.0, MMidiQuantize::kBeatLine},
        // Swung quarters: 480 + (640 - 480) is no beat.
        {gridQuantizeOf(2, 0, 1.0), 1, 640.0, MMidiQuantize::kOtherLine},
    };
    for (const Case& c : cases)
    {
        // The position starts at a value that no row expects, so a call that returned true without
        // setting it would fail.
        double position = -1.0;
        int32 kind = 0;
        ASSERT_TRUE(c.quantize.getGridLine(c.index, position, kind));
        EXPECT_DOUBLE_EQ(position, c.position) << c.index;
        EXPECT_EQ(kind, c.kind) << c.index << " at " << c.position;
    }
}

TEST(MGridQuantize, EqualityAndCopies)
{
    MGridQuantize a = gridQuantizeOf(3, 1, 0.5, 0.25, 3);
    MGridQuantize b = a;
    b.setMoveCC(true);
    b.setUnquantized(true);
    b.setLegato(10);
    EXPECT_TRUE(a.isEqual(&b)) << "flags and legato are not compared";
    EXPECT_TRUE(a == b);
    // Equality covers five fields. Each round starts from a fresh copy of a and changes just one
    // of them, so a field dropped from the comparison shows up under its own number.
    for (int field = 0; field < 5; ++field)
    {
        MGridQuantize c = a;
        if (field == 0) c.setGrid(2);
        if (field == 1) c.setType(0);
        if (field == 2) c.setSwing(0.6);
        if (field == 3) c.setMaxDiff(0.2);
        if (field == 4) c.setTuplet(5);
        EXPECT_FALSE(a.isEqual(&c)) << field;
    }
    // The clone is taken from b, whose flags and legato differ from the defaults. isEqual ignores
    // those three, so they are checked one by one.
    CmObject* made = b.clone();
    ASSERT_NE(made, nullptr);
    auto* copy = static_cast<MGridQuantize*>(made);
    EXPECT_TRUE(copy->getMoveCC());
    EXPECT_TRUE(copy->isUnquantized());
    EXPECT_EQ(copy->getLegato(), 10);
    made->releaseRef();
    // A quantize of another class is unequal; the comparison must find this out before it reads
    // any grid fields from it.
    BaseScanQuantize other(120.0);
    EXPECT_FALSE(a.isEqual(&other));
}

TEST(MGridQuantize, BinaryFormAndItsVersions)
{
    MGridQuantize stored = gridQuantizeOf(5, 2, 0.25, 0.5, 7);
    stored.setMoveCC(true);
    stored.setUnquantized(true);
    stored.setLegato(70);
    // Through the archive's class record: version 1 carries moveCC.
    {
        // The writing archive goes out of scope before the stream is rewound and read by a second
        // one.
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(&stored, true));
        }
        stream.seek(0, 0, nullptr);
        FNewArchive archive(&stream, false);
        CmObject* read = archive.readObject("MGridQuantize", true);
        ASSERT_NE(read, nullptr);
        auto* back = static_cast<MGridQuantize*>(read);
        EXPECT_TRUE(back->isEqual(&stored));
        EXPECT_TRUE(back->getMoveCC());
        EXPECT_FALSE(back->isUnquantized()) << "not in the binary form";
        EXPECT_EQ(back->getLegato(), 50);
        read->releaseRef();
    }
    // Read directly, the archive reports version 0: moveCC stays as it was.
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(stored.writeBinary(archive));
        }
        // The five compared fields take 2 + 2 + 8 + 8 + 2 = 22 bytes, and moveCC the other 2. It
        // is written in this form as well, but a reader at version 0 does not take it.
        EXPECT_EQ(stream.getSize(), 2 + 2 + 8 + 8 + 2 + 2);
        stream.seek(0, 0, nullptr);
        FNewArchive archive(&stream, false);
        MGridQuantize back;
        ASSERT_TRUE(back.readBinary(archive));
        EXPECT_TRUE(back.isEqual(&stored));
        EXPECT_FALSE(back.getMoveCC());
    }
    // Cut short.
    {
        FMemoryStream stream;
        // Three bytes hold the first 16-bit field and half of the second, so reading has to fail
        // partway. The length is passed explicitly because the literal contains zero bytes.
        stream.write("\x00\x05\x00", 3, nullptr);
        stream.seek(0, 0, nullptr);
        FNewArchive archive(&stream, false);
        MGridQuantize back;
        EXPECT_FALSE(back.readBinary(archive));
    }
}

TEST(MGridQuantize, TheBaseScanGivesUpAfter255Points)
{
    QuantizeTesting::TwoSignatureBars bars;
    struct Case
    {
        const char* what;
        double step;
        double first;
        double position;
        int32 mode;
        double result;
    };
    // The bar end acts as a last point: with steps of 500 the point after 1500 would be 2000, but
    // the bar ends at 1920, and 1900 snaps there. If no two neighbouring points enclose the
    // position, it comes back unchanged, as 20 does before a first point at 50, and 1000 does when
    // point 255 lies at 255. Position 254.6 still falls between points 254 and 255.
    const Case cases[] = {
        {"nearest", 100.0, 0.0, 149.0, 0, 100.0},
        {"tie to the earlier", 100.0, 0.0, 150.0, 0, 100.0},
        {"at or before", 100.0, 0.0, 199.0, 1, 100.0},
        {"next", 100.0, 0.0, 100.0, 2, 200.0},
        {"the bar end bounds the points", 500.0, 0.0, 1900.0, 0, 1920.0},
        {"in the 5/8 bar", 500.0, 0.0, 1920.0 + 1190.0, 0, 3120.0},
        {"before the first point", 100.0, 50.0, 20.0, 0, 20.0},
        {"no interval within 255 points", 1.0, 0.0, 1000.0, 0, 1000.0},
        {"point 255 still counts", 1.0, 0.0, 254.6, 0, 255.0},
        {"negative", 100.0, 0.0, -5.0, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        BaseScanQuantize quantize(c.step, c.first);
        EXPECT_DOUBLE_EQ(quantize.quantize(c.position, &bars, c.mode), c.result) << c.what;
    }
    BaseScanQuantize quantize(100.0);
    double length = 5.0;
    int32 velocity = 9;
    // The base version snaps the start like quantize, here 149 to 100, and leaves length and
    // velocity alone. Their odd starting values, 5 and 9, would show any change.
    EXPECT_DOUBLE_EQ(quantize.quantizeNote(149.0, &bars, 0, 0.0, length, velocity), 100.0);
    EXPECT_EQ(length, 5.0);
    EXPECT_EQ(velocity, 9);
    EXPECT_EQ(quantize.getNumBars(), 1);
    EXPECT_FALSE(quantize.isTemporary());
    quantize.setTemporary(true);
    EXPECT_FALSE(quantize.isTemporary()) << "only a groove keeps the flag";
    double position = 0.0;
    int32 kind = 0;
    // The base class offers no grid lines, even for an index that getGridPosition can answer.
    EXPECT_FALSE(quantize.getGridLine(1, position, kind));
}
