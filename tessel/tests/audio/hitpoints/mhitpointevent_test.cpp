// Hit points: their derived states and Q-point, the validity filter, the
// on/off command and both stored forms (binary by class version, attributes).

#include "audio/hitpoints/mhitpointevent.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Reads with a class version of the test's choosing for "MHitPointEvent".
class HitVersionArchive : public FNewArchive
{
public:
    HitVersionArchive(FStream* stream, int32 version) : FNewArchive(stream, false), version(version) {}
    int32 getClassVersion(const char* className) override
    {
        return className && std::string(className) == "MHitPointEvent"
                   ? version
                   : FNewArchive::getClassVersion(className);
    }

private:
    int32 version;
};

// State setters of a hit point by name, for the tables.
enum class HitSetup
{
    plain,
    muted,
    markedOff,
    markedOn,
    forcedOn,
    mutedMarkedOn,
    markedOffForced,
};

void hitApply(MHitPointEvent& hit, HitSetup setup)
{
    switch (setup)
    {
    case HitSetup::plain:
        break;
    case HitSetup::muted:
        hit.setOff(true);
        break;
    case HitSetup::markedOff:
        hit.setMarkedOff(true);
        break;
    case HitSetup::markedOn:
        hit.setMarkedOn(true);
        break;
    case HitSetup::forcedOn:
        hit.setForcedOn(true);
        break;
    case HitSetup::mutedMarkedOn:
        hit.setOff(true);
        hit.setMarkedOn(true);
        break;
    case HitSetup::markedOffForced:
        hit.setForcedOn(true);
        hit.setMarkedOff(true);
        break;
    }
}

} // namespace

TEST(MHitPointEvent, NewAndDetectedHitPointsStartCleared)
{
    MHitPointEvent fresh;
    EXPECT_EQ(fresh.getStart(), 0.0);
    EXPECT_EQ(fresh.getLevel(true), 0.0f);
    EXPECT_EQ(fresh.getQPointOffset(), 0);
    EXPECT_TRUE(fresh.hasQPoint());
    EXPECT_EQ(fresh.stateBits(), 0);

    MHitPointEvent found(1234, 0.5f, 40);
    EXPECT_EQ(found.getStart(), 1234.0);
    EXPECT_EQ(found.getLevel(true), 0.5f);
    EXPECT_EQ(found.getLength(), 40.0);
    EXPECT_EQ(found.getLevelOffset(), 0.0f);
    EXPECT_EQ(found.getMarks(), 0);
    EXPECT_STREQ(found.className(), "MHitPointEvent");
    EXPECT_TRUE(found.isA("MEvent"));
    ASSERT_NE(found.getName(), nullptr);
    EXPECT_EQ(std::u16string(found.getName()), u"Hitpoint");
}

TEST(MHitPointEvent, LengthIsTheQPointOffset)
{
    struct Case
    {
        double length;
        int32 offset;
        double reads;
        bool point;
        bool qPoint;
    };
    const Case cases[] = {
        {-1.0, -1, 0.0, true, false},
        {-0.5, -1, 0.0, true, false},
        {0.0, 0, 0.0, true, true},
        {0.9, 0, 0.0, true, true},
        {1.0, 1, 1.0, false, true},
        {100.0, 100, 100.0, false, true},
        {100.7, 100, 100.0, false, true},
        {1e12, INT32_MAX, 2147483647.0, false, true},
        {std::numeric_limits<double>::quiet_NaN(), -1, 0.0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        MHitPointEvent hit(10, 0.5f, 7);
        hit.setLength(c.length);
        EXPECT_EQ(hit.getQPointOffset(), c.offset);
        EXPECT_EQ(hit.getLength(), c.reads);
        EXPECT_EQ(hit.isPointEvent(), c.point);
        EXPECT_EQ(hit.hasQPoint(), c.qPoint);
    }
}

TEST(MHitPointEvent, DerivedStatesAndTheFilter)
{
    struct Case
    {
        HitSetup setup;
        bool off;
        bool forced;
        uint16 bits;
        bool validAtHalf; // level 0.25 against the threshold 0.5
    };
    const Case cases[] = {
        {HitSetup::plain, false, false, 0, false},
        {HitSetup::muted, true, false, MHitPointEvent::kStateMuted, false},
        {HitSetup::markedOff, true, false, MHitPointEvent::kStateMarkedOff, false},
        {HitSetup::markedOn, false, true, MHitPointEvent::kStateMarkedOn, true},
        {HitSetup::forcedOn, false, true, MHitPointEvent::kStateForcedOn, true},
        // A muted hit point never counts, marked on or not.
        {HitSetup::mutedMarkedOn, true, false, MHitPointEvent::kStateMuted | MHitPointEvent::kStateMarkedOn,
         false},
        // Forced on outweighs a mark off.
        {HitSetup::markedOffForced, false, true,
         MHitPointEvent::kStateForcedOn | MHitPointEvent::kStateMarkedOff, true},
    };
    MValidHitPointFilter filter(0.5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.setup));
        MHitPointEvent hit(10, 0.25f, 0);
        hitApply(hit, c.setup);
        EXPECT_EQ(hit.isOff(), c.off);
        EXPECT_EQ(hit.isForced(), c.forced);
        EXPECT_EQ(hit.stateBits(), c.bits);
        EXPECT_EQ(filter.accepts(&hit), c.validAtHalf);
    }
}

TEST(MHitPointEvent, ForcingOnUnmutesAndSwitchingOffUnforces)
{
    MHitPointEvent hit(10, 0.25f, 0);
    hit.setLevelOffset(0.3f);
    hit.setMarkedOff(true);
    hit.setOff(true);
    EXPECT_TRUE(hit.isMuted());
    EXPECT_EQ(hit.getMarks(), 0);
    EXPECT_EQ(hit.getLevelOffset(), 0.0f);
    hit.setForcedOn(true);
    EXPECT_FALSE(hit.isMuted());
    EXPECT_TRUE(hit.isForcedOn());
    hit.setOff(true);
    EXPECT_TRUE(hit.isMuted());
    EXPECT_FALSE(hit.isForcedOn());
    hit.setOff(false);
    EXPECT_EQ(hit.stateBits(), 0);
    hit.setForcedOn(true);
    hit.setForcedOn(false);
    EXPECT_EQ(hit.stateBits(), 0);
}

TEST(MValidHitPointFilter, LevelWithOffsetAgainstTheThreshold)
{
    struct Case
    {
        float level;
        float offset;
        double threshold;
        bool valid;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.5, true},
        {0.49f, 0.0f, 0.5, false},
        {0.4f, 0.1f, 0.5, true},
        {0.6f, -0.2f, 0.5, false},
        {0.0f, 0.0f, -1.0, true},
        {0.0f, 0.0f, 0.0, true},
        // The sum is a float: 0.1f + 0.2f is just above the double 0.3.
        {0.1f, 0.2f, static_cast<double>(0.1f + 0.2f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        MHitPointEvent hit(0, c.level, 0);
        hit.setLevelOffset(c.offset);
        MValidHitPointFilter filter(c.threshold);
        EXPECT_EQ(filter.accepts(&hit), c.valid);
        EXPECT_EQ(hit.getLevel(false), c.level + c.offset);
    }
    MValidHitPointFilter filter(-1.0);
    EXPECT_FALSE(filter.accepts(nullptr));
    MMarkerEvent marker;
    EXPECT_FALSE(filter.accepts(&marker));
}

TEST(MEditHitPointCommand, EachRunSwapsTheStateAndTwiceRestoresIt)
{
    auto* node = new MListNode(u"clip");
    auto* hit = new MHitPointEvent(100, 0.5f, 5);
    {
        MAccessor* writer = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->insert(hit));
        writer->releaseRef();
    }
    hit->setMarkedOn(true);
    const uint16 first = hit->stateBits();

    auto* command = new MEditHitPointCommand(hit, node, MHitPointEvent::kStateMuted);
    MCommand::perform(command);
    EXPECT_TRUE(command->isUndoable());
    EXPECT_TRUE(hit->isMuted());
    EXPECT_FALSE(hit->isMarkedOn());
    EXPECT_EQ(command->getSavedBits(), first);
    MCommand::performUndo(command);
    EXPECT_EQ(hit->stateBits(), first);
    EXPECT_EQ(command->getSavedBits(), MHitPointEvent::kStateMuted);
    // Running it once more is the same swap again.
    MCommand::perform(command);
    EXPECT_EQ(hit->stateBits(), MHitPointEvent::kStateMuted);
    command->releaseRef();

    // Asked for the state it has, the command changes nothing and says so.
    auto* same = new MEditHitPointCommand(hit, node, MHitPointEvent::kStateMuted);
    MCommand::perform(same);
    EXPECT_FALSE(same->isUndoable());
    same->releaseRef();

    // No owner, no edit scope: nothing changes.
    auto* orphan = new MEditHitPointCommand(hit, nullptr, MHitPointEvent::kStateForcedOn);
    MCommand::perform(orphan);
    EXPECT_FALSE(orphan->isUndoable());
    EXPECT_EQ(hit->stateBits(), MHitPointEvent::kStateMuted);
    orphan->releaseRef();
    node->releaseRef();
}

TEST(MHitPointEvent, BinaryFieldsFollowTheStoredClassVersion)
{
    MHitPointEvent hit(4410, 0.75f, 120);
    hit.setMarkedOff(true);
    hit.setMuted(true);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(hit.writeBinary(writer));
    }
    // position 8, level 4, flags 4, marks 2, qPointOffset 4.
    EXPECT_EQ(stream.getSize(), 22);

    struct Case
    {
        int32 version;
        uint16 marks;
        int32 offset;
    };
    for (const Case& c :
         {Case{0, 0, 7}, Case{1, MHitPointEvent::kMarkedOff, 7}, Case{2, MHitPointEvent::kMarkedOff, 120}})
    {
        SCOPED_TRACE(c.version);
        stream.seek(0, 0);
        HitVersionArchive reader(&stream, c.version);
        MHitPointEvent back(0, 0.0f, 7);
        ASSERT_TRUE(back.readBinary(reader));
        EXPECT_EQ(back.getStart(), 4410.0);
        EXPECT_EQ(back.getLevel(true), 0.75f);
        EXPECT_TRUE(back.isMuted());
        EXPECT_EQ(back.getMarks(), c.marks);
        EXPECT_EQ(back.getQPointOffset(), c.offset);
    }

    // Through an object record the writer's version (2) comes along.
    FMemoryStream objects;
    {
        FNewArchive writer(&objects, true);
        ASSERT_TRUE(writer.writeObject(&hit, true));
    }
    objects.seek(0, 0);
    FNewArchive reader(&objects, false);
    CmObject* read = reader.readObject("MHitPointEvent", true);
    ASSERT_NE(read, nullptr);
    auto* copy = static_cast<MHitPointEvent*>(read);
    EXPECT_EQ(copy->getQPointOffset(), 120);
    EXPECT_EQ(copy->getMarks(), MHitPointEvent::kMarkedOff);
    read->releaseRef();

    // Cut short, nothing is taken over.
    FMemoryStream shortStream;
    shortStream.write(stream.getData(), 10);
    shortStream.seek(0, 0);
    HitVersionArchive cut(&shortStream, 2);
    MHitPointEvent untouched(1, 0.5f, 3);
    EXPECT_FALSE(untouched.readBinary(cut));
    EXPECT_EQ(untouched.getStart(), 1.0);
    EXPECT_EQ(untouched.getQPointOffset(), 3);
}

TEST(MHitPointEvent, AttributesKeepStartLengthAndFlagsOnly)
{
    struct Case
    {
        int32 offset;
        int32 after;
    };
    // Without a Q-point the hit point comes back with offset 0.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{250, 250}})
    {
        SCOPED_TRACE(c.offset);
        MHitPointEvent hit(900, 0.6f, c.offset);
        hit.setMarkedOn(true);
        hit.setForcedOn(true);
        FAttributes list;
        ASSERT_TRUE(hit.storeAttributes(list));
        MHitPointEvent back;
        ASSERT_TRUE(back.restoreAttributes(list));
        EXPECT_EQ(back.getStart(), 900.0);
        EXPECT_EQ(back.getQPointOffset(), c.after);
        EXPECT_TRUE(back.isForcedOn());
        EXPECT_EQ(back.getLevel(true), 0.0f);
        EXPECT_EQ(back.getMarks(), 0);
    }
}

TEST(MHitPointEvent, ACopyTakesEveryField)
{
    MHitPointEvent hit(77, 0.3f, 12);
    hit.setLevelOffset(0.1f);
    hit.setMarkedOn(true);
    hit.setMuted(true);
    auto* copy = static_cast<MHitPointEvent*>(hit.clone());
    EXPECT_EQ(copy->getStart(), 77.0);
    EXPECT_EQ(copy->getLevel(true), 0.3f);
    EXPECT_EQ(copy->getLevelOffset(), 0.1f);
    EXPECT_EQ(copy->getQPointOffset(), 12);
    EXPECT_EQ(copy->stateBits(), hit.stateBits());
    copy->releaseRef();
}

// Forced-on is no lock: a forced hit point can still be muted and removed,
// and a locked one is not forced on. Both stored forms keep forced-on as the
// 0x4000 that older files hold, so they read as they did.
TEST(MHitPointEvent, ForcedOnIsAFlagOfItsOwnStoredAsBefore)
{
    MHitPointEvent forced(10, 0.25f, 0);
    forced.setForcedOn(true);
    EXPECT_TRUE(forced.isForcedOn());
    EXPECT_FALSE(forced.isLocked());
    EXPECT_TRUE(forced.isMutable());

    MHitPointEvent locked(10, 0.25f, 0);
    locked.setLockFlag(MEvent::kLocked, true);
    EXPECT_TRUE(locked.isLocked());
    EXPECT_FALSE(locked.isForcedOn());
    EXPECT_FALSE(locked.isForced());

    // Binary: the flag word sits after position and level.
    auto storedWord = [](MHitPointEvent& hit)
    {
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            EXPECT_TRUE(hit.writeBinary(writer));
        }
        stream.seek(12, 0);
        uint32 word = 0;
        EXPECT_TRUE(stream.readInt32u(word));
        return word;
    };
    EXPECT_EQ(storedWord(forced) & 0x6000u, 0x4000u);
    EXPECT_EQ(storedWord(locked) & 0x6000u, 0u) << "the lock is not stored as forced-on";

    // An older record: muted clear, forced-on as 0x4000.
    FMemoryStream old;
    old.writeDouble(200.0);
    old.writeFloat(0.5f);
    old.writeInt32u(0x4000);
    old.writeInt16u(0);
    old.writeInt32(-1);
    old.seek(0, 0);
    HitVersionArchive reader(&old, 2);
    MHitPointEvent back(0, 0.0f, 0);
    ASSERT_TRUE(back.readBinary(reader));
    EXPECT_TRUE(back.isForcedOn());
    EXPECT_FALSE(back.isLocked());
    EXPECT_TRUE(back.isMutable());

    // Attributes alike.
    FAttributes list;
    ASSERT_TRUE(forced.storeAttributes(list));
    int64 flags = 0;
    EXPECT_TRUE(list.getInt64("Flags", flags));
    EXPECT_EQ(flags & 0x6000, 0x4000);
    FAttributes older;
    older.setInt("Flags", 0x4000 | MEvent::kMuted);
    MHitPointEvent restored;
    ASSERT_TRUE(restored.restoreAttributes(older));
    EXPECT_TRUE(restored.isForcedOn());
    EXPECT_TRUE(restored.isMuted());
    EXPECT_FALSE(restored.isLocked());
    FAttributes none;
    ASSERT_TRUE(locked.storeAttributes(none));
    flags = 0;
    none.getInt64("Flags", flags);
    EXPECT_EQ(flags & 0x6000, 0);
}
