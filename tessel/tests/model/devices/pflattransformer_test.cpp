// The flat transformer: overlapping events become a stream of pieces that do
// not overlap, the one on top kept whole.

#include "model/devices/events/pflattransformer.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{

// Covers the time from start up to but not including end. Where inputs overlap, the one with the
// higher precedence is on top.
struct Input
{
    double start;
    double end;
    int64 precedence;
    double offset = 0.0;
};

// Hands its events out in the given order and keeps a reference to each, so a test can look at
// them after the transformer is done.
class Source : public PFlatTransformer::EventSource
{
public:
    explicit Source(std::vector<Input> inputs)
    {
        for (const Input& input : inputs)
        {
            auto* event = new PEvent;
            event->setTime(input.start);
            // The end is stored as a length from the start, so the time has to be set first.
            event->setEnd(input.end);
            event->setOffset(input.offset);
            event->userValue = input.precedence;
            // The data tells which input a piece comes from.
            auto* tag = new CmObject;
            event->setData(tag);
            tag->releaseRef();
            events.push_back(event);
        }
    }
    ~Source()
    {
        for (PEvent* event : events)
            event->releaseRef();
    }

    // Every event goes out with a reference of its own for the caller to release. The read is
    // counted even when the events have run out and null comes back.
    PEvent* nextSourceEvent() override
    {
        reads++;
        if (next >= events.size()) return nullptr;
        PEvent* event = events[next++];
        event->retain();
        return event;
    }
    void rewind() { next = 0; }
    // Which input an output came from.
    int32 inputOf(PEvent* output) const
    {
        // Outputs are new events that share the data of their input, so the data's address names
        // the input, even for both halves of a cut event.
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->getData() == output->getData()) return static_cast<int32>(i);
        return -1;
    }

    std::vector<PEvent*> events;
    size_t next = 0;
    int32 reads = 0;
};

class Flattener : public PFlatTransformer
{
public:
    using PFlatTransformer::PFlatTransformer;
    PEvent* createOutputEvent() override { return new PEvent; }
};

struct Output
{
    int32 input;
    double start;
    double end;
    double offset;
    bool operator==(const Output& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Output& o)
{
    return out << "{" << o.input << " [" << o.start << ", " << o.end << ") +" << o.offset << "}";
}

std::vector<Output> flatten(Source& source, Flattener& flattener)
{
    std::vector<Output> outputs;
    // A bound far above any case: a transformer that never ends fails here.
    for (int32 guard = 0; guard < 100; ++guard)
    {
        PEvent* event = flattener.nextFlatEvent();
        if (!event) break;
        outputs.push_back({source.inputOf(event), event->getTime(), event->getEnd(), event->getOffset()});
        event->releaseRef();
    }
    return outputs;
}

std::vector<Output> flatten(std::vector<Input> inputs)
{
    // The flattener works on a pointer to the source, so the source is declared first and
    // destroyed last.
    Source source(std::move(inputs));
    Flattener flattener(&source);
    return flatten(source, flattener);
}

} // namespace

TEST(PFlatTransformer, OverlapsAreResolvedByPrecedence)
{
    struct Case
    {
        const char* what;
        std::vector<Input> inputs;
        std::vector<Output> expected;
    };
    // Where a lower one is cut in two, input 0 runs from 0 to 10 with offset 100 and loses 5 to 8.
    // Its second piece begins 8 after the start, so its offset is 108 and the content goes on in
    // its old place.
    const Case cases[] = {
        {"equal precedence: the later one is on top",
         {{0, 10, 0}, {5, 15, 0}},
         {{0, 0, 5, 0}, {1, 5, 15, 0}}},
        {"a higher one hides a lower one inside it", {{0, 10, 2}, {5, 8, 1}}, {{0, 0, 10, 0}}},
        {"a higher one inside cuts a lower one in two",
         {{0, 10, 1, 100}, {5, 8, 2}},
         {{0, 0, 5, 100}, {1, 5, 8, 0}, {0, 8, 10, 108}}},
        {"starting together under one that ends later: nothing", {{0, 5, 1}, {0, 10, 2}}, {{1, 0, 10, 0}}},
        {"no overlap", {{0, 2, 0}, {3, 4, 0}}, {{0, 0, 2, 0}, {1, 3, 4, 0}}},
        {"touching", {{0, 2, 0}, {2, 4, 0}}, {{0, 0, 2, 0}, {1, 2, 4, 0}}},
        {"a higher one cuts the front of a later lower one",
         {{0, 10, 5}, {5, 15, 1}},
         {{0, 0, 10, 0}, {1, 10, 15, 5}}},
        {"three layers",
         {{0, 20, 1}, {5, 15, 2}, {8, 10, 3}},
         {{0, 0, 5, 0}, {1, 5, 8, 0}, {2, 8, 10, 0}, {1, 10, 15, 5}, {0, 15, 20, 15}}},
        {"a cut piece passes events that start before it",
         {{0, 10, 3}, {1, 12, 1}, {2, 3, 0}, {4, 14, 2}},
         {{0, 0, 10, 0}, {3, 10, 14, 6}}},
        {"nothing", {}, {}},
    };
    // In the case that passes earlier events, input 3 comes out at 10 with offset 10 - 4 = 6. What
    // is left of input 1, up to 12, lies wholly beneath it and gives no piece.
    for (const Case& c : cases)
        EXPECT_EQ(flatten(c.inputs), c.expected) << c.what;
}

TEST(PFlatTransformer, OutputNeverOverlapsAndRisesInTime)
{
    // A dense pile of events with mixed precedence.
    std::vector<Input> inputs;
    // Events start every 1.5 and last at least 2, so each reaches past the start of the next and
    // the input has no gap. The precedence goes round 0, 2, 4, 1, 3.
    for (int32 i = 0; i < 30; ++i)
        inputs.push_back({i * 1.5, i * 1.5 + 2.0 + (i % 4) * 3.0, (i * 7) % 5});
    const std::vector<Output> outputs = flatten(inputs);
    ASSERT_FALSE(outputs.empty());
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_LT(outputs[i].start, outputs[i].end);
        if (i > 0)
        {
            EXPECT_GE(outputs[i].start, outputs[i - 1].end);
        }
    }
    // The whole span stays covered: each gap would be a hole in the sound.
    EXPECT_EQ(outputs.front().start, 0.0);
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i].start, outputs[i - 1].end);
}

TEST(PFlatTransformer, NumbersTheSourceEventsAndStartsAfreshAfterReset)
{
    Source source({{0, 10, 0}, {5, 15, 0}});
    Flattener flattener(&source);
    ASSERT_EQ(flatten(source, flattener).size(), 2u);
    EXPECT_EQ(source.events[0]->userWord1, 0u);
    EXPECT_EQ(source.events[1]->userWord1, 1u);

    // Reset: the numbering starts at 0 again and the first output may start
    // anywhere, even before the last output of the previous pass.
    flattener.reset();
    source.rewind();
    // Without the 77 the event would still carry the 0 of the first pass, and the check below
    // would not show that it is numbered again.
    source.events[0]->userWord1 = 77;
    const std::vector<Output> again = flatten(source, flattener);
    EXPECT_EQ(again, (std::vector<Output>{{0, 0, 5, 0}, {1, 5, 15, 0}}));
    EXPECT_EQ(source.events[0]->userWord1, 0u);
    EXPECT_EQ(PFlatTransformer::kNoEnd, -3600000.0);
}

TEST(PFlatTransformer, ReadsAheadOnlyAsFarAsItMust)
{
    // None of these overlap, so one neighbour is enough to settle the first piece. Going through
    // them all would take six reads, the last answering null.
    Source source({{0, 1, 0}, {2, 3, 0}, {4, 5, 0}, {6, 7, 0}, {8, 9, 0}});
    Flattener flattener(&source);
    PEvent* first = flattener.nextFlatEvent();
    ASSERT_NE(first, nullptr);
    first->releaseRef();
    // The first event and the one after it to compare with, and one more
    // when the last read leaves the queue.
    EXPECT_LE(source.reads, 3);
}

TEST(PFlatTransformer, CompareTellsOverlapPrecedenceAndWhichEndsLater)
{
    auto make = [](double start, double end, int64 value, uint32 number)
    {
        auto* event = new PEvent;
        event->setTime(start);
        event->setEnd(end);
        event->userValue = value;
        event->userWord1 = number;
        return event;
    };
    PEvent* a = make(0, 10, 1, 0);
    PEvent* b = make(10, 12, 1, 1);
    PEvent* c = make(5, 8, 1, 1);
    PEvent* d = make(5, 15, 0, 2);
    EXPECT_EQ(PFlatTransformer::compare(a, b), 0);
    // The 1 stands for the overlap. c has the same precedence as a but a higher number and so lies
    // on top, and a ends later, at 10 against 8; these two facts add 2 and 4.
    EXPECT_EQ(PFlatTransformer::compare(a, c), 1 | 2 | 4);
    // d has the lower precedence and ends after a, at 15 against 10, so only the overlap is left.
    EXPECT_EQ(PFlatTransformer::compare(a, d), 1);
    for (PEvent* event : {a, b, c, d})
        event->releaseRef();
}
