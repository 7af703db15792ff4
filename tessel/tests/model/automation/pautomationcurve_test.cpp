// Playback curves: value lookups in the three modes, value states, point
// ranges, event generation on its grid, slices, the translator, the curve
// list's growth and the interface identifiers; and an outside check of the
// lookups against numpy.

#include "model/automation/pautomationcurve.h"

#include "base/memory/fblockallocator.h"
#include "base/memory/fchunkpool.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mautomationtranslator.h"
#include "model/automation/mparamevent.h"
#include "model/devices/events/pevent.h"
#include "model/devices/events/peventqueue.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Builds playback curves from short point lists and checks what reading them gives: single values,
// point ranges, timed events and slices. Small helpers make a curve, hold its reference and
// flatten an event queue, so a test can state its points and the expected numbers side by side.
// Mode 1 lookups and event generation carry state in the curve from one call to the next, so the
// order of calls within those tests matters. Further tests cover the curve list, the translation
// of a lane's points into curves and the reserve of events. Random curves are also written to a
// text file and recomputed by a Python script for comparison.
struct PacRelease
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
// The objects count references, so the holder must give its reference back and not delete. Because
// this happens on leaving the scope, an ASSERT that ends a test early still releases the object.
template <class T>
using PacHeld = std::unique_ptr<T, PacRelease>;

// The list must already ascend in time, as nothing here sorts it. The point array comes from the
// curve's own allocator and is handed over with the pointer; no caller frees it.
PAutomationCurve* pacCurve(uint32 tag, const std::vector<PAutomationPoint>& list)
{
    bool ends = false;
    // An empty list asks for 0 points and gets null, so the curve is made from null and count 0,
    // the same arguments the tests of empty curves pass directly.
    PAutomationPoint* points = PAutomationCurve::allocatePoints(static_cast<int32>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        points[i] = list[i];
        // One end point anywhere in the list sets the flag for the whole curve, and later points
        // cannot clear it.
        ends = ends || list[i].kind == PAutomationPoint::kEndPoint;
    }
    return new PAutomationCurve(tag, points, static_cast<int32>(list.size()), ends);
}

// (1 s, 0.2, ramp), (3 s, 0.6, hold or end point).
PAutomationCurve* pacSample(bool endPoint)
{
    // Halfway up the ramp, at 2 s, the value is 0.2 + 0.4 * 1/2 = 0.4. The two variants differ in
    // the last point's kind alone, so they agree before 3 s and part from there on.
    return pacCurve(7, {{1.0, 0.2, PAutomationPoint::kRamp},
                        {3.0, 0.6, endPoint ? PAutomationPoint::kEndPoint : PAutomationPoint::kHold}});
}

// The vector borrows the events without taking references, so use it while the queue still holds
// them. The unchecked cast relies on generateEvents being the sole source of events in these
// queues.
std::vector<PParamEvent*> pacEvents(PEventQueue& queue)
{
    std::vector<PParamEvent*> events;
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        events.push_back(static_cast<PParamEvent*>(event));
    return events;
}

TEST(PAutomationCurve, ValuesOfTheSampleCurveInEveryMode)
{
    // Result 0 means a value was found, 1 that there is none. The end point already ends the curve
    // at its own time: at 3.0 mode 0 answers 1. Mode 2 looks past it and holds 0.6 at 5.0, where
    // modes 0 and 1 give nothing.
    const struct
    {
        bool endPoint;
        double time;
        int32 mode;
        int32 result;
        double value;
    } cases[] = {
        {false, 2.0, 0, 0, 0.4}, {false, 2.0, 2, 0, 0.4}, {false, 0.5, 0, 0, 0.2}, {false, 5.0, 0, 0, 0.6},
        {false, 1.0, 0, 0, 0.2}, {false, 3.0, 0, 0, 0.6}, {true, 5.0, 0, 1, 0.0},  {true, 5.0, 1, 1, 0.0},
        {true, 5.0, 2, 0, 0.6},  {true, 3.0, 0, 1, 0.0},  {true, 2.0, 0, 0, 0.4},  {true, 0.5, 1, 0, 0.2},
        {false, 2.0, 1, 0, 0.4},
    };
    for (const auto& item : cases)
    {
        PacHeld<PAutomationCurve> curve(pacSample(item.endPoint));
        // No case expects -5.0, so a lookup that leaves the output untouched is noticed. The cases
        // with result 1 expect 0.0, which means a lookup without a value still has to write that.
        double value = -5.0;
        EXPECT_EQ(curve->getValue(item.time, item.mode, &value), item.result)
            << item.endPoint << " " << item.time << " " << item.mode;
        EXPECT_NEAR(value, +item.value, 1e-12) << item.endPoint << " " << item.time << " " << item.mode;
    }
}

TEST(PAutomationCurve, ModeOneReportsOnlyChangesAndAnOffsetMovesEveryValue)
{
    PacHeld<PAutomationCurve> curve(pacSample(true));
    double value = 0.0;
    EXPECT_EQ(curve->getValue(2.0, 1, &value), 0);
    // The second read finds the same 0.4 the first one stored, so it answers 1. This 1 means "no
    // change" and leaves 0.4 in the output, unlike the 1 behind the end point.
    EXPECT_EQ(curve->getValue(2.0, 1, &value), 1) << "unchanged";
    EXPECT_EQ(curve->getLastValue(), value);
    // Behind the end point nothing, and the last value forgets.
    EXPECT_EQ(curve->getValue(4.0, 1, &value), 1);
    // -1.0 stands for "no last value". It lies outside the range of the values used here, so the
    // next read counts as a change even when it finds the same 0.4 as before.
    EXPECT_EQ(curve->getLastValue(), -1.0);
    EXPECT_EQ(curve->getValue(2.0, 1, &value), 0);
    // Without this reset the next read at 2.0 would answer 1, as its value has not moved since the
    // line above.
    curve->resetLastValue();
    EXPECT_EQ(curve->getValue(2.0, 1, &value), 0);
    // Other modes leave the last value alone.
    EXPECT_EQ(curve->getValue(1.5, 0, &value), 0);
    // The mode 0 read at 1.5 gave 0.3, yet the stored value is still the 0.4 of the last mode 1
    // read.
    EXPECT_NEAR(curve->getLastValue(), 0.4, 1e-12);

    // Before the first point its value is held, so time 0.0 gives 0.2 + 0.1 = 0.3. The range below
    // starts with that border value, followed by the copied point at 1.0; an offset added twice
    // would show there as 0.4.
    curve->setOffset(0.1);
    EXPECT_EQ(curve->getValue(0.0, 0, &value), 0);
    EXPECT_NEAR(value, 0.3, 1e-12);
    PAutomationPoint points[8];
    int32 n = 8;
    EXPECT_EQ(curve->getPoints(0.0, 2.0, 0.0, points, &n), 0);
    ASSERT_GE(n, 2);
    EXPECT_NEAR(+points[0].value, 0.3, 1e-12);
    EXPECT_NEAR(+points[1].value, 0.3, 1e-12) << "a copied point, offset added once";
}

TEST(PAutomationCurve, CursorsFollowTimesForwardsAndBackwards)
{
    PacHeld<PAutomationCurve> curve(pacCurve(1, {{0.0, 0.0, PAutomationPoint::kRamp},
                                                 {1.0, 1.0, PAutomationPoint::kRamp},
                                                 {2.0, 0.0, PAutomationPoint::kRamp},
                                                 {3.0, 1.0, PAutomationPoint::kHold}}));
    // The order jumps back and forth on purpose, so a position remembered from the last lookup
    // must also find its way backwards. It includes a time before the first point, one after the
    // last and several exactly on points.
    const double times[] = {2.5, 0.25, 1.5, 3.5, 0.0, -1.0, 2.0, 1.0};
    const double expected[] = {0.5, 0.25, 0.5, 1.0, 0.0, 0.0, 0.0, 1.0};
    for (int32 mode : {0, 1})
        for (size_t i = 0; i < std::size(times); ++i)
        {
            double value = -1.0;
            // Times 0.0, -1.0 and 2.0 follow each other and all give 0.0. Without the reset, mode
            // 1 would answer 1 for the second and third as unchanged.
            curve->resetLastValue();
            EXPECT_EQ(curve->getValue(times[i], mode, &value), 0) << times[i];
            EXPECT_NEAR(value, expected[i], 1e-12) << times[i] << " mode " << mode;
        }
}

TEST(PAutomationCurve, ValueStatesTellPointsFromNone)
{
    PacHeld<PAutomationCurve> curve(pacSample(true));
    double value = 0.0;
    EXPECT_EQ(curve->getValueState(2.0, &value), 0);
    EXPECT_EQ(curve->getValueState(4.0, &value), 1) << "behind the end point";
    PacHeld<PAutomationCurve> empty(new PAutomationCurve(3, nullptr, 0, false));
    // State 2 sets a curve without points apart from one that has ended, which gives 1. getValue
    // answers 1 in both situations, so a caller who needs the difference has to ask for the state.
    EXPECT_EQ(empty->getValueState(1.0, &value), 2);
    EXPECT_EQ(empty->getValue(1.0, 0, &value), 1);
    EXPECT_EQ(empty->getValue(1.0, 1, &value), 1);
    int32 n = 4;
    PAutomationPoint points[4];
    EXPECT_EQ(empty->getPoints(0.0, 1.0, 0.0, points, &n), 1);
    PEventQueue queue;
    EXPECT_EQ(empty->generateEvents(0.0, 1.0, true, 0.25, 0.01, 0, &queue), 1);
}

TEST(PAutomationCurve, PointRanges)
{
    PacHeld<PAutomationCurve> curve(pacCurve(1, {{1.0, 0.2, PAutomationPoint::kRamp},
                                                 {2.0, 0.4, PAutomationPoint::kRamp},
                                                 {3.0, 0.8, PAutomationPoint::kHold},
                                                 {4.0, 0.6, PAutomationPoint::kEndPoint}}));
    PAutomationPoint points[16];
    // The count is the buffer's capacity on the way in and the number of points written on the way
    // out.
    int32 n = 1;
    EXPECT_EQ(curve->getPoints(0.0, 5.0, 0.0, points, &n), 6) << "capacity 1 is refused at once";
    EXPECT_EQ(n, 0);

    struct Expected
    {
        double time, value;
        uint32 kind;
    };
    // A range opens with a border value at its start: 2.5 lies halfway between 0.4 and 0.8, so it
    // gives 0.6 with kind 1 from the ramp point at 2.0. Before the first point there is no kind to
    // take over, hence 0 at 0.0. An end inside a segment adds a border too, as at 2.5, but an end
    // exactly on a point, as at 3.0, adds neither that point nor a border.
    const struct
    {
        double start, end;
        int32 result;
        std::vector<Expected> points;
    } cases[] = {
        // From before the curve to past its end point: nothing after the end point.
        {0.0, 5.0, 0, {{0.0, 0.2, 0}, {1.0, 0.2, 1}, {2.0, 0.4, 1}, {3.0, 0.8, 0}, {4.0, 0.6, 2}}},
        // End below 0: every point from the start on.
        {2.5, -1.0, 0, {{2.5, 0.6, 1}, {3.0, 0.8, 0}, {4.0, 0.6, 2}}},
        // Inside: the border values, with the kinds of the points before them.
        {1.5, 2.5, 0, {{1.5, 0.3, 1}, {2.0, 0.4, 1}, {2.5, 0.6, 1}}},
        {0.0, 3.0, 0, {{0.0, 0.2, 0}, {1.0, 0.2, 1}, {2.0, 0.4, 1}}},
    };
    for (const auto& item : cases)
    {
        // The previous call replaced the capacity with its count, so it has to be set again for
        // each case.
        n = 16;
        EXPECT_EQ(curve->getPoints(item.start, item.end, 0.0, points, &n), item.result) << item.start;
        ASSERT_EQ(n, static_cast<int32>(item.points.size())) << item.start << " " << item.end;
        for (int32 i = 0; i < n; ++i)
        {
            EXPECT_NEAR(+points[i].time, item.points[i].time, 1e-12) << item.start << " #" << i;
            EXPECT_NEAR(+points[i].value, item.points[i].value, 1e-12) << item.start << " #" << i;
            EXPECT_EQ(+points[i].kind, item.points[i].kind) << item.start << " #" << i;
        }
        // Counting alone gives the same number; too small a buffer answers 6.
        int32 counted = 0;
        // Without a buffer the incoming 0 is not taken as a capacity, whereas a capacity of 1 with
        // a buffer was refused above.
        EXPECT_EQ(curve->getPoints(item.start, item.end, 0.0, nullptr, &counted), 0);
        EXPECT_EQ(counted, n);
        if (n > 2)
        {
            int32 small = 2;
            // Unlike the refusal at capacity 1, which reports 0 points, this call fills the two
            // places first and then answers 6. The result therefore has to be checked before the
            // count is trusted to be complete.
            EXPECT_EQ(curve->getPoints(item.start, item.end, 0.0, points, &small), 6);
            EXPECT_EQ(small, 2) << "what was written stays";
        }
    }

    PacHeld<PAutomationCurve> one(pacCurve(1, {{2.0, 0.5, PAutomationPoint::kRamp}}));
    n = 4;
    EXPECT_EQ(one->getPoints(1.0, 3.0, 0.0, points, &n), 0);
    // The one point lies at 2.0, inside the range, yet what comes back are the two borders at 1.0
    // and 3.0. With an open end, as below, the start alone is left.
    ASSERT_EQ(n, 2);
    // EXPECT_EQ takes its arguments by reference; the unary plus gives it a temporary copy of the
    // field to bind to.
    EXPECT_EQ(+points[0].time, 1.0);
    EXPECT_EQ(+points[1].time, 3.0);
    n = 4;
    EXPECT_EQ(one->getPoints(1.0, -1.0, 0.0, points, &n), 0);
    EXPECT_EQ(n, 1);
}

TEST(PAutomationCurve, OnePointGivesOneEventAndStops)
{
    PacHeld<PAutomationCurve> curve(pacCurve(9, {{0.5, 0.25, PAutomationPoint::kRamp}}));
    PEventQueue queue;
    EXPECT_EQ(curve->generateEvents(0.0, 1.0, true, 0.25, 0.01, 42, &queue), 0);
    const std::vector<PParamEvent*> events = pacEvents(queue);
    ASSERT_EQ(events.size(), 1u);
    // The event carries the start of the range, not the point's own time of 0.5, because the value
    // is already held from before the point.
    EXPECT_EQ(events[0]->getTime(), 0.0);
    EXPECT_EQ(events[0]->paramID, 9);
    EXPECT_EQ(events[0]->getTarget(), 42);
    EXPECT_FLOAT_EQ(events[0]->startValue, 0.25f);
    // Continuing: nothing more to send.
    EXPECT_EQ(curve->generateEvents(1.0, 2.0, false, 0.25, 0.01, 42, &queue), 0);
    EXPECT_EQ(pacEvents(queue).size(), 1u);
}

TEST(PAutomationCurve, TheMidiChannelsGridSendsOnlyChangesAboveTheThreshold)
{
    // A slow ramp from 0 to 1 over 10 s, then flat.
    PacHeld<PAutomationCurve> curve(
        pacCurve(3, {{0.0, 0.0, PAutomationPoint::kRamp}, {10.0, 1.0, PAutomationPoint::kHold}}));
    // The ramp climbs 0.1 per second, so one grid step of 0.05 s moves the value by 0.005. That is
    // below the threshold of 0.0078125 while two steps, 0.01, are above it: within a call about
    // every second grid time sends.
    const double step = 0.05, threshold = 1.0 / 128.0;
    std::vector<std::pair<double, float>> sent;
    // Consecutive processing ranges of 0.5 s: within each call a send moves
    // by at least the threshold, except the first value of the call.
    bool restart = true;
    size_t calls = 0;
    for (double t = 0.0; t < 12.0; t += 0.5, ++calls)
    {
        PEventQueue queue;
        // The end stops just short of the next start, so a grid time on the border, such as 0.5,
        // cannot fall into two calls. The restart flag is true for the first call alone; the later
        // ones continue its grid.
        ASSERT_EQ(curve->generateEvents(t, t + 0.5 - 1e-9, restart, step, threshold, 1, &queue), 0);
        restart = false;
        const std::vector<PParamEvent*> events = pacEvents(queue);
        for (size_t i = 0; i < events.size(); ++i)
        {
            if (i > 0)
            {
                // Events are compared within one call, since the first value of a call may have
                // moved by less. No absolute value is needed as the ramp never falls, and the
                // small allowance covers the rounding of float values.
                EXPECT_GE(events[i]->startValue - events[i - 1]->startValue, threshold - 1e-6);
            }
            sent.push_back({events[i]->getTime(), events[i]->startValue});
        }
    }
    ASSERT_GT(sent.size(), 10u);
    EXPECT_EQ(sent.front().first, 0.0);
    for (const auto& [time, value] : sent)
    {
        // Every time lies on the grid counted from the first start.
        const double grid = time / step;
        EXPECT_NEAR(grid, std::round(grid), 1e-6) << time;
    }
    // A rest below the threshold must not get lost at the top. In the call starting at 9.5 s the
    // sends end near 0.99, and the step to 1.0 arrives as the first value of the next call.
    EXPECT_NEAR(sent.back().second, 1.0f, 1e-6);
    // Fewer than every grid point: small moves wait until they add up.
    EXPECT_LT(sent.size(), 150u);
    EXPECT_GE(sent.size(), calls / 2);

    // Within one call: a change below the threshold is not sent.
    PacHeld<PAutomationCurve> ramp(
        pacCurve(3, {{0.0, 0.0, PAutomationPoint::kRamp}, {10.0, 1.0, PAutomationPoint::kHold}}));
    PEventQueue queue;
    ASSERT_EQ(ramp->generateEvents(0.0, 1.0, true, step, threshold, 1, &queue), 0);
    const std::vector<PParamEvent*> events = pacEvents(queue);
    ASSERT_GE(events.size(), 2u);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i]->startValue - events[i - 1]->startValue, threshold - 1e-6);
    // The first value of a call is sent even when it moved less.
    PEventQueue next;
    // Between 1.0001 and 1.06 the grid has one time, 1.05, so exactly one event can come out. The
    // uneven start also shows that the grid goes on from the earlier call and does not begin anew
    // at 1.0001.
    ASSERT_EQ(ramp->generateEvents(1.0001, 1.06, false, step, threshold, 1, &next), 0);
    EXPECT_EQ(pacEvents(next).size(), 1u);
}

TEST(PAutomationCurve, StepsThatNeverEndTheGridAreRefused)
{
    PacHeld<PAutomationCurve> curve(pacSample(false));
    const double nan = std::nan("");
    const double inf = INFINITY;
    // A step of zero or below never brings the time nearer to the end, and an infinite end is
    // never reached. Comparisons with NaN are false, so it needs refusing as well. The refusal is
    // result 1 with the queue left empty.
    const struct
    {
        double start, end, step;
    } cases[] = {{0.0, 1.0, 0.0},  {0.0, 1.0, -0.25}, {0.0, 1.0, nan},  {0.0, 1.0, inf},
                 {0.0, inf, 0.25}, {nan, 1.0, 0.25},  {-inf, 1.0, 0.25}};
    for (const auto& item : cases)
    {
        PEventQueue queue;
        EXPECT_EQ(curve->generateEvents(item.start, item.end, true, item.step, 0.01, 0, &queue), 1)
            << item.start << " " << item.end << " " << item.step;
        EXPECT_EQ(queue.first(), nullptr);
    }
    // A step below the resolution of the times ends as well.
    PEventQueue queue;
    // Near 1e17 neighbouring doubles lie 16 apart, so adding 0.001 leaves the time as it was. A
    // loop that merely adds the step would not finish; what counts here is that the call returns.
    EXPECT_EQ(curve->generateEvents(1e17, 1e17 + 100.0, true, 1e-3, 0.01, 0, &queue), 0);
}

TEST(PAutomationCurve, SlicesAreFilledGrownAndReadSafely)
{
    PacHeld<PAutomationCurve> curve(pacCurve(1, {{1.0, 0.2, PAutomationPoint::kRamp},
                                                 {2.0, 0.4, PAutomationPoint::kRamp},
                                                 {3.0, 0.8, PAutomationPoint::kHold}}));
    Veltraxon::IZolAutomationSlice* slice = curve->getPointSlice(0.0, 5.0, 0.0);
    ASSERT_NE(slice, nullptr);
    // The five are the border at 0.0, the three points and the border at 5.0, which is why index 1
    // below is the point at 1.0.
    ASSERT_EQ(slice->count(), 5);
    PAutomationPoint point{};
    // False means the point was copied; true means the index lies past the end.
    EXPECT_FALSE(slice->getPoint(1, &point));
    EXPECT_EQ(+point.time, 1.0);
    // Outside the slice: nothing copied, "past the end".
    for (int32 index : {-1, 5, 63, 64, 1000000, -2147483647 - 1})
    {
        // Indexes 5 and 63 fit the slice's capacity of 64 but lie beyond its 5 points, so the
        // check has to go by the count. The lowest int is written as a difference because
        // 2147483648 does not fit an int.
        PAutomationPoint untouched{-7.0, -7.0, 9};
        EXPECT_TRUE(slice->getPoint(index, &untouched)) << index;
        EXPECT_EQ(+untouched.time, -7.0) << index;
    }
    EXPECT_EQ(static_cast<ZolAutomationSlice*>(slice)->getCapacity(), 64);
    EXPECT_EQ(slice->addRef(), 1u);
    EXPECT_EQ(slice->release(), 1u);

    Veltraxon::IZolAutomationSlice* events = curve->getEventSlice(0.0, 3.0, true, 0.5, 0.0);
    // Asking for events refills the slice returned earlier, so a caller must finish reading one
    // result before requesting the next from the same curve.
    ASSERT_EQ(events, slice) << "the curve's one slice";
    ASSERT_GT(events->count(), 2);
    EXPECT_FALSE(events->getPoint(0, &point));
    EXPECT_EQ(+point.time, 0.0);
    EXPECT_EQ(+point.kind, 0u);
    // A refused step gives null, while a curve without points still gives a slice, with count 0.
    // Callers have to handle both.
    EXPECT_EQ(curve->getEventSlice(0.0, 3.0, true, 0.0, 0.0), nullptr);
    PacHeld<PAutomationCurve> empty(new PAutomationCurve(3, nullptr, 0, false));
    EXPECT_EQ(empty->getPointSlice(0.0, 1.0, 0.0)->count(), 0);
}

TEST(PAutomationCurve, InterfacesAndTheirIdentifiers)
{
    const struct
    {
        const Veltraxon::FUID* id;
        uint8 bytes[16];
    } cases[] = {
        {&IAutomationCurve::iid,
         {0x9a, 0x1e, 0xa1, 0x50, 0x18, 0x9c, 0x4d, 0xcf, 0xbd, 0xcc, 0xcf, 0x7f, 0x94, 0x7e, 0x7f, 0x2e}},
        {&Veltraxon::IZolAutoCurve::iid,
         {0x4d, 0xb7, 0x3a, 0x56, 0x27, 0x10, 0x48, 0x1d, 0xa0, 0xf3, 0x25, 0x51, 0xb9, 0x90, 0x31, 0xfe}},
        {&IAutomationCurveList::iid,
         {0x97, 0xe1, 0xca, 0x1a, 0x43, 0x10, 0x46, 0xde, 0xa9, 0xc3, 0x45, 0x4d, 0xce, 0xea, 0xd0, 0x85}},
        {&Veltraxon::IZolAutoCurveList::iid,
         {0x08, 0x51, 0x6d, 0x4b, 0x02, 0x19, 0x45, 0x93, 0x87, 0x88, 0x22, 0x99, 0x80, 0x83, 0xfd, 0x86}},
        {&Veltraxon::IZolAutomationSlice::iid,
         {0xc0, 0x0e, 0x51, 0xf9, 0xd3, 0x5b, 0x47, 0x3a, 0xaf, 0x5e, 0xce, 0x8e, 0xf1, 0x3f, 0x33, 0xa0}},
    };
    // Callers find an interface by these 16 bytes, so they are compared one by one in their stored
    // order.
    for (const auto& item : cases)
        EXPECT_EQ(std::memcmp(item.id->toTUID(), item.bytes, 16), 0);

    PacHeld<PAutomationCurve> curve(pacSample(false));
    void* face = nullptr;
    ASSERT_EQ(curve->queryInterface(IAutomationCurve::iid, &face), Veltraxon::kResultOk);
    // The void pointer must be cast to exactly the interface that was asked for. Another base of
    // the same object may sit at a different address, and a cast from void cannot adjust for it.
    EXPECT_EQ(static_cast<IAutomationCurve*>(face)->getTag(), 7u);
    // One reference is from construction and one from queryInterface, so each successful query
    // needs its own release.
    EXPECT_EQ(curve->getRefCount(), 2);
    static_cast<IAutomationCurve*>(face)->release();
    ASSERT_EQ(curve->queryInterface(Veltraxon::IZolAutoCurve::iid, &face), Veltraxon::kResultOk);
    double value = 0.0;
    EXPECT_EQ(static_cast<Veltraxon::IZolAutoCurve*>(face)->getValue(2.0, 0, &value), 0);
    EXPECT_NEAR(value, 0.4, 1e-12);
    static_cast<Veltraxon::IZolAutoCurve*>(face)->release();
    EXPECT_STREQ(curve->className(), "PAutomationCurve");

    PacHeld<PAutomationCurveList> list(new PAutomationCurveList);
    list->add(pacSample(false));
    ASSERT_EQ(list->queryInterface(Veltraxon::IZolAutoCurveList::iid, &face), Veltraxon::kResultOk);
    auto* zol = static_cast<Veltraxon::IZolAutoCurveList*>(face);
    EXPECT_EQ(zol->count(), 1);
    EXPECT_EQ(zol->getZolCurve(0)->getTag(), 7u);
    EXPECT_EQ(zol->getZolCurve(1), nullptr);
    zol->release();
    ASSERT_EQ(list->queryInterface(IAutomationCurveList::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(static_cast<IAutomationCurveList*>(face)->getCurve(0)->getTag(), 7u);
    EXPECT_EQ(static_cast<IAutomationCurveList*>(face)->getCurve(-1), nullptr);
    static_cast<IAutomationCurveList*>(face)->release();
}

TEST(PAutomationCurveList, GrowsByFiveFromTheAllocatorAndCountsRequests)
{
    PacHeld<PAutomationCurveList> list(new PAutomationCurveList);
    EXPECT_EQ(list->getCapacity(), 0);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(list->add(pacSample(false)), i + 1);
    // Space is added five places at a time: the first curve brings 5 and the sixth makes it 10.
    EXPECT_EQ(list->getCapacity(), 10);
    PAutomationCurve* held = list->curveAt(2);
    // The list took over the reference the sample was made with. This one makes two, so clearing
    // the list leaves the curve alive with one, which the test gives back itself.
    held->addRef();
    list->clear();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(held->getRefCount(), 1) << "the list's reference went";
    held->releaseRef();
    EXPECT_TRUE(list->reserve(3));
    EXPECT_EQ(list->getCapacity(), 10) << "never shrinks";
    EXPECT_TRUE(list->reserve(12));
    // An explicit request gets exactly what it asks for, 12 and not the next multiple of five. The
    // failed request below leaves the list as it is.
    EXPECT_EQ(list->getCapacity(), 12);
    EXPECT_FALSE(list->reserve(0x7fffffff)) << "beyond what the allocator serves";
    EXPECT_EQ(list->getCapacity(), 12);

    EXPECT_EQ(list->getChangeCount(), 0);
    EXPECT_EQ(list->requestRebuild(), 1u);
    EXPECT_EQ(list->requestRebuild(), 2u);
    // The count is remembered before the third request. Acknowledging 2 of 3 leaves 1 pending;
    // clearing the count to 0 would lose the request made in between.
    const int32 seen = list->getChangeCount();
    EXPECT_EQ(seen, 2);
    list->requestRebuild();
    list->acknowledgeRebuild(seen);
    EXPECT_EQ(list->getChangeCount(), 1) << "a request made meanwhile stays pending";
    EXPECT_EQ(list->getAcknowledgedGeneration(), 2u);
}

TEST(PAutomationCurve, ComeFromThePools)
{
    FChunkPool& pool = PAutomationCurve::getCurvePool();
    EXPECT_EQ(pool.getChunksPerArray(), 500u);
    EXPECT_GE(pool.getChunkSize(), sizeof(PAutomationCurve));
    PacHeld<PAutomationCurve> curve(pacSample(false));
    // The pools are shared by all curves of the process, so earlier tests may have grown them and
    // a lower bound is all that can be checked.
    EXPECT_GE(pool.countArrays(), 1);
    EXPECT_GE(PAutomationCurve::getPointAllocator().countBlocks(), 1);
    EXPECT_EQ(PAutomationCurve::allocatePoints(0), nullptr);
    EXPECT_EQ(PAutomationCurve::allocatePoints(-3), nullptr);
}

// ---------------------------------------------------------------------------
// Translator

TEST(MAutomationTranslator, HoldPointsNeverRepeatButRampPointsDo)
{
    PacHeld<MListNode> node(new MListNode);
    const struct
    {
        double position;
        float value;
        bool end;
    } points[] = {{0.0, 0.5f, false}, {1.0, 0.5f, false}, {2.0, 0.7f, false},
                  {3.0, 0.7f, true},  {4.0, 0.7f, true},  {5.0, NAN, false}};
    for (const auto& p : points)
        ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), new MParamEvent(p.position, p.value, p.end)));

    MAutomationTranslator translator;
    PacHeld<PAutomationCurve> held(translator.translatePoints(11, false, node.get(), nullptr));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getTag(), 11u);
    EXPECT_TRUE(held->hasEndPoints());
    // The point at 1.0 repeats 0.5 and goes. The one at 3.0 repeats 0.7 but stays, being an end
    // point where its forerunner is a hold. The one at 4.0 repeats both value and kind and goes,
    // which leaves 0.0, 2.0, 3.0 and 5.0.
    ASSERT_EQ(held->countPoints(), 4);
    const PAutomationPoint* p = held->getPointArray();
    EXPECT_EQ(+p[0].time, 0.0);
    EXPECT_EQ(+p[1].time, 2.0);
    EXPECT_EQ(+p[2].time, 3.0);
    EXPECT_EQ(+p[2].kind, 2u);
    EXPECT_EQ(+p[3].value, 1.0) << "a value that is not finite becomes 1.0";
    for (int32 i = 1; i < held->countPoints(); ++i)
        EXPECT_FALSE(+p[i].kind == +p[i - 1].kind && +p[i].value == +p[i - 1].value) << i;

    PacHeld<PAutomationCurve> ramps(translator.translatePoints(11, true, node.get(), nullptr));
    // Equal neighbours matter on a ramp because they keep a stretch flat. Without the point at 1.0
    // the line from 0.5 to 0.7 would start at 0.0 and already read 0.6 there.
    ASSERT_EQ(ramps->countPoints(), 6);
    EXPECT_EQ(+ramps->getPointArray()[1].kind, 1u);
    EXPECT_EQ(+ramps->getPointArray()[1].value, 0.5);

    PacHeld<MListNode> none(new MListNode);
    PacHeld<PAutomationCurve> empty(translator.translatePoints(4, true, none.get(), nullptr));
    ASSERT_NE(empty, nullptr);
    double value = 0.0;
    EXPECT_EQ(empty->getValueState(0.0, &value), 2);
    PacHeld<PAutomationCurve> nothing(translator.translatePoints(4, true, nullptr, nullptr));
    EXPECT_EQ(nothing->countPoints(), 0);
}

TEST(MAutomationTranslator, ALaneTranslatesByItsValueKindAndWithoutPointsIsEmpty)
{
    auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
    PacHeld<MAutomationNode> node(new MAutomationNode);
    auto* lane = new MAutomationTrackEvent(track, 1026);
    ASSERT_TRUE(ModelTesting::Tree::insert(node.get(), lane));
    MAutomationTranslator translator;
    PacHeld<PAutomationCurve> empty(translator.translate(lane, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTag(), 1026u);
    double value = 0.0;
    EXPECT_EQ(empty->getValueState(1.0, &value), 2);

    for (double position : {0.0, 1.0})
        ASSERT_TRUE(ModelTesting::Tree::insert(lane->getPointList(), new MParamEvent(position, 0.5f)));
    // The lane holds two points of the same value 0.5. Kinds 1 and 2 translate to ramps and keep
    // both, while kinds 0 and 3 translate to hold points and drop the repeated one.
    const struct
    {
        int32 kind;
        int32 points;
        uint32 firstKind;
    } cases[] = {{0, 1, 0}, {1, 2, 1}, {2, 2, 1}, {3, 1, 0}};
    for (const auto& item : cases)
    {
        lane->setValueKind(item.kind);
        PacHeld<PAutomationCurve> curve(translator.translate(lane, nullptr));
        ASSERT_EQ(curve->countPoints(), item.points) << item.kind;
        EXPECT_EQ(+curve->getPointArray()[0].kind, item.firstKind) << item.kind;
    }
    // The node holds the lane, and the lane was made with a pointer to the track. Left to its
    // holder, the node would go at the end of the scope, after the track's reference.
    node.reset();
    track->releaseRef();
}

// ---------------------------------------------------------------------------
// The outside check: numpy's interpolation with held ends for ramps, and
// searchsorted for hold curves, at random times.

TEST(PAutomationCurve, LookupsAgreeWithNumpy)
{
    QuivraTesting::TempFolder folder("pacnumpy");
    ASSERT_FALSE(folder.path.empty());
    // The fixed seed gives the same curves on each run, so a mismatch can be reproduced.
    std::mt19937 random(20261228);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ofstream data(folder.at("curves.txt"));
    std::vector<std::vector<double>> ours;
    for (int32 c = 0; c < 40; ++c)
    {
        const bool ramps = c % 2 == 0;
        const int32 n = 2 + static_cast<int32>(unit(random) * 30);
        std::vector<PAutomationPoint> list;
        double t = unit(random) * 5.0;
        for (int32 i = 0; i < n; ++i)
        {
            list.push_back({t, unit(random), ramps ? PAutomationPoint::kRamp : PAutomationPoint::kHold});
            // The gap of at least 0.01 keeps the times strictly ascending, which both numpy.interp
            // and searchsorted need for a definite answer.
            t += 0.01 + unit(random) * 2.0;
        }
        PacHeld<PAutomationCurve> curve(pacCurve(1, list));
        std::vector<double> times;
        for (int32 i = 0; i < 50; ++i)
            times.push_back(unit(random) * (t + 10.0) - 5.0);
        std::sort(times.begin(), times.begin() + 25); // consecutive reads as well as jumps
        // 17 significant digits bring a double back unchanged from text, so the script works on
        // the same numbers as the curve.
        data.precision(17);
        data << (ramps ? "ramp" : "hold") << "\n";
        for (const auto& p : list)
            data << p.time << " ";
        data << "\n";
        for (const auto& p : list)
            data << p.value << " ";
        data << "\n";
        std::vector<double> values;
        for (double time : times)
        {
            data << time << " ";
            double value = 0.0;
            // Modes 0 and 1 take turns below. After the reset mode 1 reports its value even if it
            // equals the one before, so result 0 can be expected from both.
            curve->resetLastValue();
            EXPECT_EQ(curve->getValue(time, values.size() % 2 ? 1 : 0, &value), 0);
            values.push_back(value);
        }
        data << "\n";
        ours.push_back(values);
    }
    // The stream is buffered; closing it puts the last curves on disk before the script reads
    // them. The script file is closed by its own scope for the same reason.
    data.close();
    {
        std::ofstream script(folder.at("check.py"));
        // Four lines make a curve: kind, times, values and lookup times. For hold curves,
        // searchsorted from the right minus 1 is the last point at or before the time; before the
        // first point that is -1, which the clip turns into 0.
        script << "import sys, numpy\n"
                  "lines = open(sys.argv[1]).read().split('\\n')\n"
                  "for i in range(0, len(lines) - 3, 4):\n"
                  "    kind = lines[i]\n"
                  "    xs = numpy.array([float(v) for v in lines[i + 1].split()])\n"
                  "    ys = numpy.array([float(v) for v in lines[i + 2].split()])\n"
                  "    ts = numpy.array([float(v) for v in lines[i + 3].split()])\n"
                  "    if kind == 'ramp':\n"
                  "        out = numpy.interp(ts, xs, ys)\n"
                  "    else:\n"
                  "        idx = numpy.searchsorted(xs, ts, side='right') - 1\n"
                  "        out = ys[numpy.clip(idx, 0, len(ys) - 1)]\n"
                  "    print(' '.join(repr(float(v)) for v in out))\n";
    }
    const std::string command =
        "/usr/bin/python3 '" + folder.at("check.py") + "' '" + folder.at("curves.txt") + "'";
    std::string output;
    // A missing numpy fails the test and does not skip it, so the comparison cannot silently drop
    // out.
    ASSERT_EQ(QuivraTesting::runCommand(command, output), 0) << "numpy is needed (python3-numpy): " << output;
    std::istringstream lines(output);
    for (size_t c = 0; c < ours.size(); ++c)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c;
        std::istringstream values(line);
        for (size_t i = 0; i < ours[c].size(); ++i)
        {
            double expected = 0.0;
            ASSERT_TRUE(values >> expected) << c;
            EXPECT_NEAR(ours[c][i], expected, 1e-9) << "curve " << c << " time #" << i;
        }
    }
}

} // namespace

namespace
{

TEST(PParamEventReserve, EventsMadeForTheEngineComeBackToTheReserve)
{
    // The reserve is shared by the whole process, so the test measures against its present level
    // and not a fixed number.
    const int32 before = PParamEvent::countReserve();
    ASSERT_GT(before, 0) << "filled at start-up";
    PParamEvent* event = PParamEvent::makeNonblocking(3, 1025, 1.5, 0.25f);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(PParamEvent::countReserve(), before - 1);
    EXPECT_EQ(event->getTarget(), 3);
    EXPECT_EQ(event->paramID, 1025);
    EXPECT_EQ(event->getTime(), 1.5);
    EXPECT_EQ(event->getRefCount(), 1);
    event->releaseRef();
    // The event's last reference went, and that put it back into the reserve: the count is exactly
    // where it began.
    EXPECT_EQ(PParamEvent::countReserve(), before);
    // Ordinary events given back refill it too.
    auto* ordinary = new PParamEvent(1, 2, 0.0, 0.5f);
    ordinary->releaseRef();
    EXPECT_GE(PParamEvent::countReserve(), before);
}

} // namespace
