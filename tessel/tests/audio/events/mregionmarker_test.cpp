// Region markers: the snap held inside the region, and both archive forms by
// class version.

#include "audio/events/mregionmarker.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "eventtesting.h"
#include "../../model/support/selfnamingarchive.h"

#include <gtest/gtest.h>

#include <string>

using namespace EventTesting;

namespace
{

MRegionMarker* throughBinary(MRegionMarker& region, int32 version)
{
    return readBack<MRegionMarker>(bytesOf(&region), "MRegionMarker", {{"MRegionMarker", version}});
}

MRegionMarker makeRegion()
{
    MRegionMarker region(u"Take 3");
    region.setStart(2.0);
    region.setLength(1.0);
    region.setOrigin(7.5);
    region.setSnap(2.25);
    return region;
}

} // namespace

TEST(MRegionMarker, SnapInsideIsHeldWithinTheRegion)
{
    struct Case
    {
        double snap;
        double inside;
    };
    const Case cases[] = {{1.5, 2.0}, {4.0, 3.0}, {2.5, 2.5}, {2.0, 2.0}, {3.0, 3.0}};
    MRegionMarker region;
    region.setStart(2.0);
    region.setLength(1.0);
    for (const Case& c : cases)
    {
        region.setSnap(c.snap);
        EXPECT_EQ(region.getSnapInside(), c.inside) << c.snap;
    }
}

TEST(MRegionMarker, ANewRegionHasNoOrigin)
{
    MRegionMarker region(u"Lap");
    EXPECT_EQ(region.getOrigin(), -1.0);
    EXPECT_EQ(region.getSnap(), 0.0);
    EXPECT_EQ(std::u16string(region.getName()), u"Lap");
}

TEST(MRegionMarker, AttributeFormKeepsEveryFieldAndMissingKeysLeaveFields)
{
    MRegionMarker region = makeRegion();
    FAttributes list;
    ASSERT_TRUE(region.storeAttributes(list));
    MRegionMarker restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(std::u16string(restored.getName()), u"Take 3");
    EXPECT_EQ(restored.getStart(), 2.0);
    EXPECT_EQ(restored.getLength(), 1.0);
    EXPECT_EQ(restored.getOrigin(), 7.5);
    EXPECT_EQ(restored.getSnap(), 2.25);

    FAttributes empty;
    ASSERT_TRUE(restored.restoreAttributes(empty));
    EXPECT_EQ(restored.getSnap(), 2.25);
    EXPECT_EQ(restored.getOrigin(), 7.5);
}

TEST(MRegionMarker, BinaryFormFollowsTheClassVersion)
{
    MRegionMarker region = makeRegion();
    region.setInt(fourCharId("Test"), 42);
    struct Case
    {
        int32 version;
        double origin;
        double snap;
        int64 extra;
    };
    const Case cases[] = {{2, 7.5, 2.25, 42}, {1, 7.5, 0.0, 0}, {0, -1.0, 0.0, 0}};
    for (const Case& c : cases)
    {
        MRegionMarker* read = throughBinary(region, c.version);
        ASSERT_NE(read, nullptr) << c.version;
        EXPECT_EQ(std::u16string(read->getName()), u"Take 3");
        EXPECT_EQ(read->getStart(), 2.0);
        EXPECT_EQ(read->getLength(), 1.0);
        EXPECT_EQ(read->getOrigin(), c.origin) << c.version;
        EXPECT_EQ(read->getSnap(), c.snap) << c.version;
        EXPECT_EQ(read->getIntOrZero(fourCharId("Test")), c.extra) << c.version;
        read->releaseRef();
    }
}

TEST(MRegionMarker, ACutRecordFails)
{
    MRegionMarker region = makeRegion();
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(&region));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    FMemoryStream cut;
    cut.writeRaw(data, stream.getSize() - 12);
    cut.rewind();
    FNewArchive reader(&cut, false);
    CmObject* read = reader.readObject("MRegionMarker");
    EXPECT_EQ(read, nullptr);
    if (read) read->releaseRef();
}

// Damaged data whose extra value names the marker itself: the value is passed
// over, and the marker read is not kept alive by itself.
TEST(MRegionMarker, AValueNamingTheMarkerItselfIsPassedOverOnRead)
{
    auto* marker = new MRegionMarker(u"Verse");
    marker->setLength(2.0);
    SelfNaming::expectSelfValuePassedOver(marker, fourCharId("Self"), fourCharId("Kept"));
}
