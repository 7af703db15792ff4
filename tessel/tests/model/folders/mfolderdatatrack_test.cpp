// The summary of a closed folder: which material merges into one range, the
// mute vote, selection across rebuilds, updates from the folder's track list,
// and the wait while something inside is recorded.

#include "model/folders/mfolderdatatrack.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "foldertesting.h"
#include "model/contexts/mcandidatelists.h"
#include "model/editing/mrange.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace FolderTesting;
using ModelTesting::TimedEvent;

namespace
{

using M5SummarySpans = std::vector<std::pair<double, double>>;

// Gives each range as start and end, with the end worked out from start plus length, so that a
// table of parts and a table of ranges read alike.
M5SummarySpans m5summarySpans(MFolderDataTrack* summary)
{
    M5SummarySpans spans;
    for (int32 i = 0; i < summary->countSummaryEvents(); ++i)
        spans.emplace_back(summary->getSummaryStart(i),
                           summary->getSummaryStart(i) + summary->getSummaryLength(i));
    return spans;
}

// The cast is unchecked and relies on the summary's child node holding folder data events. The
// pointer is borrowed, and the tests fetch it again after a full rebuild.
MFolderDataEvent* m5summaryRange(MFolderDataTrack* summary, int32 index)
{
    return static_cast<MFolderDataEvent*>(summary->getChildNode()->eventAt(index));
}

// A folder with two tracks inside and its summary.
struct M5SummaryFixture
{
    M5SummaryFixture()
    {
        folder = project.addFolder(nullptr, u"Band");
        first = project.addTrack(folder->getTrackList());
        second = project.addTrack(folder->getTrackList());
    }
    // This body runs before the members are destroyed, so the summary goes while its folder and
    // root still exist. A test that releases the summary itself must set the pointer to null.
    ~M5SummaryFixture()
    {
        if (summary) summary->releaseRef();
    }
    // The ranges are there as soon as the summary is constructed, so tests add their first parts
    // before calling this. Call it once for each fixture, because the destructor releases just the
    // one stored pointer. The caller gets no reference of its own.
    MFolderDataTrack* makeSummary()
    {
        MEditContext* context = project.folderContext(folder);
        summary = new MFolderDataTrack(context);
        context->releaseRef();
        return summary;
    }

    Project project;
    MFolderTrack* folder;
    MTrackEvent* first;
    MTrackEvent* second;
    MFolderDataTrack* summary = nullptr;
};

} // namespace

TEST(MFolderDataTrack, MaterialMergesIntoRangesWhereItOverlapsEnough)
{
    // Two parts merge when their overlap is no smaller than the nearer pair of ends. [0, 4] and
    // [2, 6] overlap by 2 and their ends lie 2 apart, so they merge. [0, 4] and [3.9, 4.2] overlap
    // by 0.1 while their ends lie 0.2 apart, so they stay two ranges.
    const struct
    {
        const char* what;
        M5SummarySpans firstParts;
        M5SummarySpans secondParts;
        M5SummarySpans ranges;
    } cases[] = {
        {"overlapping", {{0.0, 4.0}}, {{2.0, 6.0}}, {{0.0, 6.0}}},
        {"touching", {{0.0, 4.0}}, {{4.0, 8.0}}, {{0.0, 4.0}, {4.0, 8.0}}},
        {"nearly beside", {{0.0, 4.0}}, {{3.9, 4.2}}, {{0.0, 4.0}, {3.9, 4.2}}},
        {"inside", {{0.0, 4.0}}, {{3.9, 3.95}}, {{0.0, 4.0}}},
        {"bridging", {{0.0, 2.0}, {3.0, 5.0}}, {{1.0, 4.0}}, {{0.0, 5.0}}},
        // Overlapping each by less than the distance of the nearer ends.
        {"loosely between", {{0.0, 2.0}, {3.0, 5.0}}, {{1.5, 3.5}}, {{0.0, 2.0}, {1.5, 3.5}, {3.0, 5.0}}},
        {"same start", {{1.0, 2.0}}, {{1.0, 9.0}}, {{1.0, 9.0}}},
        {"apart", {{0.0, 1.0}}, {{2.0, 3.0}}, {{0.0, 1.0}, {2.0, 3.0}}},
        {"empty", {}, {}, {}},
    };
    for (const auto& item : cases)
    {
        // A new fixture for each case keeps the parts of one case out of the next.
        M5SummaryFixture fixture;
        // No track in the table holds parts that overlap each other, so each merge seen here joins
        // material of different tracks.
        for (const auto& [start, end] : item.firstParts)
            Project::addPart(fixture.first, start, end);
        for (const auto& [start, end] : item.secondParts)
            Project::addPart(fixture.second, start, end);
        MFolderDataTrack* summary = fixture.makeSummary();
        EXPECT_EQ(m5summarySpans(summary), item.ranges) << item.what;
    }
}

TEST(MFolderDataTrack, RangesCoverTheTracksOfNestedFoldersAndSkipPointEvents)
{
    M5SummaryFixture fixture;
    MFolderTrack* nested = fixture.project.addFolder(fixture.folder->getTrackList());
    MTrackEvent* deeper = fixture.project.addTrack(nested->getTrackList());
    TimedEvent* part = Project::addPart(deeper, 1.0, 3.0);
    // If the point event counted as material, the spans below would have a second entry at 10.
    ModelTesting::Tree::insert(fixture.first->getChildNode(), new ModelTesting::PointEvent(10.0));
    MFolderDataTrack* summary = fixture.makeSummary();
    EXPECT_EQ(m5summarySpans(summary), (M5SummarySpans{{1.0, 3.0}}));
    // The range lists the part of the nested track itself, so edits of the range can reach it
    // without going through the nested folder.
    MContextCandidateList* covered = m5summaryRange(summary, 0)->getCandidateList();
    ASSERT_NE(covered, nullptr);
    EXPECT_TRUE(covered->containsEvent(part));
    EXPECT_EQ(m5summaryRange(summary, 0)->getParentDataTrack(), summary);
}

TEST(MFolderDataTrack, TheSummaryBelongsToItsFolderUntilItGoes)
{
    M5SummaryFixture fixture;
    // Selected before the summary exists, to show that a new summary takes over the selection
    // state of its folder.
    fixture.folder->setSelected(true);
    MFolderDataTrack* summary = fixture.makeSummary();
    EXPECT_EQ(fixture.folder->getDataTrack(), summary);
    EXPECT_EQ(summary->getFolderTrack(), fixture.folder);
    EXPECT_EQ(std::u16string(summary->getName()), u"Band");
    EXPECT_TRUE(summary->isSelected());
    EXPECT_TRUE(summary->isFolder());
    EXPECT_TRUE(summary->isFolderData());
    EXPECT_EQ(summary->duplicate(0), nullptr);
    // Recorded as below the project's track list, without being in it.
    EXPECT_EQ(summary->getParentNode(), fixture.project.tracks);
    EXPECT_EQ(fixture.project.tracks->count(), 1);
    // Locked and enclosed as its folder is.
    EXPECT_FALSE(summary->isLocked());
    fixture.folder->setTrackLocked(true);
    EXPECT_TRUE(summary->isLocked());
    fixture.folder->setTrackLocked(false);
    EXPECT_EQ(summary->getEnclosingFolder(false), fixture.folder->getEnclosingFolder(false));
    // A clone works for the same folder, which keeps naming the original.
    auto* clone = static_cast<MFolderDataTrack*>(summary->clone());
    EXPECT_EQ(clone->getFolderTrack(), fixture.folder);
    // The clone goes before the next check, which shows that its end does not clear the folder's
    // entry for the original.
    clone->releaseRef();
    EXPECT_EQ(fixture.folder->getDataTrack(), summary);
    // Selecting the folder selects its summary first.
    fixture.folder->setSelected(false);
    EXPECT_FALSE(summary->isSelected());
    // This reference is the last one, so the folder's entry does not keep its summary alive. The
    // entry is removed along with it.
    summary->releaseRef();
    fixture.summary = nullptr;
    EXPECT_EQ(fixture.folder->getDataTrack(), nullptr);
    EXPECT_EQ(fixture.folder->find(MFolderTrack::kDataTrackId), nullptr);
}

// The vote needs a true majority: 1 of 2 is a tie and leaves the range unmuted, while 2 of 3 mutes
// it.
TEST(MFolderDataTrack, ARangeIsMutedWhenMoreOfItsEventsAreMutedThanNot)
{
    const struct
    {
        int32 muted;
        int32 total;
        bool rangeMuted;
    } cases[] = {{0, 2, false}, {1, 2, false}, {2, 3, true}, {3, 3, true}, {1, 3, false}};
    for (const auto& item : cases)
    {
        M5SummaryFixture fixture;
        std::vector<TimedEvent*> parts;
        // Parts are 2 long and start 0.5 apart, so neighbours overlap by 1.5 and all of them fall
        // into one range. With three parts that is [0, 2], [0.5, 2.5] and [1, 3], giving [0, 3].
        for (int32 i = 0; i < item.total; ++i)
            parts.push_back(Project::addPart(i % 2 ? fixture.second : fixture.first, i * 0.5, i * 0.5 + 2.0));
        for (int32 i = 0; i < item.muted; ++i)
            parts[static_cast<size_t>(i)]->setMuted(true);
        MFolderDataTrack* summary = fixture.makeSummary();
        ASSERT_EQ(summary->countSummaryEvents(), 1);
        EXPECT_EQ(m5summaryRange(summary, 0)->isMuted(), item.rangeMuted) << item.muted << "/" << item.total;

        // The mute recount follows the events without making new ranges.
        MFolderDataEvent* range = m5summaryRange(summary, 0);
        // Setting all parts alike makes the second vote unanimous, so it must come out opposite to
        // the first.
        for (TimedEvent* part : parts)
            part->setMuted(!item.rangeMuted);
        summary->rebuild(false);
        EXPECT_EQ(m5summaryRange(summary, 0), range);
        EXPECT_EQ(range->isMuted(), !item.rangeMuted);
    }
}

TEST(MFolderDataTrack, ASelectedRangeStaysSelectedWhileItCoversTheSameEvents)
{
    M5SummaryFixture fixture;
    Project::addPart(fixture.first, 0.0, 2.0);
    Project::addPart(fixture.second, 5.0, 7.0);
    MFolderDataTrack* summary = fixture.makeSummary();
    ASSERT_EQ(summary->countSummaryEvents(), 2);
    m5summaryRange(summary, 1)->setSelected(true);

    // A full rebuild carries the selection over by the events a range covers, so the ranges are
    // looked up again by index afterwards.
    summary->rebuild(true);
    ASSERT_EQ(summary->countSummaryEvents(), 2);
    EXPECT_FALSE(m5summaryRange(summary, 0)->isSelected());
    EXPECT_TRUE(m5summaryRange(summary, 1)->isSelected());

    // Another event in the range: it covers other events now.
    Project::addPart(fixture.first, 6.0, 6.5);
    // The new part [6, 6.5] lies inside [5, 7], so the range keeps its ends but now covers two
    // events instead of one. Equal ends alone do not keep a range selected.
    summary->rebuild(true);
    ASSERT_EQ(summary->countSummaryEvents(), 2);
    EXPECT_FALSE(m5summaryRange(summary, 1)->isSelected());

    // A pasted range asks to be selected once by its ends.
    summary->setObject(MFolderDataTrack::kSelectRangeId, new MRange(0.00005, 2.00005), 1, 3);
    // The requested ends are 0.00005 away from those of [0, 2], so they are matched with a small
    // tolerance. This rebuild uses the request up, and it is gone afterwards.
    summary->rebuild(true);
    EXPECT_TRUE(m5summaryRange(summary, 0)->isSelected());
    EXPECT_FALSE(m5summaryRange(summary, 1)->isSelected());
    EXPECT_EQ(summary->find(MFolderDataTrack::kSelectRangeId), nullptr);
}

TEST(MFolderDataTrack, CandidateListsAreCollectedOverTheRangeWhenMissing)
{
    M5SummaryFixture fixture;
    TimedEvent* inside = Project::addPart(fixture.first, 1.0, 2.0);
    TimedEvent* across = Project::addPart(fixture.second, 2.5, 4.0);
    Project::addPart(fixture.second, 5.0, 6.0);
    MFolderDataTrack* summary = fixture.makeSummary();

    // A range made by hand has no candidate list yet, so the summary has to collect one over its
    // span of [0.5, 3.5]. The part [1, 2] fits, while [2.5, 4] ends 0.5 too late.
    auto* range = new MFolderDataEvent;
    // The parent marks the range as belonging to this summary. Without it the range is refused, as
    // the foreign one below shows.
    range->setObject(MFolderDataEvent::kParentId, summary, 0, 3);
    range->setStart(0.5);
    range->setLength(3.0);
    MContextCandidateList* list = summary->getOrBuildCandidateList(range);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->containsEvent(inside));
    // It ends after the range.
    EXPECT_FALSE(list->containsEvent(across));
    // The list is built once and then kept, so a second request returns the same object.
    EXPECT_EQ(summary->getOrBuildCandidateList(range), list);

    auto* foreign = new MFolderDataEvent;
    EXPECT_EQ(summary->getOrBuildCandidateList(foreign), nullptr);
    foreign->releaseRef();
    range->releaseRef();

    CmLinkedList tracks;
    summary->collectTracks(tracks);
    EXPECT_EQ(tracks.count(), 2);
}

TEST(MFolderDataTrack, ChangesOfTheFoldersTracksRebuildAndMuteChangesOnlyRecount)
{
    M5SummaryFixture fixture;
    Project::addPart(fixture.first, 0.0, 2.0);
    MFolderDataTrack* summary = fixture.makeSummary();
    // The folder's track list is the sender of the updates below. The test sets its change flags
    // by hand and calls update directly.
    MDataNode* content = fixture.folder->getChildNode();
    Project::addPart(fixture.second, 5.0, 6.0);

    // Without a change of the tracks themselves nothing is rebuilt.
    content->setFlags(MDataNode::kChangeContent);
    summary->update(content, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 1);
    content->setFlags(MDataNode::kChangeTrackOwned);
    summary->update(content, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 2);

    // The folder hands its track list's changes on to its summary.
    Project::addPart(fixture.first, 3.0, 3.5);
    content->setFlags(MDataNode::kChangeContent | MDataNode::kChangeTrackOwned);
    // A change reported by the project's track list is not handed on: the count stays at 2
    // although the third part is already in its track.
    fixture.folder->update(fixture.project.tracks, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 2);
    fixture.folder->update(content, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 3);
    EXPECT_EQ(summary->getTrackInterface()->countSummaryEvents(), 3);

    // During a bulk edit the summary waits.
    Project::addPart(fixture.second, 8.0, 9.0);
    fixture.project.root->setBulkEdit(true);
    // This update is passed over, not stored up. It takes another update after the bulk edit to
    // bring the count from 3 to 4.
    summary->update(content, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 3);
    fixture.project.root->setBulkEdit(false);
    summary->update(content, 1);
    EXPECT_EQ(summary->countSummaryEvents(), 4);
    content->clearFlags(~0u);

    // A renamed folder marks the summary's content changed.
    summary->getChildNode()->clearFlags(~0u);
    content->setFlags(MDataNode::kChangeName);
    summary->update(content, 1);
    EXPECT_NE(summary->getChildNode()->getFlags() & MDataNode::kChangeContent, 0u);
    content->clearFlags(~0u);
}

TEST(MFolderDataTrack, NothingIsRebuiltWhileAPartInsideIsRecorded)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // The transport is made before the summary, which registers with it as a record listener. The
    // inner scope ends the fixture before the transport is released.
    auto* transport = new TGTransport;
    {
        M5SummaryFixture fixture;
        Project::addPart(fixture.first, 0.0, 2.0);
        TimedEvent* recorded = Project::addPart(fixture.second, 3.0, 4.0);
        // Set before the summary is made, so its construction already finds a recording inside the
        // folder.
        recorded->setRecording(true);
        MFolderDataTrack* summary = fixture.makeSummary();
        EXPECT_TRUE(summary->isRecordingFlag());
        // The finished part [0, 2] is missing too: one recorded part holds back the whole summary,
        // and the explicit rebuild below changes nothing.
        EXPECT_EQ(summary->countSummaryEvents(), 0);
        EXPECT_FALSE(m5summaryRange(summary, 0) && m5summaryRange(summary, 0)->isEditable());
        summary->rebuild(true);
        EXPECT_EQ(summary->countSummaryEvents(), 0);

        // It listens to the transport's recording.
        ASSERT_TRUE(transport->removeRecordListener(summary));
        // The removal above was a probe: it succeeds for a listener the transport knows. The
        // summary is put back to restore that state.
        ASSERT_TRUE(transport->addRecordListener(summary));

        // The transport ends the recording; the rebuild comes as a posted
        // message on the GUI thread.
        recorded->setRecording(false);
        static_cast<IRecord*>(summary)->punchIn(1.0);
        static_cast<IRecord*>(summary)->punchOut(2.0);
        // Punching out only posts the rebuild, so the summary is still empty until the messages
        // are delivered.
        EXPECT_TRUE(messenger->hasMessages(summary));
        EXPECT_EQ(summary->countSummaryEvents(), 0);
        messenger->deliverMessages();
        EXPECT_FALSE(summary->isRecordingFlag());
        EXPECT_EQ(m5summarySpans(summary), (M5SummarySpans{{0.0, 2.0}, {3.0, 4.0}}));
        EXPECT_TRUE(m5summaryRange(summary, 0)->isEditable());
        // No longer listening: the transport no longer knows the summary.
        EXPECT_FALSE(transport->removeRecordListener(summary));
    }
    transport->release();
}

TEST(MFolderDataTrack, ASummaryGoneWhileRecordingLeavesTheTransport)
{
    auto* transport = new TGTransport;
    {
        M5SummaryFixture fixture;
        Project::addPart(fixture.first, 0.0, 2.0)->setRecording(true);
        MFolderDataTrack* summary = fixture.makeSummary();
        EXPECT_TRUE(summary->isRecordingFlag());
        // Only compared, never reached through, once the summary is gone.
        IRecord* gone = summary;
        // Drops the last reference while the part is still recorded. The summary has to take
        // itself off the transport's listeners as it goes, because no punch out comes to do it.
        summary->releaseRef();
        fixture.summary = nullptr;
        EXPECT_FALSE(transport->removeRecordListener(gone));
    }
    transport->release();
}

TEST(MFolderDataTrack, TheSummaryOfANestedFolderIsEnclosedByTheOuterFolder)
{
    Project project;
    MFolderTrack* outer = project.addFolder(nullptr, u"Outer");
    MFolderTrack* inner = project.addFolder(outer->getTrackList(), u"Inner");
    MTrackEvent* track = project.addTrack(inner->getTrackList());
    Project::addPart(track, 0.0, 1.0);
    MEditContext* context = project.folderContext(inner);
    auto* summary = new MFolderDataTrack(context);
    context->releaseRef();
    // The answer is the outer folder and not the summary's own folder, just as the folder itself
    // would be enclosed.
    EXPECT_EQ(summary->getEnclosingFolder(false), outer);
    EXPECT_EQ(std::u16string(summary->getName()), u"Inner");
    EXPECT_EQ(summary->countSummaryEvents(), 1);
    // No fixture holds this summary, so it is released by hand while the project still exists.
    summary->releaseRef();
}
