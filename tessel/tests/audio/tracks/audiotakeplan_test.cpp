// What a finished recording leaves on its track, for the cases the cycle
// rules give: each case is pinned by hand and checked against a reference
// script (numpy) that reads the same rules on its own.

#include "audio/tracks/audiotakeplan.h"

#include "../files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using TakePlanT = AudioTakePlan;

// One recording and what it must leave behind. Both tests walk the same table, so a new case is
// checked by hand values, by the script and by the reuse rules.
struct TakePlanCase
{
    const char* name;
    TakePlanT::Input input;
    // By hand: kind, then (start, offset, length, lane, take) per piece.
    int32 kind;
    // Lane and take are whole numbers kept as doubles so that a piece fits one array; they are
    // cast back when compared. Take 0 means that the piece has no number.
    std::vector<std::array<double, 5>> pieces;
    // The count alone; the script checks what the regions hold.
    int32 regions;
};

// Cycle 2 .. 6 (C = 4 s), punch-in at L unless said otherwise.
TakePlanT::Input takeCycleInput(double punchIn, double punchOut, int32 mode = TakePlanT::kMix)
{
    // The clip length of 100 s is longer than any recording in the table, so the end of the file
    // plays no part unless a case shortens it. Pre-record and cancelling keep their defaults.
    TakePlanT::Input input;
    input.punchIn = punchIn;
    input.punchOut = punchOut;
    input.cycleActive = true;
    input.left = 2.0;
    input.right = 6.0;
    input.cycleMode = mode;
    input.clipLength = 100.0;
    input.hasFrames = true;
    return input;
}

// Changes a copy and returns it, so that a case can stay a single expression inside the table. The
// plain function pointer accepts lambdas without captures.
TakePlanT::Input takeInputWith(TakePlanT::Input input, void (*change)(TakePlanT::Input&))
{
    change(input);
    return input;
}

// Built at the first call and then shared. For example, 2.5 to 12.5 records 10 s: the first lap
// has 3.5 s left, the second takes 4 s from file offset 3.5, and the remaining 2.5 s are too short
// to keep. In Keep Last, 2 to 14 gives three full laps, and the event shows the third, from offset
// 8. A punch-in at 10 is moved back two laps to 2.
const std::vector<TakePlanCase>& takePlanCases()
{
    static const std::vector<TakePlanCase> table = {
        // The last 2.5 s are under 0.7 * 4 = 2.8 s and are not kept.
        {"10.5 s in Mix", takeCycleInput(2.0, 12.5), TakePlanT::kCycle, {{2, 0, 4, 0, 1}, {2, 4, 4, 1, 2}}, 0},
        {"11 s in Mix", takeCycleInput(2.0, 13.0), TakePlanT::kCycle,
         {{2, 0, 4, 0, 1}, {2, 4, 4, 1, 2}, {2, 8, 3, 2, 3}}, 0},
        {"11 s in Overwrite", takeCycleInput(2.0, 13.0, TakePlanT::kOverwrite), TakePlanT::kCycle,
         {{2, 0, 4, 0, 1}, {2, 4, 4, 1, 2}, {2, 8, 3, 2, 3}}, 0},
        // A partial first lap under 1 s is take 1; from 1 s on it is dropped.
        {"0.5 s late, 2.5 laps", takeCycleInput(2.5, 12.5), TakePlanT::kCycle,
         {{2.5, 0, 3.5, 0, 1}, {2, 3.5, 4, 1, 2}}, 0},
        {"1.5 s late, 2.5 laps", takeCycleInput(3.5, 13.5), TakePlanT::kCycle, {{2, 2.5, 4, 0, 1}, {2, 6.5, 3.5, 1, 2}}, 0},
        // One take only: no number.
        {"one take", takeCycleInput(2.0, 6.5), TakePlanT::kCycle, {{2, 0, 4, 0, 0}}, 0},
        {"late, less than a lap more", takeCycleInput(2.5, 8.0), TakePlanT::kCycle, {{2.5, 0, 3.5, 0, 0}, {2, 3.5, 2, 1, 0}},
         0},
        {"before the cycle", takeCycleInput(1.0, 11.0), TakePlanT::kCycle, {{1, 0, 1, 0, 0}, {2, 1, 4, 0, 1}, {2, 5, 4, 1, 2}},
         0},
        // Keep Last: one event showing the third lap, a region per lap.
        {"Keep Last, 3 laps", takeCycleInput(2.0, 14.0, TakePlanT::kKeepLast), TakePlanT::kCycle, {{2, 8, 4, 0, 3}}, 3},
        {"Keep Last, 1.2 laps", takeCycleInput(2.0, 6.8, TakePlanT::kKeepLast), TakePlanT::kCycle, {{2, 0, 4, 0, 0}}, 0},
        {"Keep Last, late", takeCycleInput(2.5, 14.5, TakePlanT::kKeepLast), TakePlanT::kCycle, {{2, 7.5, 4, 0, 2}}, 2},
        // A punch-in in a later lap folds into the first.
        {"punch-in in lap 3", takeCycleInput(10.0, 20.0), TakePlanT::kCycle, {{2, 0, 4, 0, 1}, {2, 4, 4, 1, 2}}, 0},
        {"within one lap", takeCycleInput(2.5, 5.0), TakePlanT::kLinear, {{2.5, 0, 2.5, 0, 0}}, 0},
        {"no cycle", takeInputWith(takeCycleInput(2.0, 12.5), [](TakePlanT::Input& i) { i.cycleActive = false; }), TakePlanT::kLinear,
         {{2, 0, 10.5, 0, 0}}, 0},
        // A cycle of no length is no cycle: one take, never an endless loop.
        {"cycle of 0 s", takeInputWith(takeCycleInput(2.0, 12.5), [](TakePlanT::Input& i) { i.right = i.left; }), TakePlanT::kLinear,
         {{2, 0, 10.5, 0, 0}}, 0},
        {"negative cycle", takeInputWith(takeCycleInput(7.0, 12.5), [](TakePlanT::Input& i) { i.right = 1.0; }), TakePlanT::kLinear,
         {{7, 0, 5.5, 0, 0}}, 0},
        {"pre-record", takeInputWith(takeCycleInput(2.0, 12.5), [](TakePlanT::Input& i) { i.preRecord = 0.5; }), TakePlanT::kCycle,
         {{2, 0.5, 4, 0, 1}, {2, 4.5, 4, 1, 2}}, 0},
        // The file ends early by 0.001 s or more: the recording ends there.
        {"file short", takeInputWith(takeCycleInput(7.0, 12.5), [](TakePlanT::Input& i) { i.cycleActive = false, i.clipLength = 3.0; }),
         TakePlanT::kLinear, {{7, 0, 3, 0, 0}}, 0},
        {"file short by less", takeInputWith(takeCycleInput(7.0, 10.0), [](TakePlanT::Input& i)
                                    { i.cycleActive = false, i.clipLength = 2.9995; }),
         TakePlanT::kLinear, {{7, 0, 3, 0, 0}}, 0},
        {"cancelled", takeInputWith(takeCycleInput(2.0, 12.5), [](TakePlanT::Input& i) { i.cancelled = true; }), TakePlanT::kDiscard, {}, 0},
        {"no frames", takeInputWith(takeCycleInput(2.0, 12.5), [](TakePlanT::Input& i) { i.hasFrames = false; }), TakePlanT::kDiscard, {},
         0},
        {"punch-out first", takeInputWith(takeCycleInput(7.0, 6.0), [](TakePlanT::Input& i) { i.cycleActive = false; }),
         TakePlanT::kDiscard, {}, 0},
    };
    return table;
}

// Supplies the folder and the tools for running the script. The test further down needs neither
// and is a plain TEST under another suite name, since gtest does not let one suite mix the two
// kinds.
class AudioTakePlanTest : public FormatTesting::FormatTest
{
};

} // namespace

// Every case goes to the script in one run, one line each. The answers come back in the same
// order, so both loops must walk the table alike.
TEST_F(AudioTakePlanTest, TakesFollowTheCycleRulesAndTheReferenceScript)
{
    std::ostringstream lines;
    // 17 significant digits bring a double back exactly, so the script calculates with the same
    // numbers.
    lines.precision(17);
    for (const TakePlanCase& c : takePlanCases())
    {
        const TakePlanT::Input& i = c.input;
        // The script reads these fields by position; their order and the 0 or 1 for each bool are
        // part of the agreement with it.
        lines << i.punchIn << ' ' << i.punchOut << ' ' << i.preRecord << ' ' << (i.cycleActive ? 1 : 0) << ' '
              << i.left << ' ' << i.right << ' ' << i.cycleMode << ' ' << (i.cancelled ? 1 : 0) << ' '
              << i.clipLength << ' ' << (i.hasFrames ? 1 : 0) << '\n';
    }
    writeFile("takePlanCases.txt", lines.str());
    // A missing interpreter fails the test, so the comparison cannot drop out unnoticed.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    // The shell is there for the redirection. Both paths are passed as arguments and quoted inside
    // the command, so spaces in them do no harm.
    const FormatTesting::RunResult reference = FormatTesting::run(
        {"/bin/sh", "-c", "/usr/bin/python3 \"$0\" < \"$1\"", (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "takes_reference.py").string(),
         at("takePlanCases.txt")},
        root);
    ASSERT_EQ(reference.status, 0) << reference.err << " (python3-numpy: ./dev deps)";
    std::istringstream answers(reference.out);

    for (const TakePlanCase& c : takePlanCases())
    {
        SCOPED_TRACE(c.name);
        const TakePlanT plan = TakePlanT::compute(c.input);
        EXPECT_EQ(plan.kind, c.kind);
        // Asserted, not just expected, because the loop below indexes both lists with one counter.
        ASSERT_EQ(plan.pieces.size(), c.pieces.size());
        for (size_t p = 0; p < c.pieces.size(); ++p)
        {
            SCOPED_TRACE(p);
            EXPECT_NEAR(plan.pieces[p].start, c.pieces[p][0], 1e-9);
            EXPECT_NEAR(plan.pieces[p].fileOffset, c.pieces[p][1], 1e-9);
            EXPECT_NEAR(plan.pieces[p].length, c.pieces[p][2], 1e-9);
            EXPECT_EQ(plan.pieces[p].laneStep, static_cast<int32>(c.pieces[p][3]));
            EXPECT_EQ(plan.pieces[p].takeNumber, static_cast<int32>(c.pieces[p][4]));
        }
        EXPECT_EQ(static_cast<int32>(plan.regions.size()), c.regions);

        std::string line;
        ASSERT_TRUE(std::getline(answers, line));
        std::istringstream fields(line);
        // Stays -1 when the line is empty, which matches no kind, so a missing answer cannot pass
        // for a real one.
        int32 kind = -1;
        double P = 0, Q = 0, F = 0;
        size_t count = 0;
        // An answer line holds the kind, the corrected punch-in, punch-out and file start, and the
        // number of pieces. Then come seven fields per piece, the number of regions and three
        // fields per region.
        fields >> kind >> P >> Q >> F >> count;
        EXPECT_EQ(plan.kind, kind);
        EXPECT_NEAR(plan.punchIn, P, 1e-9);
        EXPECT_NEAR(plan.punchOut, Q, 1e-9);
        EXPECT_NEAR(plan.fileStart, F, 1e-9);
        // Must hold before the loop, which reads one group of fields per piece of the plan; with
        // another count, every later field would be read out of place.
        ASSERT_EQ(plan.pieces.size(), count);
        for (const TakePlanT::Piece& piece : plan.pieces)
        {
            double start = 0, offset = 0, length = 0;
            int32 lane = 0, take = 0, uses = 0, isResult = 0;
            fields >> start >> offset >> length >> lane >> take >> uses >> isResult;
            EXPECT_NEAR(piece.start, start, 1e-9);
            EXPECT_NEAR(piece.fileOffset, offset, 1e-9);
            EXPECT_NEAR(piece.length, length, 1e-9);
            EXPECT_EQ(piece.laneStep, lane);
            EXPECT_EQ(piece.takeNumber, take);
            EXPECT_EQ(piece.usesRecordEvent, uses != 0);
            EXPECT_EQ(piece.isResult, isResult != 0);
        }
        // The same variable now takes the number of regions, which follows directly after the last
        // piece.
        fields >> count;
        ASSERT_EQ(plan.regions.size(), count);
        for (const TakePlanT::Region& region : plan.regions)
        {
            int32 take = 0;
            double start = 0, length = 0;
            fields >> take >> start >> length;
            EXPECT_EQ(region.takeNumber, take);
            EXPECT_NEAR(region.fileStart, start, 1e-9);
            EXPECT_NEAR(region.length, length, 1e-9);
        }
    }
}

// Checks rules that hold across the table and need no script. One piece takes over the event made
// while recording, so a kept recording with two takes has one reused event and one new one.
TEST(AudioTakePlan, ExactlyOneEventOfTheRecordingIsReusedAndTheResultOnlyWithoutTakes)
{
    for (const TakePlanCase& c : takePlanCases())
    {
        SCOPED_TRACE(c.name);
        const TakePlanT plan = TakePlanT::compute(c.input);
        int32 reused = 0;
        for (const TakePlanT::Piece& piece : plan.pieces)
            reused += piece.usesRecordEvent ? 1 : 0;
        // A discarded recording has no pieces, so nothing is left to reuse the event.
        EXPECT_EQ(reused, plan.kind == TakePlanT::kDiscard ? 0 : 1);
        // Only a recording that began before the cycle, or a linear one, has a result.
        const bool expectResult = plan.kind == TakePlanT::kLinear || c.input.punchIn < c.input.left;
        // The case from 1 to 11 begins before the cycle at 2 and has a result; the same laps
        // recorded from 2 on have takes alone.
        EXPECT_EQ(plan.result() != nullptr, expectResult);
    }
    // Keep Last names its regions by lap, each one cycle long, lap after lap.
    const TakePlanT keepLast = TakePlanT::compute(takeCycleInput(2.0, 14.0, TakePlanT::kKeepLast));
    ASSERT_EQ(keepLast.regions.size(), 3u);
    for (int32 n = 0; n < 3; ++n)
    {
        EXPECT_EQ(keepLast.regions[static_cast<size_t>(n)].takeNumber, n + 1);
        EXPECT_DOUBLE_EQ(keepLast.regions[static_cast<size_t>(n)].fileStart, 4.0 * n);
        EXPECT_DOUBLE_EQ(keepLast.regions[static_cast<size_t>(n)].length, 4.0);
    }
    // Laps count from 0: (10.5 - 2) / 4 is 2.125, so the time lies in lap 2. A time before the
    // cycle gives 0 and not -1, and a cycle of no length gives 0 without a division by it.
    EXPECT_EQ(cycleLapOf(10.5, 2.0, 6.0), 2);
    EXPECT_EQ(cycleLapOf(1.0, 2.0, 6.0), 0);
    EXPECT_EQ(cycleLapOf(10.5, 2.0, 2.0), 0);
}
