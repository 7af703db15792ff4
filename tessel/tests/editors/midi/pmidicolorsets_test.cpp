// The MIDI editors' colour sets: the start-up hands them to the MIDI setup's
// lookup by number, each set keeps its identity while edited, and a reset
// brings an edited set back to the colours it started with.

#include "editors/midi/pmidicolorsets.h"

#include "base/object/finitializer.h"
#include "gui/colorsets/ucolorset.h"
#include "midi/setup/pmidisetup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class MidiColorSetsTest : public testing::Test
{
protected:
    void SetUp() override { FInitializer::runAll(); }
    void TearDown() override { PMidiColorSets::releaseAll(); }
};

TEST_F(MidiColorSetsTest, StartUpInstallsEverySetBehindTheSetupLookup)
{
    struct Case
    {
        int32 index;
        int32 entries;
    };
    // Channel: one a channel; pitch: one a pitch class; velocity: the two
    // ends of the ramp; grid match: 0/32 to 16/32 of a step.
    const Case cases[] = {{1, 16}, {2, 12}, {3, 2}, {4, 17}};
    const PMidiSetup& setup = *PMidiSetup::instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        CmObject* object = setup.getColorSet(c.index);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->isA("UColorSet"));
        auto* set = static_cast<UColorSet*>(object);
        EXPECT_EQ(set->countColors(), c.entries);
        EXPECT_TRUE(set->isFixedSize());
        EXPECT_EQ(set->countDefaultColors(), c.entries);
        // The same set on every request, so an edit reaches every editor.
        EXPECT_EQ(setup.getColorSet(c.index), object);
    }
    for (int32 index : {0, 5, -1})
        EXPECT_EQ(setup.getColorSet(index), nullptr) << index;
}

TEST_F(MidiColorSetsTest, SetColoursAreRealColoursNotTheFallback)
{
    // An uninstalled lookup left every event in palette colour 1 (white): the
    // sets must not hand that back either.
    const UColor white(UColor::kWhite);
    for (int32 index = 1; index <= 4; ++index)
    {
        UColorSet* set = PMidiColorSets::get(index);
        ASSERT_NE(set, nullptr);
        for (int32 entry = 0; entry < set->countColors(); ++entry)
            EXPECT_NE(set->getColor(entry).getRGB(), white.getRGB()) << index << "/" << entry;
    }
    // The velocity ramp has two distinct ends, the grid match grows apart
    // from its on-grid colour.
    UColorSet* velocity = PMidiColorSets::get(PMidiColorSets::kVelocity);
    EXPECT_NE(velocity->getColor(0).getRGB(), velocity->getColor(1).getRGB());
    UColorSet* grid = PMidiColorSets::get(PMidiColorSets::kGridMatch);
    EXPECT_NE(grid->getColor(0).getRGB(), grid->getColor(16).getRGB());
}

TEST_F(MidiColorSetsTest, AnEditedSetResetsToItsStartingColours)
{
    UColorSet* channels = PMidiColorSets::get(PMidiColorSets::kChannel);
    const uint32 first = channels->getColor(0).getRGB();
    const uint32 last = channels->getColor(15).getRGB();
    channels->setColor(0, UColor::fromRgb(0x123456));
    EXPECT_EQ(PMidiSetup::instance()->getColorSet(1), channels);
    EXPECT_EQ(channels->getColor(0).getRGB(), 0x123456u);
    channels->restoreDefault();
    EXPECT_EQ(channels->countColors(), 16);
    EXPECT_EQ(channels->getColor(0).getRGB(), first);
    EXPECT_EQ(channels->getColor(15).getRGB(), last);
    EXPECT_EQ(std::u16string(channels->getColorName(15).text16()), u"Channel 16");
}

} // namespace
