/*
 * Runs the range edits of the tempo and signature tracks (insert time, delete time, copy, paste)
 * on a small project and checks the resulting events and the undo history. Tests write positions
 * in ticks; the fixture turns them into seconds with the project's current tempo map, because the
 * edit methods take times. Each edit collects its commands in a preparer, and the commit makes
 * them one undo step. Since an edit of the tempo track changes the map that converts, a range has
 * to be worked out before the edit it is meant for.
 */
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mbarsrecord.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/transfer/mtransfertrack.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <array>

using namespace ModelTesting;

namespace
{

// A project and a context of one of its global tracks, with range edits run
// through a preparer as one undo step.
struct Edits
{
    // Node and edit methods are picked by the same flag and have to match: the signature methods
    // work on the signature node, the tempo methods on the tempo node.
    explicit Edits(bool signatures)
    {
        node = signatures
                   ? static_cast<MDataNode*>(project.root->getSignatureTrackEvent()->getSignatureNode())
                   : project.tempoNode();
        context = new MContext(project.root, node);
        methods = signatures ? static_cast<MEditMethods*>(&MSignatureTrackEditMethods::getInstance())
                             : &MTempoTrackEditMethods::getInstance();
    }
    // The destructor body runs before the members go, so the context is released while the project
    // it refers to still exists.
    ~Edits() { context->releaseRef(); }
    // A copy would release the same context a second time.
    Edits(const Edits&) = delete;
    Edits& operator=(const Edits&) = delete;

    double seconds(double ppq) const { return project.tempo()->ppqToSeconds(ppq); }
    // Returns what the edit method answers. In check mode the preparer must stay empty, and
    // committing an empty one adds no undo step, so both modes can share the same path.
    bool insertTime(double fromPpq, double toPpq, bool testOnly = false, const MBarsRecord* bars = nullptr)
    {
        MCommandPreparer preparer(project.root, nullptr, false);
        // The range is built from two points in time, and its tick range comes from the map as it
        // is before the insertion.
        const MTimeRangePair range(seconds(fromPpq), seconds(toPpq), context);
        const bool done = methods->insertTime(&preparer, context, range, testOnly, false, nullptr, 0, bars);
        if (testOnly)
        {
            EXPECT_TRUE(preparer.isEmpty());
        }
        preparer.commit(u"Insert Time");
        return done;
    }
    bool deleteTime(double fromPpq, double toPpq, bool testOnly = false, const MBarsRecord* bars = nullptr)
    {
        MCommandPreparer preparer(project.root, nullptr, false);
        const double start = seconds(fromPpq);
        // Unlike insertTime(), this method takes a start and a length, hence the subtraction.
        const bool done = methods->deleteTime(&preparer, context, start, seconds(toPpq) - start, testOnly,
                                              false, nullptr, 0, bars);
        if (testOnly)
        {
            EXPECT_TRUE(preparer.isEmpty());
        }
        preparer.commit(u"Delete Time");
        return done;
    }
    std::vector<std::pair<double, float>> tempi() const
    {
        std::vector<std::pair<double, float>> out;
        for (int32 i = 0; i < project.tempo()->countEvents(); ++i)
            out.push_back({project.tempo()->eventAt(i)->getStart(), project.tempo()->eventAt(i)->getBpm()});
        return out;
    }
    std::vector<int64> signatures() const
    {
        std::vector<int64> out;
        MSignatureTrackEvent* track = project.root->getSignatureTrackEvent();
        for (int32 i = 0; i < track->countEvents(); ++i)
            out.push_back(track->eventAt(i)->getPosition());
        return out;
    }
    // Position, numerator and denominator of every signature.
    std::vector<std::array<int64, 3>> signatureList() const
    {
        std::vector<std::array<int64, 3>> out;
        MSignatureTrackEvent* track = project.root->getSignatureTrackEvent();
        for (int32 i = 0; i < track->countEvents(); ++i)
            out.push_back({track->eventAt(i)->getPosition(), track->eventAt(i)->numeratorValue(),
                           track->eventAt(i)->denominatorValue()});
        return out;
    }
    GActionProcessor* history() const { return project.root->getActionHistory(); }

    TempoProject project;
    MDataNode* node;
    MContext* context;
    MEditMethods* methods;
};

} // namespace

TEST(TempoEditMethods, TimeInsertedInsideARampRunsAtAConstantTempo)
{
    Edits edits(false);
    edits.project.setMap({{0, 120.f, 0}, {1920, 240.f, 1}});
    MTempoTrackEvent* track = edits.project.tempo();
    const double s = 960.0;
    // One second after tick 960 on the old map. The ramp is at 0.811 s there and ends at 1.386 s,
    // so the remaining 0.425 s run at 240 BPM and `e` falls near tick 2735, behind the ramp's end.
    const double e = track->secondsToPpq(track->ppqToSeconds(s) + 1.0);
    EXPECT_TRUE(edits.insertTime(s, e, true));
    EXPECT_EQ(edits.history()->countUndo(), 0);

    ASSERT_TRUE(edits.insertTime(s, e));
    EXPECT_EQ(edits.history()->countUndo(), 1);
    // The two old events plus one at each edge of the gap, both at the 180 BPM that the ramp had
    // reached at tick 960.
    ASSERT_EQ(track->countEvents(), 4);
    EXPECT_NEAR(track->getTempo(s + 1.0), 180.f, 1e-3);
    EXPECT_NEAR(track->getTempo(e - 1.0), 180.f, 1e-3);
    // The second half of the ramp, 180 to 240 BPM over 960 ticks, now starts at `e`; 480 ticks
    // into it the tempo is 210.
    EXPECT_NEAR(track->getTempo(e + 480.0), 210.f, 1e-3) << "the ramp resumes after the gap";
    // The gap keeps its length in ticks. Its length in seconds changes, because the old map ran
    // through those ticks faster than 180 BPM.
    EXPECT_NEAR(track->eventAt(3)->getStart(), 1920.0 + (e - s), 1e-9);
    // The inserted ticks pass at the constant tempo.
    EXPECT_NEAR(track->ppqToSeconds(e) - track->ppqToSeconds(s), (e - s) / 480.0 * 60.0 / 180.0, 1e-6);

    ASSERT_TRUE(edits.history()->undo());
    EXPECT_EQ(track->countEvents(), 2);
}

TEST(TempoEditMethods, DeletingFromTheStartGivesTheFirstEventTheTempoAtTheEnd)
{
    Edits edits(false);
    edits.project.setMap({{0, 120.f, 0}, {960, 90.f, 0}, {3840, 60.f, 0}});
    // Check mode answers whether there is anything to edit, while the real call below succeeds
    // even with nothing to do.
    EXPECT_FALSE(edits.deleteTime(4000, 4100, true)) << "nothing lies at or after the range";
    EXPECT_TRUE(edits.deleteTime(4000, 4100)) << "nothing to do is no failure";
    EXPECT_EQ(edits.tempi().size(), 3u);
    // The event at 960 goes with the range, the one at 3840 moves back by 1920, and the first
    // event stays at 0 but takes the 90 BPM that held at tick 1920.
    ASSERT_TRUE(edits.deleteTime(0, 1920));
    const auto tempi = edits.tempi();
    ASSERT_EQ(tempi.size(), 2u);
    EXPECT_FLOAT_EQ(tempi[0].second, 90.f);
    EXPECT_NEAR(tempi[1].first, 1920.0, 1e-6);
    EXPECT_FLOAT_EQ(tempi[1].second, 60.f);
    // One step in total shows that the empty deletion at 4000 left none behind.
    EXPECT_EQ(edits.history()->countUndo(), 1);
    ASSERT_TRUE(edits.history()->undo());
    EXPECT_EQ(edits.tempi().size(), 3u);
    EXPECT_FLOAT_EQ(edits.tempi()[0].second, 120.f);
}

TEST(TempoEditMethods, ACopyCarriesTheTempoAtItsStartAndAPasteRestoresTheTempoAtItsEnd)
{
    Edits edits(false);
    edits.project.setMap({{0, 120.f, 0}, {960, 90.f, 0}, {2880, 60.f, 0}});
    const double from = edits.seconds(1440);
    MTransferTrack* copied =
        edits.methods->createTransfer(edits.context, from, edits.seconds(3840) - from, 0, 0, nullptr);
    ASSERT_NE(copied, nullptr);
    // The event at 2880 is inside the copied range; the other one is made for its start, because
    // the 90 BPM in force at 1440 was set earlier, at 960.
    ASSERT_EQ(copied->countEvents(), 2);
    auto* first = static_cast<MTempoEvent*>(copied->getFirstEvent());
    EXPECT_EQ(first->getStart(), 0.0);
    EXPECT_FLOAT_EQ(first->getBpm(), 90.f) << "the tempo in force where the copy starts";
    // Copied positions count from the start of the range: 2880 - 1440.
    EXPECT_EQ(copied->getLastEvent()->getStart(), 1440.0);

    // Replacing 480..2400 with it: the old tempo at 2400 (90) resumes there.
    const MTimeRangePair range(edits.seconds(480), edits.seconds(2400), edits.context);
    ASSERT_NEAR(range.getPpqRange().getStart(), 480.0, 1e-6);
    {
        MCommandPreparer preparer(edits.project.root, nullptr, false);
        // A paste limited to automation is refused by this track and must leave the preparer
        // untouched, so the same preparer can serve the real paste.
        EXPECT_FALSE(edits.methods->insertTransfer(&preparer, edits.context, copied, range,
                                                   MEditMethods::kPasteAutomationOnly, 0, nullptr));
        EXPECT_TRUE(preparer.isEmpty());
        ASSERT_TRUE(edits.methods->insertTransfer(&preparer, edits.context, copied, range, 0, 0, nullptr));
        preparer.commit(u"Paste");
    }
    const auto tempi = edits.tempi();
    ASSERT_EQ(tempi.size(), 5u);
    // The copied events land at 480 + 0 and 480 + 1440. The old event at 960 is replaced, the one
    // at 2400 is added to bring back 90 BPM, and the one at 2880 lies behind the range and stays.
    const std::vector<std::pair<double, float>> expected{
        {0, 120.f}, {480, 90.f}, {1920, 60.f}, {2400, 90.f}, {2880, 60.f}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(tempi[i].first, expected[i].first, 1e-3) << i;
        EXPECT_FLOAT_EQ(tempi[i].second, expected[i].second) << i;
    }
    EXPECT_EQ(edits.history()->countUndo(), 1);
    // Pasting does not take over the copy; it still belongs to the test.
    copied->releaseRef();
}

TEST(TempoEditMethods, ProcessTempoIsTheTracksAction)
{
    auto* process = new GAction("Edit", "Process Tempo");
    auto* other = new GAction("Edit", "Insert Bars");
    // Null goes in as the first argument both times, so the answer has to come from the action
    // alone. An action the track does not know gives 0.
    EXPECT_EQ(MTempoTrackEditMethods::getInstance().interpretCommand(nullptr, process, true), 5);
    EXPECT_EQ(MTempoTrackEditMethods::getInstance().interpretCommand(nullptr, other, true), 0);
    process->releaseRef();
    other->releaseRef();
}

TEST(SignatureEditMethods, InsertedBarsMoveLaterSignaturesAndLessThanABarNone)
{
    Edits edits(true);
    edits.project.root->getSignatureTrackEvent()->setSignature(7680, 3, 4);
    // Counted after the setup, so that whatever setSignature() adds to the history stays out of
    // the comparison.
    const int32 steps = edits.history()->countUndo();
    // A 4/4 bar has 1920 ticks, and signatures move by whole bars, so 960 ticks change nothing and
    // the call answers false.
    EXPECT_FALSE(edits.insertTime(3840, 4800)) << "half a bar";
    EXPECT_EQ(edits.signatures(), (std::vector<int64>{0, 7680}));
    EXPECT_TRUE(edits.insertTime(3840, 7680, true));
    ASSERT_TRUE(edits.insertTime(3840, 7680));
    // Two bars were inserted: 7680 + 3840.
    EXPECT_EQ(edits.signatures(), (std::vector<int64>{0, 11520}));
    EXPECT_EQ(edits.history()->countUndo(), steps + 1);
}

TEST(SignatureEditMethods, DeletedBarsKeepTheSignatureInForceAtTheirEnd)
{
    Edits edits(true);
    MSignatureTrackEvent* track = edits.project.root->getSignatureTrackEvent();
    track->setSignature(3840, 3, 4);
    // The range runs from a bar line to a bar line: one 4/4 bar from 1920 to 3840, then one 3/4
    // bar of 1440 ticks up to 5280. The 3/4 still in force at 5280 therefore has to begin at 1920
    // afterwards.
    ASSERT_TRUE(edits.deleteTime(1920, 5280));
    EXPECT_EQ(edits.signatures(), (std::vector<int64>{0, 1920}));
    EXPECT_EQ(track->eventAt(1)->numeratorValue(), 3);

    // A range delete takes the signatures out and leaves the first.
    MCommandPreparer preparer(edits.project.root, nullptr, false);
    const double start = edits.seconds(0);
    EXPECT_TRUE(edits.methods->deleteRange(&preparer, edits.context, start, edits.seconds(3000) - start,
                                           false, nullptr, false));
    preparer.commit(u"Delete");
    // The signature at 0 lies within the range too, but a track keeps its first signature.
    EXPECT_EQ(edits.signatures(), (std::vector<int64>{0}));
}

TEST(SignatureEditMethods, ACopyCarriesTheSignatureInForceAndAPasteLandsOnBarLines)
{
    Edits source(true);
    source.project.root->getSignatureTrackEvent()->setSignature(3840, 3, 4);
    const double from = source.seconds(1920);
    MTransferTrack* copied =
        source.methods->createTransfer(source.context, from, source.seconds(3840) - from, 0, 0, nullptr);
    ASSERT_NE(copied, nullptr);
    // The copy holds the 4/4 in force at its start and also the 3/4 that sits exactly on its end.
    ASSERT_EQ(copied->countEvents(), 2);
    auto* first = static_cast<MTimeSignatureEvent*>(copied->getFirstEvent());
    EXPECT_EQ(first->getPosition(), 0);
    EXPECT_EQ(first->numeratorValue(), 4);
    EXPECT_EQ(static_cast<MTimeSignatureEvent*>(copied->getLastEvent())->getPosition(), 1920);

    // Pasted over bars 3 and 4 of a 4/4 track; a start inside a bar snaps.
    Edits target(true);
    // 3900 is 60 ticks into the bar that starts at 3840, so the paste begins at 3840 and the
    // second signature lands at 3840 + 1920 = 5760.
    const MTimeRangePair range(target.seconds(3900), target.seconds(7680), target.context);
    MCommandPreparer preparer(target.project.root, nullptr, false);
    EXPECT_FALSE(target.methods->insertTransfer(&preparer, target.context, copied, range,
                                                MEditMethods::kPasteAutomationOnly, 0, nullptr));
    ASSERT_TRUE(target.methods->insertTransfer(&preparer, target.context, copied, range, 0, 0, nullptr));
    preparer.commit(u"Paste");
    EXPECT_EQ(target.signatures(), (std::vector<int64>{0, 3840, 5760}));
    copied->releaseRef();
}

TEST(SignatureEditMethods, ABarsRecordWritesItsSignatureAndTheOldOneResumesAfterIt)
{
    using List = std::vector<std::array<int64, 3>>;
    struct Case
    {
        const char* name;
        int64 laterAt; // a 2/4 signature there beforehand; 0 for none
        // The first two numbers are the first bar index and the one after the last, then come
        // numerator and denominator. {4, 6, 3, 4} means bars 4 and 5 in 3/4, 2 * 1440 = 2880 ticks
        // from 7680 to 10560.
        MBarsRecord bars;
        bool viaDelete; // a replace that shrinks the bars reaches the track as deleted time
        // For a replace, the range covers just the difference in length. Four 4/4 bars end at
        // 11520, four 3/4 bars from 3840 end at 9600, so 9600 to 11520 is deleted. Two 5/4 bars
        // end at 8640 instead of 7680, so 960 ticks are inserted at 7680.
        double from;
        double to;
        List expected;
    };
    // 4/4 everywhere else: bar b starts at 1920 b.
    const Case cases[] = {
        {"two bars of 3/4 inserted at bar index 4",
         0,
         {4, 6, 3, 4, MBarsRecord::kInsert, 0},
         false,
         7680,
         10560,
         {{0, 4, 4}, {7680, 3, 4}, {10560, 4, 4}}},
        {"later signatures move by the inserted ticks",
         15360,
         {4, 6, 3, 4, MBarsRecord::kInsert, 0},
         false,
         7680,
         10560,
         {{0, 4, 4}, {7680, 3, 4}, {10560, 4, 4}, {18240, 2, 4}}},
        {"bars of the signature in force add nothing",
         0,
         {4, 6, 4, 4, MBarsRecord::kInsert, 0},
         false,
         7680,
         11520,
         {{0, 4, 4}}},
        {"four bars of 4/4 replaced by 3/4",
         15360,
         {2, 6, 3, 4, MBarsRecord::kReplace, 0},
         true,
         9600,
         11520,
         {{0, 4, 4}, {3840, 3, 4}, {9600, 4, 4}, {13440, 2, 4}}},
        {"two bars of 4/4 replaced by 5/4",
         15360,
         {2, 4, 5, 4, MBarsRecord::kReplace, 0},
         false,
         7680,
         8640,
         {{0, 4, 4}, {3840, 5, 4}, {8640, 4, 4}, {16320, 2, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Edits edits(true);
        if (c.laterAt) edits.project.root->getSignatureTrackEvent()->setSignature(c.laterAt, 2, 4);
        // Taken after the optional later signature is set, so this is the list that undo has to
        // bring back.
        const List before = edits.signatureList();
        const int32 steps = edits.history()->countUndo();
        const bool done = c.viaDelete ? edits.deleteTime(c.from, c.to, false, &c.bars)
                                      : edits.insertTime(c.from, c.to, false, &c.bars);
        ASSERT_TRUE(done);
        EXPECT_EQ(edits.signatureList(), c.expected);
        // Inserting 4/4 bars into a 4/4 track still answers true but leaves no step. An undo here
        // would have nothing of this edit to take back.
        if (edits.history()->countUndo() == steps) continue; // nothing to undo
        EXPECT_EQ(edits.history()->countUndo(), steps + 1);
        ASSERT_TRUE(edits.history()->undo());
        EXPECT_EQ(edits.signatureList(), before);
    }
}

TEST(SignatureEditMethods, CheckModeOfABarsRecordAnswersWhetherSignaturesFollowAndPreparesNothing)
{
    const MBarsRecord bars{4, 6, 3, 4, MBarsRecord::kInsert, 0};
    Edits edits(true);
    // The real call succeeds on such a track, since it writes the record's own signature; check
    // mode looks at existing signatures alone.
    EXPECT_FALSE(edits.insertTime(7680, 10560, true, &bars)) << "nothing at or after bar index 4";
    edits.project.root->getSignatureTrackEvent()->setSignature(7680, 2, 4);
    const int32 steps = edits.history()->countUndo();
    // A signature exactly at the insertion point already counts as one that follows.
    EXPECT_TRUE(edits.insertTime(7680, 10560, true, &bars));
    EXPECT_EQ(edits.history()->countUndo(), steps);
    EXPECT_EQ(edits.signatures(), (std::vector<int64>{0, 7680}));
}
