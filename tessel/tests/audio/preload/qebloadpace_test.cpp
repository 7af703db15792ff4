// The choice an offline render on several threads makes between loading
// beside its blocks and loading in turn with them: the way kept from a
// measure, the stretches held, and a render that starts again.
#include "audio/preload/qebloadpace.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

using Way = QebLoadPace::Way;

// A window's length in frames; a way loads every quarter (beside) or half
// (in turn) of it, as the render does.
constexpr int64 kSpan = 1000;

// A render on `pace` from `from` to `to` frames, at `costs(way)` ns a frame;
// the clock runs on from `clock`. Returns the frames loaded in turn.
int64 render(QebLoadPace& pace, int64 from, int64 to, const std::function<int64(Way)>& costs, int64& clock)
{
    int64 position = from;
    int64 inTurn = 0;
    while (position < to)
    {
        const Way way = pace.getWay();
        pace.loadStarting(position, clock, kSpan, way);
        const int64 step = way == Way::kBeside ? kSpan / 4 : kSpan / 2;
        if (way == Way::kInTurn) inTurn += step;
        clock += step * costs(way);
        position += step;
    }
    return inTurn;
}

std::function<int64(Way)> costs(int64 beside, int64 inTurn)
{
    return [beside, inTurn](Way way) { return way == Way::kBeside ? beside : inTurn; };
}

} // namespace

TEST(QebLoadPace, KeepsBesideOnlyWhereItIsClearlyCheaper)
{
    struct Case
    {
        const char* name;
        int64 besideNs;
        int64 inTurnNs;
        Way kept;
    };
    // Beside must beat in turn by more than a sixteenth.
    const Case cases[] = {
        {"free cores: beside gains", 50, 100, Way::kBeside},
        {"busy cores: in turn gains", 130, 100, Way::kInTurn},
        {"a tie wakes no loader", 100, 100, Way::kInTurn},
        {"a small gain wakes none either", 95, 100, Way::kInTurn},
        {"a clear gain does", 93, 100, Way::kBeside},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QebLoadPace pace;
        int64 clock = 0;
        EXPECT_EQ(pace.getWay(), Way::kBeside);
        render(pace, 0, 10 * kSpan, costs(c.besideNs, c.inTurnNs), clock);
        ASSERT_EQ(pace.getMeasureCount(), 1);
        EXPECT_EQ(pace.getWay(), c.kept);
        EXPECT_DOUBLE_EQ(pace.getBesideCost(), static_cast<double>(c.besideNs));
        EXPECT_DOUBLE_EQ(pace.getInTurnCost(), static_cast<double>(c.inTurnNs));
    }
}

TEST(QebLoadPace, StretchesDoubleWhileTheMeasuresAgreeAndARenderAgainStartsWithTheWayKept)
{
    QebLoadPace pace;
    int64 clock = 0;
    // Where each measure ended, in spans.
    std::vector<int64> ends;
    int64 position = 0;
    const auto renderTo = [&](int64 to, int64 beside, int64 inTurn)
    {
        while (position < to)
        {
            const Way way = pace.getWay();
            pace.loadStarting(position, clock, kSpan, way);
            if (pace.getMeasureCount() > static_cast<int32>(ends.size())) ends.push_back(position / kSpan);
            const int64 step = way == Way::kBeside ? kSpan / 4 : kSpan / 2;
            clock += step * (way == Way::kBeside ? beside : inTurn);
            position += step;
        }
    };
    renderTo(250 * kSpan, 130, 100);
    // A measure takes a span each way (with the loads that open its
    // windows, the first not at the render's first load); the stretches
    // between hold 16, 32, 64 and at most 64 spans.
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_EQ(ends[0], 2);
    const int64 holds[] = {16, 32, 64, 64};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(ends[i + 1] - ends[i], holds[i] + 2);
        EXPECT_LE(ends[i + 1] - ends[i], holds[i] + 3);
    }
    EXPECT_EQ(pace.getWay(), Way::kInTurn);

    // The render starts again: measured at once (from its second load: the
    // first fills the windows whole), the way kept first.
    position = 0;
    pace.loadStarting(0, clock, kSpan, Way::kInTurn);
    EXPECT_EQ(pace.getWay(), Way::kInTurn);
    renderTo(4 * kSpan, 130, 100);
    EXPECT_EQ(ends.size(), 6u);
    EXPECT_EQ(pace.getWay(), Way::kInTurn);

    // A locate far ahead is a new render too; the cores came free.
    position = 1000 * kSpan;
    renderTo(1004 * kSpan, 50, 100);
    EXPECT_EQ(ends.size(), 7u);
    EXPECT_EQ(pace.getWay(), Way::kBeside);
}
