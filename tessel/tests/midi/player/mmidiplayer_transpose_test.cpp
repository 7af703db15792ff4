// The MIDI player under the project's transpose track: a note plays at the
// shift in force at its start (the part's transposition included), a long
// note is split at the changes before its last half second, and a part
// locked against the track keeps its own transposition.

#include "base/notify/fhostclasses.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/player/mmiditransposition.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/root/mproject.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tempo/mtransposetrackevent.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using namespace MidiPartTesting;

// Holds copied values, so the tests can sort and compare the result without touching the events
// that the capture keeps.
struct MidiTransposeSounded
{
    int32 pitch;
    double time;
    double length;
};

// One MIDI track with one part in a project whose transpose track holds the
// given changes (seconds, semitones), played through the global player.
class MidiPlayerTransposeTest : public ::testing::Test
{
protected:
    // The order matters: the idle lock is set before the transport exists, and the tempo and the
    // current context are in place before the track event and its track are built on the root.
    MidiPlayerTransposeTest()
    {
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
        TEternalToProjectTransformer::instance().rebase(true);
        MMidiPlayer::startUp();
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        // Drops the constructor's own reference; the context serves through the project until the
        // destructor sets the current context to null.
        context->releaseRef();

        event = MMidiTrackEvent::create(tree.root);
        // The fixture takes a reference of its own to the event, and to the part and transpose
        // track likewise, so the destructor can release them whatever the tree still holds.
        event->retain();
        insert(tree.top, event);
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        // Ten seconds cover each note the tests add and match the range that play() collects.
        part->setLength(10.0);
        part->retain();
        insert(event->getChildNode(), part);
        track = event->getMidiTrack();
        track->setOutput(synth->input);
        track->setRoot(tree.root);
        track->activate();
    }
    // Stops the track and takes its output away before the capture is released. The tempo and the
    // idle lock are members, so the pointers to them are cleared here, the lock's only after the
    // transport is released.
    ~MidiPlayerTransposeTest() override
    {
        track->deactivate();
        track->setOutput(nullptr);
        part->releaseRef();
        event->releaseRef();
        // Stays null in a test that never calls setTransposeTrack().
        if (transposeTrack)
        {
            transposeTrack->invalidateContexts();
            transposeTrack->releaseRef();
        }
        synth->release();
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }

    // Call it at most once in a test: the pointer keeps one reference, and the destructor releases
    // just that one.
    void setTransposeTrack(const std::vector<std::pair<double, int16>>& changes)
    {
        transposeTrack = new MTransposeTrackEvent(tree.root, u"Transpose");
        transposeTrack->setDomain(TTimeDomain::secondsDomain);
        transposeTrack->setUseBounding(false, true);
        transposeTrack->retain();
        insert(tree.top, transposeTrack);
        transposeTrack->refreshContent();
        MAccessor* accessor = transposeTrack->getChildNode()->createAccessor(MAccessor::kWrite);
        for (const auto& [at, value] : changes)
        {
            auto* change = new MTransposeEvent(value);
            change->setStart(at);
            accessor->insert(change);
        }
        accessor->releaseRef();
    }
    // No test moves the part, so a note added at 1.0 is expected to sound at 1.0.
    void addNote(uint8 pitch, double start, double length)
    {
        auto* note = new MMidiNote(pitch, 90);
        note->setStart(start);
        note->setLength(length);
        insert(part->getChildNode(), note);
    }
    // The note-ons the output received, in time order.
    std::vector<MidiTransposeSounded> play()
    {
        MMidiPlayer* player = MMidiPlayer::instance();
        player->collect(0.0, 10.0, player->getPosition(), MPlayRange::kNormal);
        std::vector<MidiTransposeSounded> sounded;
        synth->count();
        // The events stay in the capture; what is needed of them is copied out while its lock is
        // held.
        std::lock_guard<std::mutex> guard(synth->lock);
        for (PMidiEvent* each : synth->events)
            if (each->isNoteOn()) sounded.push_back({each->getData1(), each->getTime(), each->getLength()});
        // Notes of equal time come out in no fixed order, so a test with simultaneous notes has to
        // sort further before it compares by index.
        std::sort(sounded.begin(), sounded.end(),
                  [](const auto& a, const auto& b) { return a.time < b.time; });
        return sounded;
    }

    FLock idle;
    TGTransport* transport = nullptr;
    FixedTempo tempo{120.0};
    PartTree tree;
    MidiChannelTest::Capture* synth = new MidiChannelTest::Capture;
    MMidiTrackEvent* event = nullptr;
    MMidiPartEvent* part = nullptr;
    MMidiTrack* track = nullptr;
    MTransposeTrackEvent* transposeTrack = nullptr;
};

TEST_F(MidiPlayerTransposeTest, ANoteOutlastingAChangeIsSplitThereAndAShortOneIsNot)
{
    setTransposeTrack({{0.0, 5}, {2.0, -3}});
    // Makes sure the global player has picked up the inserted track; otherwise wrong pitches below
    // would say nothing about splitting.
    ASSERT_EQ(MTransposePlayer::global()->getTransposeTrack(), transposeTrack);
    // The part's 2 adds to the track's shift: 5 + 2 = 7 before the change at 2 s, and -3 + 2 = -1
    // from there on.
    part->setTransposeValue(2);
    // Reaches 1 s past the change: split.
    addNote(60, 1.0, 2.0);
    // Ends 0.2 s after it: the change lies in its last half second.
    addNote(64, 1.5, 0.7);
    // Wraps at 128 on both sides of the change.
    addNote(125, 1.0, 2.0);
    const std::vector<MidiTransposeSounded> sounded = play();
    // Two pieces each for the notes at 60 and 125, and one for the note at 64.
    ASSERT_EQ(sounded.size(), 5u);
    std::vector<std::pair<int32, double>> pieces;
    for (const MidiTransposeSounded& each : sounded)
        pieces.emplace_back(each.pitch, each.time);
    // Two pairs of pieces share a start, at 1 s and at 2 s, so the pitch decides between them and
    // the order is fixed.
    std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b)
              { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    // Before the change 60 + 7 = 67, 64 + 7 = 71 and 125 + 7 = 132, which wraps to 4. After it 60
    // - 1 = 59 and 125 - 1 = 124.
    const std::vector<std::pair<int32, double>> expected = {
        {4, 1.0}, {67, 1.0}, {71, 1.5}, {59, 2.0}, {124, 2.0}};
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(pieces[i].first, expected[i].first) << i;
        EXPECT_NEAR(pieces[i].second, expected[i].second, 1e-9) << i;
    }
    // The pieces join: the first ends where the second starts, and the
    // second ends where the note did.
    for (const MidiTransposeSounded& each : sounded)
    {
        // The five expected pitches all differ, so a pitch alone tells which piece this is.
        if (each.pitch == 67 || each.pitch == 4)
        {
            EXPECT_NEAR(each.length, 1.0, 1e-9);
        }
        else if (each.pitch == 59 || each.pitch == 124)
        {
            EXPECT_NEAR(each.time + each.length, 3.0, 1e-9);
        }
        else
        {
            // Only pitch 71 is left here, the unsplit note from 1.5 s to 2.2 s; it keeps the shift
            // of its start although the change falls inside it.
            EXPECT_NEAR(each.length, 0.7, 1e-9);
        }
    }
}

TEST_F(MidiPlayerTransposeTest, ALockedPartKeepsItsOwnTranspositionAndIsNotSplit)
{
    setTransposeTrack({{0.0, 5}, {2.0, -3}});
    part->setTransposeValue(2);
    // Without the lock this note would be split at 2 s, as in the test before.
    part->setTransposeLock(true);
    addNote(60, 1.0, 2.0);
    const std::vector<MidiTransposeSounded> sounded = play();
    ASSERT_EQ(sounded.size(), 1u);
    // Only the part's own shift counts: 60 + 2 = 62, not 67.
    EXPECT_EQ(sounded[0].pitch, 62);
    EXPECT_NEAR(sounded[0].length, 2.0, 1e-9);
}

// Leaves out setTransposeTrack(), so the project has no transpose track at all.
TEST_F(MidiPlayerTransposeTest, WithoutTransposeEventsThePartsTranspositionHolds)
{
    part->setTransposeValue(-5);
    addNote(60, 1.0, 2.0);
    addNote(2, 4.0, 1.0);
    const std::vector<MidiTransposeSounded> sounded = play();
    ASSERT_EQ(sounded.size(), 2u);
    EXPECT_EQ(sounded[0].pitch, 55);
    // The wrap works downwards too: 2 - 5 = -3, and -3 + 128 = 125. This note starts at 4 s, hence
    // its place behind the other.
    EXPECT_EQ(sounded[1].pitch, 125);
    EXPECT_NEAR(sounded[0].length, 2.0, 1e-9);
}

// Without the service nothing splits, and the part's transposition holds.
TEST(MidiTransposition, WithoutAContextOnlyThePartTransposes)
{
    MMidiPartEvent part(u"Part", TTimeDomain());
    part.setTransposeValue(12);
    CmTArray<TransposePoint> points(0, 10);
    // 120 + 12 = 132 wraps to 4, so the wrap does not depend on a context. With no part either,
    // the pitch comes back unchanged.
    EXPECT_EQ(MMidiTransposition::playedPitch(nullptr, &part, 120, 1.0, points), 4);
    EXPECT_EQ(MMidiTransposition::playedPitch(nullptr, nullptr, 60, 1.0, points), 60);
    PMidiEvent note(0x90, 60, 90);
    note.setTime(1.0);
    note.setLength(5.0);
    std::vector<PMidiEvent*> pieces;
    // The note is five seconds long, so its length is no reason to keep it whole; without a
    // context the answer is false and the list of pieces stays empty.
    EXPECT_FALSE(MMidiTransposition::splitNote(nullptr, &part, note, 0.0, points, pieces));
    EXPECT_TRUE(pieces.empty());
}

} // namespace
