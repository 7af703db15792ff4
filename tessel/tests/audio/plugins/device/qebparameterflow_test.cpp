#include "audio/plugins/device/qebparameterflow.h"
#include "audio/plugins/interface/qebeventrecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

constexpr double kRate = 48000.0;
constexpr double kBlock = 256.0 / kRate;

struct Point
{
    int32 offset;
    double value;
};

// The points of the block's queue for `id`; empty when it has none.
std::vector<Point> pointsOf(QebParameterChanges& changes, ParamID id)
{
    std::vector<Point> points;
    for (int32 q = 0; q < changes.queueCount(); ++q)
    {
        IParamValueQueue* queue = changes.queueAt(q);
        if (queue->parameterId() != id) continue;
        for (int32 p = 0; p < queue->pointCount(); ++p)
        {
            Point point{};
            queue->pointAt(p, point.offset, point.value);
            points.push_back(point);
        }
    }
    return points;
}

class Automation : public IQebAutomationClient
{
public:
    struct Lane
    {
        ParamID id;
        std::vector<QebAutomationPoint> points;
    };
    std::vector<Lane> lanes;
    int32 asked = 0;

    int32 countAutomated() QUIVRA_NONBLOCKING override { return static_cast<int32>(lanes.size()); }
    ParamID automatedId(int32 index) QUIVRA_NONBLOCKING override
    {
        return lanes[static_cast<size_t>(index)].id;
    }
    int32 pointsInRange(int32 index, double from, double to, QebAutomationPoint* points,
                        int32 maximum) QUIVRA_NONBLOCKING override
    {
        asked = maximum;
        int32 count = 0;
        for (const auto& point : lanes[static_cast<size_t>(index)].points)
            if (point.time >= from && point.time < to && count < maximum) points[count++] = point;
        return count;
    }
    bool isWriting() override { return false; }
    void recordValue(double, CmObject*, UValue*) override {}
};

class Flow : public ::testing::Test
{
protected:
    void SetUp() override { allocate(3, 1); }
    void allocate(int32 count, int32 readOnly, bool events = false)
    {
        flow.allocate(count, readOnly, events);
        values.clear();
        flow.setSampleRate(kRate);
        for (int32 i = 0; i < count; ++i)
            values.push_back(std::make_unique<QebFlowValue>(static_cast<ParamID>(i)));
    }
    QebParameterChanges& block(double from = 0.0, bool automation = true)
    {
        return *flow.collectInputChanges(from, from + kBlock, automation, false);
    }

    // Outlive the flow, which may still hold them.
    std::vector<std::unique_ptr<QebFlowValue>> values;
    QebParameterFlow flow;
};

// ----- Host side to plug-in -----

TEST_F(Flow, ValueMovedFiveTimesBetweenBlocksArrivesOnceWithTheLastValue)
{
    for (double v : {0.1, 0.2, 0.3, 0.4, 0.5})
        flow.queue(*values[1], v);
    EXPECT_EQ(flow.getRingCapacity(), 3);
    QebParameterChanges& changes = block();
    ASSERT_EQ(changes.queueCount(), 1);
    auto points = pointsOf(changes, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].offset, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.5f);
    EXPECT_FALSE(values[1]->isPending());
    // Nothing new: the next block carries no change.
    EXPECT_EQ(block(kBlock).queueCount(), 0);
}

// More changed parameters than queues: the rest waits in the ring for the
// next block instead of being lost.
TEST_F(Flow, ParametersBeyondTheQueuesArriveInTheNextBlock)
{
    allocate(200, 0);
    for (int32 i = 0; i < 200; ++i)
        flow.queue(*values[static_cast<size_t>(i)], i / 200.0);
    QebParameterChanges& first = block();
    EXPECT_EQ(first.queueCount(), QebParameterChanges::kMaxQueues);
    std::vector<bool> seen(200, false);
    auto collect = [&seen](QebParameterChanges& changes)
    {
        for (int32 q = 0; q < changes.queueCount(); ++q)
        {
            IParamValueQueue* queue = changes.queueAt(q);
            int32 offset = 0;
            double value = 0.0;
            ASSERT_EQ(queue->pointAt(0, offset, value), kResultOk);
            EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(queue->parameterId() / 200.0));
            seen[queue->parameterId()] = true;
        }
    };
    collect(first);
    EXPECT_TRUE(values[199]->isPending());
    collect(block(kBlock));
    for (int32 i = 0; i < 200; ++i)
        EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(flow.hasPending());
}

// A value queued again while it stands in the ring (its pending flag
// cleared, as the knob-mode path does) can meet a full ring; it waits and
// still reaches the processor.
TEST_F(Flow, ValueMeetingAFullRingIsQueuedLater)
{
    allocate(1, 0);
    flow.queue(*values[0], 0.25);
    values[0]->setPending(false);
    flow.queue(*values[0], 0.75);
    EXPECT_EQ(flow.waitingCount(), 1);
    EXPECT_TRUE(flow.hasPending());
    auto first = pointsOf(block(), 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(first[0].value), 0.75f);
    flow.retryWaiting();
    EXPECT_EQ(flow.waitingCount(), 0);
    auto second = pointsOf(block(kBlock), 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(second[0].value), 0.75f);
}

TEST_F(Flow, SkippingPendingLeavesTheRingForLater)
{
    flow.queue(*values[2], 0.9);
    EXPECT_EQ(flow.collectInputChanges(0.0, kBlock, false, true)->queueCount(), 0);
    EXPECT_TRUE(values[2]->isPending());
    EXPECT_EQ(pointsOf(block(kBlock), 2).size(), 1u);
}

TEST(FlowUnallocated, QueuesNothingAndAnswersNull)
{
    QebParameterFlow flow;
    QebFlowValue value(0);
    EXPECT_FALSE(flow.queue(value, 0.5));
    EXPECT_FALSE(value.isPending());
    EXPECT_EQ(flow.collectInputChanges(0.0, kBlock, true, false), nullptr);
    EXPECT_EQ(flow.collectInputEvents(0.0, kBlock, 0, 0.0), nullptr);
    EXPECT_TRUE(flow.blockProcessed(0.0, 0, 0.0));
}

TEST_F(Flow, ReleaseClearsPendingFlags)
{
    flow.queue(*values[0], 0.1);
    flow.release();
    EXPECT_FALSE(values[0]->isPending());
    EXPECT_FALSE(flow.isAllocated());
    EXPECT_FALSE(flow.hasPending());
}

// ----- Automation -----

TEST_F(Flow, UserValueBeatsAutomationInTheSameBlock)
{
    Automation automation;
    automation.lanes.push_back({1, {{0.0, 0.2, 0}}});
    flow.setAutomationClient(&automation);
    flow.queue(*values[1], 0.8);
    auto points = pointsOf(block(), 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.8f);
    // Without the user's change the automation plays.
    points = pointsOf(block(0.0), 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.2f);
}

TEST_F(Flow, AutomationPointsOfTheBlock)
{
    struct Case
    {
        const char* what;
        std::vector<QebAutomationPoint> points;
        std::vector<Point> expected;
    };
    const double from = 1.0;
    const double sample = 1.0 / kRate;
    std::vector<QebAutomationPoint> many;
    for (int32 i = 0; i < 10; ++i)
        many.push_back({from + i * 10 * sample, i / 10.0, 0});
    std::vector<Point> firstEight;
    for (int32 i = 0; i < 8; ++i)
        firstEight.push_back({i * 10, i / 10.0});
    const Case cases[] = {
        {"a point at the block start goes at offset 0", {{from, 0.3, 0}}, {{0, 0.3}}},
        {"a point of kind 2 is skipped",
         {{from, 0.1, 0}, {from + 64 * sample, 0.4, 2}, {from + 128 * sample, 0.6, 1}},
         {{0, 0.1}, {128, 0.6}}},
        {"at most eight points", many, firstEight},
        {"points outside the block are not asked", {{from - 0.5, 0.9, 0}, {from + 1.0, 0.9, 0}}, {}},
    };
    for (const Case& c : cases)
    {
        Automation automation;
        automation.lanes.push_back({0, c.points});
        flow.setAutomationClient(&automation);
        auto points = pointsOf(block(from), 0);
        ASSERT_EQ(points.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ(points[i].offset, c.expected[i].offset) << c.what;
            EXPECT_FLOAT_EQ(static_cast<float>(points[i].value), static_cast<float>(c.expected[i].value))
                << c.what;
        }
        EXPECT_EQ(automation.asked, QebParameterFlow::kMaxAutomationPoints);
    }
    flow.setAutomationClient(nullptr);
}

TEST_F(Flow, AutomationOnlyWhenAsked)
{
    Automation automation;
    automation.lanes.push_back({0, {{0.0, 0.3, 0}}});
    flow.setAutomationClient(&automation);
    EXPECT_EQ(flow.collectInputChanges(0.0, kBlock, false, false)->queueCount(), 0);
}

// ----- MIDI-driven changes and events -----

// A MIDI input that sets a parameter from a controller and adds one event.
class ControllerInput : public IQebEventInput
{
public:
    ParamID id = 2;
    float value = 0.5f;
    bool addEvent = true;
    bool sawChanges = false;
    void collectBlockEvents(int32 bus, double, double, QebEventList& events,
                            QebParameterChanges* changes) QUIVRA_NONBLOCKING override
    {
        sawChanges = changes != nullptr;
        if (changes)
        {
            int32 index = 0;
            if (IParamValueQueue* queue = changes->findOrAddQueue(id, index))
                queue->addPoint(10, value, index);
        }
        if (!addEvent) return;
        Event event{};
        event.busIndex = bus;
        event.type = EventTypes::kNoteOn;
        events.addEvent(event);
    }
};

TEST_F(Flow, MidiDrivenChangesReachTheBlockAndTheHistory)
{
    allocate(3, 0, true);
    ControllerInput input;
    IQebEventInput* inputs[] = {&input};
    flow.setEventInputs(inputs, 1);
    // A pending value of the same parameter: the MIDI change holds the queue.
    flow.queue(*values[2], 0.9);
    QebEventList* events = flow.collectInputEvents(0.0, kBlock, 1000, 0.0);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->eventCount(), 1);
    EXPECT_TRUE(input.sawChanges);
    auto points = pointsOf(block(), 2);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].offset, 10);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.5f);
    EXPECT_FALSE(values[2]->isPending());
    EXPECT_TRUE(flow.takeEventsArrived());
    EXPECT_FALSE(flow.takeEventsArrived());

    std::vector<std::pair<ParamID, float>> applied;
    auto apply = [](void* context, ParamID id, float value)
    { static_cast<std::vector<std::pair<ParamID, float>>*>(context)->emplace_back(id, value); };
    EXPECT_EQ(flow.applyHistory(1000.0, apply, &applied), 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, 2u);
    EXPECT_FLOAT_EQ(applied[0].second, 0.5f);

    // The MIDI change is not handed to the plug-in a second time.
    input.addEvent = false;
    input.id = 99;
    flow.setEventInputs(nullptr, 0);
    flow.collectInputEvents(kBlock, 2 * kBlock, 2000, 0.0);
    EXPECT_EQ(block(kBlock).queueCount(), 0);
}

TEST_F(Flow, MidiDrivenChangesOfSeveralBusesEnterTheHistoryOnce)
{
    allocate(3, 0, true);
    ControllerInput first;
    ControllerInput second;
    second.id = 1;
    second.value = 0.25f;
    IQebEventInput* inputs[] = {&first, &second};
    flow.setEventInputs(inputs, 2);
    flow.collectInputEvents(0.0, kBlock, 1000, 0.0);
    EXPECT_EQ(block().queueCount(), 2);
    // One change of each parameter, not one per bus collected after it.
    EXPECT_EQ(flow.getHistory().getCount(), 2);
}

TEST_F(Flow, ControllerEventsComponentGetsNoChangesFromMidi)
{
    allocate(3, 0, true);
    flow.setControllerEvents(true);
    ControllerInput input;
    IQebEventInput* inputs[] = {&input};
    flow.setEventInputs(inputs, 1);
    flow.collectInputEvents(0.0, kBlock, 0, 0.0);
    EXPECT_FALSE(input.sawChanges);
}

// ----- Plug-in to host -----

class RecordingOutput : public IQebEventOutput
{
public:
    struct Sent
    {
        int32 bus;
        int64 blockStart;
    };
    // Fixed room: the processing thread's side allocates nothing.
    Sent sent[8] = {};
    int32 count = 0;
    void sendPluginEvent(const Event& record, int64 blockStart, double) QUIVRA_NONBLOCKING override
    {
        if (count < 8) sent[count++] = {record.busIndex, blockStart};
    }
};

TEST_F(Flow, OutputChangeStampedInTheFutureWaitsForItsTime)
{
    int32 index = 0;
    flow.getOutputChanges()->addQueue(7, index)->addPoint(0, 0.25, index);
    const int64 systemTime = 5'000'000'000;
    ASSERT_TRUE(flow.blockProcessed(0.0, systemTime, 0.020));
    EXPECT_EQ(flow.getOutputChanges()->queueCount(), 0);
    EXPECT_TRUE(flow.historyMayHoldChanges());
    std::vector<float> applied;
    auto apply = [](void* context, ParamID, float value)
    { static_cast<std::vector<float>*>(context)->push_back(value); };
    const double stamp = systemTime + 0.020 * 1e9;
    EXPECT_EQ(flow.applyHistory(stamp - 1e6, apply, &applied), 0);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(flow.applyHistory(stamp, apply, &applied), 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FLOAT_EQ(applied[0], 0.25f);
}

TEST_F(Flow, OutputEventsGoToThePortOfTheirBus)
{
    allocate(3, 1, true);
    RecordingOutput first;
    RecordingOutput second;
    IQebEventOutput* outputs[] = {&first, &second};
    flow.setEventOutputs(outputs, 2);
    Event event{};
    for (int32 bus : {0, 1, 0, 5, 1})
    {
        event.busIndex = bus;
        flow.getOutputEvents()->addEvent(event);
    }
    int32 index = 0;
    flow.getOutputChanges()->addQueue(1, index)->addPoint(0, 0.5, index);
    EXPECT_TRUE(flow.blockProcessed(512.0, 0, 0.0));
    // The unknown bus 5 ends the block's sending.
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(first.sent[0].blockStart, 512);
    EXPECT_EQ(flow.getOutputEvents()->eventCount(), 0);
    // The output changes reach the GUI all the same.
    EXPECT_EQ(flow.getHistory().getCount(), 1);
}

TEST_F(Flow, OutputEventsWithoutPortsDoNotHoldBackChanges)
{
    allocate(3, 1, true);
    Event event{};
    flow.getOutputEvents()->addEvent(event);
    int32 index = 0;
    flow.getOutputChanges()->addQueue(1, index)->addPoint(0, 0.5, index);
    EXPECT_TRUE(flow.blockProcessed(0.0, 0, 0.0));
    EXPECT_EQ(flow.getOutputEvents()->eventCount(), 0);
    EXPECT_EQ(flow.getHistory().getCount(), 1);
}

} // namespace

namespace
{

// Over the device's own storage: the flow fills it and leaves it when released.
TEST(FlowAttached, UsesTheDevicesChangesAndLeavesThem)
{
    QebParameterChanges input;
    input.allocate(3);
    QebParameterChanges output;
    output.allocate(1);
    SChangeRing history;
    history.allocate(3);
    QebEventList events;
    QebFlowValue value(1);
    {
        QebParameterFlow flow;
        flow.attach(2, input, output, history, &events, nullptr);
        flow.queue(value, 0.5);
        EXPECT_EQ(flow.collectInputEvents(0.0, kBlock, 0, 0.0), &events);
        EXPECT_EQ(flow.collectInputChanges(0.0, kBlock, false, false), &input);
        EXPECT_EQ(input.queueCount(), 1);
        int32 index = 0;
        output.addQueue(3, index)->addPoint(0, 0.25, index);
        flow.blockProcessed(0.0, 0, 0.0);
        EXPECT_EQ(history.getCount(), 1);
    }
    EXPECT_EQ(input.allocatedCount(), 3);
    EXPECT_EQ(history.getCapacity(), 3);
}

} // namespace
