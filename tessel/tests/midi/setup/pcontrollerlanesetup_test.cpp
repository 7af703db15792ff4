/*
 * Fills three MIDI settings objects, controller lanes, an event filter and a file filter, and
 * checks what they answer for values inside and outside their ranges. The lane setup and the event
 * filter are also written to an FAttributes and read into a second object, with isEqual as the
 * measure; the file filter is read from a single stored attribute. The tests build their own
 * objects and share no state.
 */
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidifiltersetup.h"

#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The same lanes, but another class.
class OtherLaneSetup : public PControllerLaneSetup
{
    // No member is added, so the class is all that isEqual can find different.
    CM_DECLARE_CLASS_NO_RECORD(OtherLaneSetup, PControllerLaneSetup)
};

} // namespace

TEST(PControllerLaneSetup, LanesHeightsAndEquality)
{
    PControllerLaneSetup setup;
    int32 height = -1;
    int16 kind = -1, controller = -1;
    // An index out of range returns false and leaves the height alone, which the preset -1 makes
    // visible.
    EXPECT_FALSE(setup.getLane(0, height, kind, controller));
    EXPECT_EQ(height, -1);
    setup.addLane(52, 0, 0);
    setup.addLane(80, 1, 7);
    setup.addLane(40, 1, 10);
    EXPECT_EQ(setup.totalHeight(), 172);
    ASSERT_TRUE(setup.getLane(1, height, kind, controller));
    EXPECT_EQ(height, 80);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(controller, 7);
    EXPECT_FALSE(setup.getLane(3, height, kind, controller));
    EXPECT_FALSE(setup.getLane(-1, height, kind, controller));

    auto* copy = static_cast<PControllerLaneSetup*>(setup.clone());
    EXPECT_TRUE(copy->isEqual(&setup));
    // The clone owns its lanes: a fourth one added here leaves the original at three.
    copy->addLane(10, 0, 0);
    EXPECT_FALSE(copy->isEqual(&setup)); // count
    copy->release();

    PControllerLaneSetup changed;
    changed.addLane(52, 0, 0);
    changed.addLane(80, 1, 7);
    changed.addLane(40, 1, 11);
    EXPECT_FALSE(changed.isEqual(&setup)); // a controller

    OtherLaneSetup other;
    other.addLane(52, 0, 0);
    other.addLane(80, 1, 7);
    other.addLane(40, 1, 10);
    EXPECT_FALSE(other.isEqual(&setup)); // the class
    // Asked both ways round, since a derived object must not pass as its base.
    EXPECT_FALSE(setup.isEqual(&other));

    setup.clear();
    EXPECT_EQ(setup.countLanes(), 0);
    EXPECT_EQ(setup.totalHeight(), 0);
}

TEST(PControllerLaneSetup, AttributeFormQueuesLaneObjects)
{
    PControllerLaneSetup setup;
    setup.addLane(52, 0, 0);
    setup.addLane(64, 2, 74);
    FAttributes attributes;
    ASSERT_TRUE(setup.storeAttributes(attributes));
    ASSERT_EQ(attributes.getListCount("LaneInfo"), 2);
    // The reference handed out is released below. Taking this object does not use up the list, as
    // the restore further on still has to find both lanes.
    CmObject* first = attributes.nextListObject("LaneInfo");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->className(), "TControllerLaneDef");
    FAttributes lane;
    ASSERT_TRUE(first->storeAttributes(lane));
    int32 number = 0;
    EXPECT_TRUE(lane.getInt("Height", number));
    EXPECT_EQ(number, 52);
    EXPECT_TRUE(lane.hasAttribute("View Mode"));
    EXPECT_TRUE(lane.hasAttribute("Controller"));
    first->release();

    PControllerLaneSetup back;
    back.addLane(1, 1, 1); // replaced
    ASSERT_TRUE(back.restoreAttributes(attributes));
    EXPECT_TRUE(back.isEqual(&setup));
}

TEST(PMidiFilterSetup, AnswersFromItsStoredSets)
{
    PMidiFilterSetup filter;
    filter.recordTypes = 0x1 | 0x4; // notes, controllers
    filter.thruTypes = 0x40;        // system messages
    filter.channels = 1u << 9;      // channel 10
    filter.controllers.set(64);
    struct Case
    {
        uint8 status;
        bool record, thru;
    };
    // The high half of the status picks the bit: 0x80 and 0x9F both fall on 0x1, 0xB3 on 0x4, and
    // 0xF0 and 0xFE on 0x40. For a channel message the low half makes no difference.
    const Case cases[] = {{0x80, true, false}, {0x9F, true, false},  {0xA0, false, false},
                          {0xB3, true, false}, {0xC0, false, false}, {0xE0, false, false},
                          {0xF0, false, true}, {0xFE, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(filter.isRecordTypeFiltered(c.status), c.record);
        EXPECT_EQ(filter.isThruTypeFiltered(c.status), c.thru);
    }
    EXPECT_TRUE(filter.isChannelFiltered(9));
    EXPECT_FALSE(filter.isChannelFiltered(8));
    // Channels count from 0 to 15; a number outside that range is answered with false.
    EXPECT_FALSE(filter.isChannelFiltered(16));
    EXPECT_FALSE(filter.isChannelFiltered(-1));
    EXPECT_TRUE(filter.isControllerFiltered(64));
    EXPECT_FALSE(filter.isControllerFiltered(65));
    EXPECT_FALSE(filter.isControllerFiltered(128));

    FAttributes attributes;
    filter.storeAttributes(attributes);
    PMidiFilterSetup back;
    back.restoreAttributes(attributes);
    EXPECT_TRUE(back.isEqual(&filter));
}

TEST(PMidiFileFilterSetup, FlagNamesAndTheExportResolution)
{
    struct Case
    {
        uint32 bit;
        const char* importName;
        const char* exportName;
    };
    const Case cases[] = {
        {0x1, "Extract First Patch", "Export Inspector Patch"},
        {0x2, "Extract First Volume/Pan", "Export Inspector Volume/Pan"},
        {0x4, "Import Controller as Automation Tracks", "Export Automation"},
        {0x8, "Import dropped File as single Part", "Export Inserts"},
        {0x10, "Auto Dissolve Format 0", "Export Sends"},
        {0x20, "Import to Left Locator", "Export Marker"},
        {0x40, "Ignore Mastertrack Events on Merge", "Export as Type 0"},
        {0x80, nullptr, "Export Locator Range"},
        {0x100, nullptr, "Export includes Delay"},
        {0x200, "Import To Instrument Tracks", nullptr},
        {0x3, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bit);
        const char* importName = PMidiFileFilterSetup::importFlagName(c.bit);
        const char* exportName = PMidiFileFilterSetup::exportFlagName(c.bit);
        // A missing name is null, which cannot be put into a std::string, so both sides turn it
        // into an empty text first. The mask 0x3 holds two bits and has no name.
        EXPECT_EQ(importName ? std::string(importName) : "", c.importName ? c.importName : "");
        EXPECT_EQ(exportName ? std::string(exportName) : "", c.exportName ? c.exportName : "");
    }

    PMidiFileFilterSetup setup;
    EXPECT_EQ(setup.getExportResolution(), 480);
    // The setter holds the value between 1 and 0x7FFF, so -7 becomes 1 and 0x8000 becomes 0x7FFF.
    for (auto [set, expected] : {std::pair{0, 1}, {-7, 1}, {960, 960}, {0x7FFF, 0x7FFF}, {0x8000, 0x7FFF}})
    {
        setup.setExportResolution(set);
        EXPECT_EQ(setup.getExportResolution(), expected) << set;
    }
    // A stored division of 0 is read as 1.
    FAttributes attributes;
    attributes.setInt("exportResolution", 0);
    setup.restoreAttributes(attributes);
    EXPECT_EQ(setup.getExportResolution(), 1);
}
