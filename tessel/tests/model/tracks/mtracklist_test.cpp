/*
 * Tests MTrackList, a list of tracks that keeps the order of insertion instead of sorting by start
 * time. The tests give their tracks start times that contradict the wanted order, so a sort would
 * show at once. They read the result back as one-letter labels through an accessor, after
 * inserting, removing, cloning and archiving. Lists and tracks are reference counted, and tracks
 * put into a list are released by the test only where they stayed outside it.
 */
#include "model/tracks/mtracklist.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "support/modeltesting.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// Null except while a test records calls. It points to a local vector of that test, which has to
// set it back to null before the vector ends.
std::vector<std::string>* gListCalls = nullptr;

// A track with a one-letter label, kept among its extra values so that it
// travels through both archive forms, which records its activation.
class NamedTrack : public TestTrack
{
    CM_DECLARE_CLASS(NamedTrack, TestTrack)

    static constexpr uint32 kLabelId = fourCharId("Labl");

    // Keeps just the first character, so labels must differ in it. For the default "" that
    // character is zero, which label() turns back into an empty string. The text must not be null.
    explicit NamedTrack(const char* text = "", double start = 0.0)
    {
        this->start = start;
        setInt(kLabelId, text[0], 0);
    }
    NamedTrack(const NamedTrack& other) = default;

    std::string label() const
    {
        const auto letter = static_cast<char>(getIntOrZero(kLabelId));
        return letter ? std::string(1, letter) : std::string();
    }
    bool refreshContent() override
    {
        if (gListCalls) gListCalls->push_back("up " + label());
        return true;
    }
    bool invalidateContexts() override
    {
        if (gListCalls) gListCalls->push_back("down " + label());
        return true;
    }
};
CM_IMPLEMENT_CLASS(NamedTrack, TestTrack, 1);

// Casts without a check, so the list must hold NamedTrack objects only. A new accessor stands
// before the first track, and the first next() returns it.
std::vector<std::string> labelsOf(MDataNode* list)
{
    std::vector<std::string> labels;
    MAccessor* accessor = list->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        labels.push_back(static_cast<NamedTrack*>(event)->label());
    accessor->release();
    return labels;
}

// The members below are created before the constructor links them to each other in both
// directions. The list is released before the root it refers to.
class TrackListTest : public ::testing::Test
{
protected:
    TrackListTest()
    {
        root->setChildNode(list);
        list->setRoot(root);
    }
    ~TrackListTest() override
    {
        list->releaseRef();
        root->release();
    }

    // Appends tracks whose starts fall, so that sorting would reverse them.
    void append(std::initializer_list<const char*> labels)
    {
        // A, B and C start at 100, 99 and 98, so sorted by time they would come out as C, B, A.
        double start = 100.0;
        for (const char* label : labels)
            ASSERT_TRUE(list->insertEvent(new NamedTrack(label, start--)));
    }
    // Walks to the end, so the last of several equal labels wins, and the result is null when
    // there is none. The pointer carries no reference for the caller to release.
    MEvent* track(const char* label)
    {
        MAccessor* accessor = list->createAccessor(MAccessor::kRead);
        MEvent* found = nullptr;
        while (MEvent* event = accessor->next())
            if (static_cast<NamedTrack*>(event)->label() == label) found = event;
        accessor->release();
        return found;
    }

    TestRoot* root = new TestRoot;
    MTrackList* list = new MTrackList(u"Tracks");
};

} // namespace

TEST_F(TrackListTest, TracksStayInTheOrderTheyWerePutThere)
{
    append({"A", "B", "C"});
    MAccessor* accessor = list->createAccessor(MAccessor::kWrite);
    EXPECT_TRUE(accessor->isTypeOf("MTrackListAccessor"));
    // By time, D would go to the very end and E to the front. Their places next to B and C can
    // come only from the insert calls.
    auto* d = new NamedTrack("D", 500.0);
    auto* e = new NamedTrack("E", -5.0);
    ASSERT_TRUE(accessor->insertBefore(track("B"), d));
    ASSERT_TRUE(accessor->insertAfter(track("C"), e));
    accessor->release();
    EXPECT_EQ(labelsOf(list), (std::vector<std::string>{"A", "D", "B", "C", "E"}));
    EXPECT_EQ(d->getParentNode(), list);
    EXPECT_EQ(list->count(), 5);

    // Seeking by time leaves the position where it was, and a clone of the
    // accessor stands where it stood.
    MAccessor* reader = list->createAccessor(MAccessor::kRead);
    reader->next();
    // After next() has returned A, the accessor stands at D. A seek to time 0 that searched by
    // start would move it elsewhere.
    reader->seekTime(0.0);
    EXPECT_EQ(reader->current(), d);
    auto* twin = static_cast<MAccessor*>(reader->clone());
    EXPECT_TRUE(twin->isTypeOf("MTrackListAccessor"));
    EXPECT_EQ(twin->current(), d);
    EXPECT_EQ(twin->getMode(), MAccessor::kRead);
    // The original goes before its clone is moved on, so the clone must not depend on it.
    reader->release();
    twin->next();
    EXPECT_EQ(twin->current(), track("B"));
    twin->release();
}

// Each case is tried with both insert calls, and the checks after the loop look for links that a
// refused call might have left half made: both lists keep their tracks, and the loose one has
// neither parent nor successor.
TEST_F(TrackListTest, InsertingAroundAReferenceRefusesWhatIsNotThisListsAndLinksNothing)
{
    append({"A", "B"});
    MTrackList other(u"Other");
    auto* foreign = new NamedTrack("F");
    ASSERT_TRUE(other.insertEvent(foreign));
    // In no list during the whole test, so the test itself has to release it at the end.
    auto* loose = new NamedTrack("L");

    struct Case
    {
        const char* name;
        MEvent* reference;
        MEvent* event;
    };
    const Case cases[] = {
        {"null event", track("A"), nullptr},
        {"null reference", nullptr, loose},
        {"reference of another list", foreign, loose},
        {"event already in a list", track("A"), foreign},
        {"event already in this list", track("A"), track("B")},
        {"the reference itself", track("A"), track("A")},
    };
    MAccessor* accessor = list->createAccessor(MAccessor::kWrite);
    for (const Case& item : cases)
    {
        EXPECT_FALSE(accessor->insertBefore(item.reference, item.event)) << item.name;
        EXPECT_FALSE(accessor->insertAfter(item.reference, item.event)) << item.name;
    }
    accessor->release();
    EXPECT_EQ(labelsOf(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(labelsOf(&other), (std::vector<std::string>{"F"}));
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(loose->getParentNode(), nullptr);
    EXPECT_EQ(loose->getNext(), nullptr);
    loose->release();
}

TEST_F(TrackListTest, ManyTracksBuildNoIndex)
{
    // The starts run from 0 to 249, so the list is even in time order and 120.0 lies well within
    // it. There is still no index, even when a rebuild is asked for.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(list->insertEvent(new NamedTrack("T", i)));
    list->rebuildIndex();
    EXPECT_EQ(list->getIndexCount(), 0);
    EXPECT_EQ(list->indexedStart(120.0), nullptr);

    // A copy keeps the source's option: still no index.
    auto* copy = static_cast<MTrackList*>(list->clone());
    copy->rebuildIndex();
    EXPECT_EQ(copy->getIndexCount(), 0);
    copy->release();
}

TEST_F(TrackListTest, AnEmptyListWritesAVersionAndACountOfZero)
{
    FMemoryStream nodeOnly;
    {
        FNewArchive archive(&nodeOnly, true);
        // The qualified call writes just the base class's part. Its size marks where the list's
        // own data begins in the second stream.
        ASSERT_TRUE(list->MDataNode::writeBinary(archive));
    }
    FMemoryStream whole;
    {
        FNewArchive archive(&whole, true);
        ASSERT_TRUE(list->writeBinary(archive));
    }
    // Two bytes for the version and four for the count.
    ASSERT_EQ(whole.getSize(), nodeOnly.getSize() + 6);
    whole.seek(nodeOnly.getSize(), 0);
    // Both start at values other than the expected 0, so a read that stored nothing could not
    // pass.
    uint16 version = 0xFFFF;
    int32 count = -1;
    ASSERT_TRUE(whole.readInt16u(version));
    ASSERT_TRUE(whole.readInt32(count));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(count, 0);
}

TEST_F(TrackListTest, TheBinaryFormKeepsTheOrder)
{
    append({"A", "B", "C"});
    MAccessor* accessor = list->createAccessor(MAccessor::kWrite);
    // Z starts at 1000 but stands first, so the order read back cannot come from the times.
    accessor->insertBefore(track("A"), new NamedTrack("Z", 1000.0));
    accessor->release();

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(list, true));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MTrackList*>(archive.readObject("MTrackList", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(labelsOf(read), (std::vector<std::string>{"Z", "A", "B", "C"}));
    EXPECT_EQ(read->getName(), u"Tracks");
    // The parent is set again on reading: it has to be the new list, not the one that was written.
    EXPECT_EQ(read->getEvents().firstEvent()->getParentNode(), read);
    read->release();
}

TEST_F(TrackListTest, TheAttributeFormKeepsTheOrderAndStaysOutOfTrackPresets)
{
    FAttributes empty;
    ASSERT_TRUE(list->storeAttributes(empty));
    EXPECT_TRUE(empty.hasAttribute("Name"));
    EXPECT_TRUE(empty.hasAttribute("Domain"));
    EXPECT_FALSE(empty.hasAttribute("Tracks"));

    append({"A", "B", "C"});
    {
        // While this mode is in force the list writes nothing at all, not even its name. The block
        // ends the mode before the full form is written below.
        ArchiveModeScope preset(kArchiveNoLocations);
        FAttributes nothing;
        ASSERT_TRUE(list->storeAttributes(nothing));
        EXPECT_EQ(nothing.countEntries(), 0);
    }

    FAttributes full;
    ASSERT_TRUE(list->storeAttributes(full));
    EXPECT_EQ(full.getListCount("Tracks"), 3);
    // Comes before restoreAttributes, which needs the objects in the list of attributes to be
    // resolved.
    ASSERT_TRUE(FAttributes::resolveObjects(&full));
    MTrackList restored;
    ASSERT_TRUE(restored.restoreAttributes(full));
    EXPECT_EQ(labelsOf(&restored), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(restored.getName(), u"Tracks");
    EXPECT_EQ(restored.getEvents().lastEvent()->getParentNode(), &restored);
}

TEST_F(TrackListTest, ACopyHoldsClonesInTheSameOrder)
{
    append({"A", "B", "C"});
    auto* copy = static_cast<MTrackList*>(list->clone());
    EXPECT_TRUE(copy->isTypeOf("MTrackList"));
    EXPECT_EQ(labelsOf(copy), (std::vector<std::string>{"A", "B", "C"}));
    MEvent* first = copy->getEvents().firstEvent();
    // Comparing labels would not notice shared tracks, so the pointers are compared as well, and
    // each track has to name its own list as parent.
    EXPECT_NE(first, track("A"));
    EXPECT_EQ(first->getParentNode(), copy);
    EXPECT_EQ(track("A")->getParentNode(), list);
    EXPECT_EQ(list->count(), 3);
    copy->release();

    CmObject* made = FClassRegistry::instance()->createInstance("MTrackList");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<MTrackList*>(made)->getName(), u"");
    made->release();
}

TEST_F(TrackListTest, DeactivationGoesBackToFront)
{
    append({"A", "B", "C"});
    std::vector<std::string> calls;
    gListCalls = &calls;
    // Stands in for a list of contexts, so that the last check can show that invalidateContexts
    // removes it.
    list->setObject(MDataNode::kUpdateContextList, new CmLinkedList, 1, 3);
    list->refreshContent();
    list->invalidateContexts();
    gListCalls = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"up A", "up B", "up C", "down C", "down B", "down A"}));
    EXPECT_EQ(list->find(MDataNode::kUpdateContextList), nullptr);
}

TEST_F(TrackListTest, RemovingHandsTheTrackBackAndAppendingStillAppends)
{
    append({"A", "B", "C"});
    MEvent* b = track("B");
    // The track is used after it has left the list, so the test takes a reference of its own
    // first.
    b->retain();
    ASSERT_TRUE(list->removeEvent(b));
    EXPECT_EQ(b->getParentNode(), nullptr);
    EXPECT_FALSE(list->removeEvent(b));
    EXPECT_EQ(labelsOf(list), (std::vector<std::string>{"A", "C"}));
    ASSERT_TRUE(list->insertEvent(b));
    EXPECT_EQ(labelsOf(list), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FALSE(list->insertEvent(b)) << "a track is in the list once";
}

TEST_F(TrackListTest, ATrackThatAFileNamesTwiceIsTakenOnce)
{
    auto* a = new NamedTrack("A");
    auto* b = new NamedTrack("B");
    FMemoryStream stream;
    {
        // The list's own form, by hand: its second record refers back to the
        // first track.
        FNewArchive archive(&stream, true);
        // The same layout as the empty list writes: the base part, a version of 0 and a count,
        // here 3, followed by that many objects.
        ASSERT_TRUE(list->MDataNode::writeBinary(archive));
        ASSERT_TRUE(stream.writeInt16u(0));
        ASSERT_TRUE(stream.writeInt32(3));
        ASSERT_TRUE(archive.writeObject(a, true));
        ASSERT_TRUE(archive.writeObject(a, true));
        ASSERT_TRUE(archive.writeObject(b, true));
    }
    stream.rewind();
    MTrackList read(u"");
    {
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(read.readBinary(archive));
    }
    EXPECT_EQ(labelsOf(&read), (std::vector<std::string>{"A", "B"}));
    // Three records give two tracks. The repeated one is skipped without ending the read, as B
    // still arrives, and the count follows the tracks taken rather than the number in the stream.
    EXPECT_EQ(read.count(), 2);
    a->release();
    b->release();
}
