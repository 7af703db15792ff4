/*
 * Runs MBarsOperation on a project with a musical and a seconds track and compares signatures,
 * event starts and undo steps with worked values. BarsProject supplies the project and the
 * readers; a test adds events, notes the undo count, calls run, and reads the state again after
 * the edit and after an undo. Starts on the musical track are ticks and those on the other are
 * seconds, so one edit shows up in both units. At 120 beats per minute 960 ticks last one second.
 */
#include "base/actions/gactionprocessor.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mbarsoperation.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ModelTesting;

namespace
{

using Signatures = std::vector<std::array<int64, 3>>;

// A 4/4 project at 120 beats per minute (a bar is 1920 ticks and 2 s) with a
// musical track and a seconds track, each holding short events.
struct BarsProject
{
    BarsProject()
    {
        // Makes the starts in this node ticks. The other node keeps the domain it was created
        // with, which is not musical.
        musicalNode->setDomain(TTimeDomain(project.root->getTempoTrack(), project.root->getSignatureTrack()));
        EXPECT_TRUE(Tree::insert(project.root->getChildNode(), musicalTrack));
        EXPECT_TRUE(Tree::insert(project.root->getChildNode(), secondsTrack));
    }
    ~BarsProject()
    {
        // These are the references from creating the nodes; the tracks hold their own. The project
        // member is destroyed after this body, and its root goes with it.
        musicalNode->releaseRef();
        secondsNode->releaseRef();
    }
    BarsProject(const BarsProject&) = delete;
    BarsProject& operator=(const BarsProject&) = delete;

    void addTicks(double ppq) const { EXPECT_TRUE(Tree::insert(musicalNode, new TimedEvent(ppq, 120.0))); }
    void addSeconds(double seconds) const
    {
        EXPECT_TRUE(Tree::insert(secondsNode, new TimedEvent(seconds, 0.1)));
    }
    // Reads by index instead of through an accessor, and inside this struct hides the startsOf of
    // ModelTesting.
    static std::vector<double> startsOf(MDataNode* node)
    {
        std::vector<double> out;
        for (int32 i = 0; i < node->count(); ++i)
            out.push_back(node->eventAt(i)->getStart());
        return out;
    }
    std::vector<double> ticks() const { return startsOf(musicalNode); }
    std::vector<double> seconds() const { return startsOf(secondsNode); }
    Signatures signatures() const
    {
        // Each row is position, numerator, denominator, so {7680, 3, 4} is a 3/4 signature at tick
        // 7680.
        Signatures out;
        MSignatureTrackEvent* track = signatureTrack();
        for (int32 i = 0; i < track->countEvents(); ++i)
            out.push_back({track->eventAt(i)->getPosition(), track->eventAt(i)->numeratorValue(),
                           track->eventAt(i)->denominatorValue()});
        return out;
    }
    MSignatureTrackEvent* signatureTrack() const { return project.root->getSignatureTrackEvent(); }
    GActionProcessor* history() const { return project.root->getActionHistory(); }

    // Declared first so that the root exists when the constructor body uses it.
    TempoProject project;
    MListNode* musicalNode = new MListNode(u"Track");
    MListNode* secondsNode = new MListNode(u"Track");
    // The tracks take the nodes in their initialisers, so the nodes must be declared above them.
    TestTrack* musicalTrack = new TestTrack(musicalNode);
    TestTrack* secondsTrack = new TestTrack(secondsNode);
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    // A failed ASSERT leaves just this helper, which keeps the loop from reading past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

} // namespace

TEST(BarsOperation, InsertDeleteAndReplaceMoveEveryTrackInOneUndoStep)
{
    struct Case
    {
        const char* name;
        int32 operation;
        // Counted from 0: index 4 is the bar that the case name calls bar 5.
        int64 firstBar;
        int64 count;
        int32 numerator;
        int32 denominator;
        Signatures signatures;
        std::vector<double> ticks;   // from 1000, 11520, 15360
        std::vector<double> seconds; // from 0.5, 12, 16
    };
    // A 4/4 bar has 1920 ticks, a 3/4 bar 1440 and a 6/4 bar 2880. Inserting two 3/4 bars at 7680
    // adds 2880 ticks or 3 s, so 11520 becomes 14400 and 12 s becomes 15 s. Deleting one 4/4 bar
    // takes away 1920 ticks or 2 s. Replacing four 4/4 bars by 3/4 shrinks 7680 ticks to 5760,
    // again 2 s less; replacing two by 6/4 grows 3840 to 5760, 2 s more.
    const Case cases[] = {
        {"two bars of 3/4 at bar 5",
         MBarsOperation::kInsert,
         4,
         2,
         3,
         4,
         {{0, 4, 4}, {7680, 3, 4}, {10560, 4, 4}},
         {1000, 14400, 18240},
         {0.5, 15, 19}},
        {"one bar deleted at bar 3",
         MBarsOperation::kDelete,
         2,
         1,
         4,
         4,
         {{0, 4, 4}},
         {1000, 9600, 13440},
         {0.5, 10, 14}},
        {"four bars of 4/4 replaced by 3/4",
         MBarsOperation::kReplace,
         2,
         4,
         3,
         4,
         {{0, 4, 4}, {3840, 3, 4}, {9600, 4, 4}},
         {1000, 9600, 13440},
         {0.5, 10, 14}},
        {"two bars of 4/4 replaced by 6/4",
         MBarsOperation::kReplace,
         2,
         2,
         6,
         4,
         {{0, 4, 4}, {3840, 6, 4}, {9600, 4, 4}},
         {1000, 13440, 17280},
         {0.5, 14, 18}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new project per case keeps one edit from shifting the next case's bars.
        BarsProject bars;
        for (double ppq : {1000.0, 11520.0, 15360.0})
            bars.addTicks(ppq);
        for (double seconds : {0.5, 12.0, 16.0})
            bars.addSeconds(seconds);
        // Compared as a difference, since building the project may already have left steps in the
        // history.
        const int32 steps = bars.history()->countUndo();
        ASSERT_TRUE(MBarsOperation::run(bars.signatureTrack(), c.firstBar, c.count, c.operation, c.numerator,
                                        c.denominator));
        EXPECT_EQ(bars.history()->countUndo(), steps + 1);
        EXPECT_EQ(bars.signatures(), c.signatures);
        expectNear(bars.ticks(), c.ticks, 1e-3);
        expectNear(bars.seconds(), c.seconds, 1e-6);

        // A single undo has to bring back the signatures and both tracks together.
        ASSERT_TRUE(bars.history()->undo());
        EXPECT_EQ(bars.signatures(), (Signatures{{0, 4, 4}}));
        expectNear(bars.ticks(), {1000, 11520, 15360}, 1e-3);
        expectNear(bars.seconds(), {0.5, 12, 16}, 1e-6);
    }
}

TEST(BarsOperation, ReinterpretKeepsTheMaterialAtItsTimeAndTheBarsAtTheirDuration)
{
    BarsProject bars;
    // Tick 15360 starts bar index 8 (8 x 1920), behind the bars to be changed, so this signature
    // has to move with its bar line.
    bars.signatureTrack()->setSignature(15360, 2, 4);
    // One event lies before the changed range 3840 to 11520, one inside it on a bar line, one
    // exactly at its end and one behind. Four bars of 1440 end at 9600, so what follows moves back
    // by 1920: 11520 to 9600 and 17280 to 15360. The inner one, a bar into the range, goes from
    // 5760 to 3840 + 1440 = 5280.
    for (double ppq : {1000.0, 5760.0, 11520.0, 17280.0})
        bars.addTicks(ppq);
    for (double seconds : {5.0, 12.0})
        bars.addSeconds(seconds);
    MTempoTrackEvent* tempo = bars.project.tempo();
    // Seconds are taken under the old tempo map, because the edit changes both the ticks and the
    // tempo that converts them.
    std::vector<double> timesBefore;
    for (double ppq : bars.ticks())
        timesBefore.push_back(tempo->ppqToSeconds(ppq));
    const int32 steps = bars.history()->countUndo();

    // Bars 3 to 6 (indices 2 to 5) of 4/4 become 3/4.
    ASSERT_TRUE(MBarsOperation::run(bars.signatureTrack(), 2, 4, MBarsOperation::kReinterpret, 3, 4));
    EXPECT_EQ(bars.history()->countUndo(), steps + 1);
    EXPECT_EQ(bars.signatures(), (Signatures{{0, 4, 4}, {3840, 3, 4}, {9600, 4, 4}, {13440, 2, 4}}));
    Veltraxon::BarBeatPosition info;
    // Two bars up to 3840, four of 3/4 up to 9600 and two of 4/4 up to 13440 make index 8 again.
    ASSERT_TRUE(bars.signatureTrack()->getBarInfo(13440, info));
    EXPECT_EQ(info.bar, 8) << "the later signature stays on its bar";
    // 1440-tick bars at 90 beats per minute, two seconds each (to the
    // single precision in which a tempo is kept).
    for (int32 bar = 0; bar < 4; ++bar)
    {
        const double start = 3840.0 + 1440.0 * bar;
        // Three beats in two seconds are 90 per minute; the probe lies well inside the bar, away
        // from the tempo changes at its edges.
        EXPECT_NEAR(tempo->getTempo(start + 700.0), 90.f, 1e-3) << bar;
        EXPECT_NEAR(tempo->ppqToSeconds(start + 1440.0) - tempo->ppqToSeconds(start), 2.0, 1e-6) << bar;
    }
    // Just behind the range, which now ends at 9600, the old tempo must hold again.
    EXPECT_NEAR(tempo->getTempo(9700.0), 120.f, 1e-3);
    // The musical material keeps its seconds and lands on the new bar lines;
    // the seconds track is not touched.
    expectNear(bars.ticks(), {1000, 5280, 9600, 15360}, 1e-3);
    std::vector<double> timesAfter;
    for (double ppq : bars.ticks())
        timesAfter.push_back(tempo->ppqToSeconds(ppq));
    // For example, the event at 5760 was at 6 s; now 3840 ticks take 4 s and the 1440 after them 2
    // s, which is 6 s again.
    expectNear(timesAfter, timesBefore, 1e-6);
    expectNear(bars.seconds(), {5, 12}, 1e-9);
    EXPECT_TRUE(bars.musicalNode->getDomain().isMusical());
    EXPECT_FALSE(bars.secondsNode->getDomain().isMusical());
    int64 mark = 0;
    EXPECT_FALSE(bars.musicalTrack->getInt(0x68634454, mark)) << "the lock mark is gone";

    // Undo gives back ticks, seconds and domains.
    ASSERT_TRUE(bars.history()->undo());
    EXPECT_EQ(bars.signatures(), (Signatures{{0, 4, 4}, {15360, 2, 4}}));
    // The tempo events that the edit added are gone, leaving the single one at the start.
    EXPECT_EQ(tempo->countEvents(), 1);
    EXPECT_NEAR(tempo->getTempo(5000.0), 120.f, 1e-3);
    expectNear(bars.ticks(), {1000, 5760, 11520, 17280}, 1e-3);
    expectNear(bars.seconds(), {5, 12}, 1e-9);
    EXPECT_TRUE(bars.musicalNode->getDomain().isMusical());
    EXPECT_FALSE(bars.secondsNode->getDomain().isMusical());
}

TEST(BarsOperation, RefusesWhatTheTrackCannotHold)
{
    BarsProject bars;
    const int32 steps = bars.history()->countUndo();
    struct Case
    {
        int64 count;
        int32 operation;
        int32 numerator;
        int32 denominator;
    };
    // In turn: no bars, a zero numerator, a zero denominator, a denominator one above the 1920
    // ticks of a whole note, and the bare number 4 as operation.
    for (const Case& c : {Case{0, MBarsOperation::kInsert, 3, 4}, Case{1, MBarsOperation::kInsert, 0, 4},
                          Case{1, MBarsOperation::kReplace, 3, 0}, Case{1, MBarsOperation::kInsert, 3, 1921},
                          Case{1, 4, 3, 4}})
        EXPECT_FALSE(
            MBarsOperation::run(bars.signatureTrack(), 2, c.count, c.operation, c.numerator, c.denominator));
    EXPECT_FALSE(MBarsOperation::run(nullptr, 2, 1, MBarsOperation::kInsert, 3, 4));
    // A refused call must leave neither an undo step nor a changed signature behind.
    EXPECT_EQ(bars.history()->countUndo(), steps);
    EXPECT_EQ(bars.signatures(), (Signatures{{0, 4, 4}}));
}
