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
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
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
    for (const char* key : {"Grid", "Type", "Swing", "Unquantized", "Legato"})
        EXPECT_TRUE(list.hasAttribute(key)) << key;
    for (const char* key : {"MaxDiff", "Tuplet", "Move CC"})
        EXPECT_FALSE(list.hasAttribute(key)) << key;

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
    sparse.setInt("Grid", 2);
    EXPECT_TRUE(back.restoreAttributes(sparse));
    EXPECT_EQ(back.getGrid(), 2);
    EXPECT_EQ(back.getTuplet(), 1);
    EXPECT_EQ(back.getLegato(), 50);
    EXPECT_FALSE(back.getMoveCC());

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
    FixedBars bars58(1200);
    struct Case
    {
        const char* what;
        int16 grid;
        double swing;
        double maxDiff;
        int16 type;
        FixedBars* bars;
        double position;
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
