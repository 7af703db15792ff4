// The module's routines called as the engine calls them: from several
// threads on one object at once, and (in the realtime tree) inside realtime
// contexts, where any allocation, lock or blocking call is reported. Only a
// stand-in for the generic splitter is linked: nothing of the program.
#include "velmoratesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace VelmoraTesting;

// Builds a call from the index alone, so the single-threaded pass and the threads work on the same
// inputs. Index 3 gives 1030 frames, four outputs with gains 0.8 down to 0.5, and steps of zero;
// index 4 gives 1031 frames, five outputs and steps from 0.0007 to 0.0035.
Call callOf(Operation operation, int32 index)
{
    Call call;
    call.operation = operation;
    call.frames = 1024 + 3 + index;
    call.rampFrames = 240;
    // Stays between 1 and 8 outputs: nine would be forwarded to the generic, and the threads would
    // then not run the module's own code.
    call.count = 1 + index % 8;
    for (int32 c = 0; c < call.count; ++c)
    {
        call.gains.push_back(0.8f - 0.1f * static_cast<float>(c));
        call.steps.push_back(index % 3 ? 0.0007f * static_cast<float>(c + 1) : 0.0f);
    }
    call.thruGain = 1.0f;
    // Takes the thru from 1.0 down to about zero over the 240 ramp frames.
    call.thruStep = -1.0f / 240.0f;
    call.peak = 0.0f;
    call.source = awkwardSource(call.frames, static_cast<uint32_t>(index + 5));
    return call;
}

TEST(VelmoraCalls, FourThreadsOnOneObjectGetWhatSingleThreadedCallsGive)
{
    Library library;
    ASSERT_TRUE(library.isOpen()) << moduleCode();
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);

    // 4 * 24 makes 96 calls. Their expected results are computed on this thread before any other
    // starts, and from then on both vectors are only read.
    constexpr int32 kThreads = 4, kCallsEach = 24;
    std::vector<Call> calls;
    std::vector<Result> expected;
    for (int32 i = 0; i < kThreads * kCallsEach; ++i)
    {
        calls.push_back(callOf(static_cast<Operation>(i % 3), i));
        expected.push_back(runSplit(*module, calls.back()).result);
    }

    std::atomic<int32> waiting{kThreads};
    // Sized before the threads start, and each thread appends to its own inner vector, so
    // collecting the outcomes needs no lock.
    std::vector<std::vector<Outcome>> got(kThreads);
    std::vector<std::thread> threads;
    for (int32 t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // All start together, so that the calls overlap.
                waiting.fetch_sub(1);
                // The last thread to count down brings the number to zero and lets the others out
                // of the loop.
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int32 k = 0; k < kCallsEach; ++k)
                    got[static_cast<std::size_t>(t)].push_back(
                        runSplit(*module, calls[static_cast<std::size_t>(t * kCallsEach + k)]));
            });
    // The outcomes may be read only after the joins, which also order the threads' writes before
    // the comparisons below.
    for (std::thread& thread : threads)
        thread.join();

    for (int32 t = 0; t < kThreads; ++t)
        for (int32 k = 0; k < kCallsEach; ++k)
        {
            // The same index as in the thread: thread 2, call 5 is entry 53 of the calls and of
            // the expected results.
            const std::size_t i = static_cast<std::size_t>(t * kCallsEach + k);
            const Outcome& outcome = got[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
            SCOPED_TRACE("thread " + std::to_string(t) + " call " + std::to_string(k));
            EXPECT_TRUE(outcome.guardsIntact);
            for (std::size_t o = 0; o < expected[i].outputs.size(); ++o)
                EXPECT_EQ(firstDifference(outcome.result.outputs[o], expected[i].outputs[o]), -1);
            EXPECT_EQ(firstDifference(outcome.result.thru, expected[i].thru), -1);
            // Compared as bits, because the same arithmetic on the same input has to give the
            // identical float, not a near one.
            EXPECT_EQ(bitsOf(outcome.result.peak), bitsOf(expected[i].peak));
        }
    EXPECT_EQ(generic.calls, 0);
    module->release();
}

// The buffers are made outside; the calls run in a realtime context.
struct RealtimeBuffers
{
    // Eleven buffers: 0 is the source, 1 the thru, 2 to 10 the nine outputs. The source climbs
    // from -0.25 in steps of 0.001 and starts again every 500 frames.
    explicit RealtimeBuffers(int32 frames) : buffers(2 + 9, frames)
    {
        for (int32 i = 0; i < frames; ++i)
            buffers.at(0)[i] = 0.001f * static_cast<float>(i % 500) - 0.25f;
        for (int32 c = 0; c < 9; ++c)
            outputs[c] = buffers.at(2 + c);
    }
    GuardedBuffers buffers;
    // These point into the buffers above, so they are valid only as long as this object's buffers
    // are.
    float* outputs[9] = {};
    float gains[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    float steps[9] = {0.001f, 0.0f, 0.002f, 0.0f, 0.003f, 0.0f, 0.004f, 0.0f, 0.005f};
};

// Goes through the output counts 0 to 9 with all three routines, using memory that the caller has
// already allocated. Counts 0 to 8 run in the module; at 9 each routine forwards once, and the
// last call, with its ramp of 6 and shifted source, adds the fourth forward.
void splitInRealtime(OptChannelSplitter& splitter, RealtimeBuffers& b, int32 frames) QUIVRA_NONBLOCKING
{
    float peak = 0.0f;
    for (int32 count = 0; count <= 9; ++count)
    {
        splitter.splitChannels(frames, 240, b.buffers.at(0), b.outputs, b.gains, b.steps, count);
        splitter.splitChannelsThru(frames, 240, b.buffers.at(0), b.buffers.at(1), b.outputs, b.gains, b.steps, count,
                                   1.0f, -1.0f / 240.0f);
        splitter.splitChannelsThruPeak(frames, 240, b.buffers.at(0), b.buffers.at(1), b.outputs, b.gains, b.steps,
                                       count, &peak);
    }
    // Outside the limits: forwarded, still without a report.
    splitter.splitChannelsThru(frames, 6, b.buffers.at(0) + 1, b.buffers.at(1), b.outputs, b.gains, b.steps, 2, 1.0f,
                               0.0f);
}

TEST(VelmoraCalls, EveryRoutineRunsInARealtimeContextWithoutAReport)
{
    Library library;
    ASSERT_TRUE(library.isOpen()) << moduleCode();
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);
    // Made before the realtime function is entered, since allocating inside it would itself be
    // reported. The odd length, 1027, leaves frames over after the whole blocks.
    RealtimeBuffers buffers(1027);
    splitInRealtime(*module, buffers, 1027);
    EXPECT_EQ(generic.calls, 4) << "the three calls with nine outputs and the one outside the limits";
    EXPECT_TRUE(buffers.buffers.guardsIntact());
    module->release();
}

} // namespace
