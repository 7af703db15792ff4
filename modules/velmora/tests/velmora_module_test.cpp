// The module as the program meets it: its exports, its objects' life, the
// calls it hands to the generic splitter, its results beside the program's
// own splitter, and the program's factory finding it or falling back.
#include "velmoratesting.h"

#include "audio/dsp/modulefactory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;
using namespace VelmoraTesting;

// Compares the dynamic symbols the library defines with an exact set, so a helper that becomes
// visible by accident fails the test just as a missing entry does.
TEST(VelmoraModule, ExportsExactlyItsTwoEntries)
{
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand("nm -D --defined-only '" + moduleCode() + "'", output), 0) << output;
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line of nm reads as address, kind and name. One with fewer than three fields fails the
        // extraction and adds nothing to the set.
        if (fields >> address >> kind >> name) names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"CheckOptChannelSplitter", "CreateOptChannelSplitter"})) << output;
}

// The order of the steps is the test: a create before the check must be refused, then the check
// runs, and only then do creates with a generic succeed. After that, two objects live side by side
// to show that neither touches the other's generic.
TEST(VelmoraModule, ObjectsExistOnlyAfterTheCheckAndEachReleasesItsGenericOnce)
{
    // A copy of its own, so that no other load in this process ran the check.
    QuivraTesting::TempFolder folder("velmoralife");
    // The loader tells libraries apart by file, so a copy gets static data of its own. Opening the
    // build's file could return a library already loaded here, with its check already done.
    const std::string copy = folder.at("velmora.so");
    fs::copy_file(moduleCode(), copy);
    Library library(copy);
    ASSERT_TRUE(library.isOpen()) << dlerror();

    RecordingSplitter early;
    EXPECT_EQ(library.create(&early, 0), nullptr) << "create before the check";
    EXPECT_EQ(library.check(), 2);
    EXPECT_EQ(library.create(nullptr, 0), nullptr) << "nothing to forward to";

    RecordingSplitter first, second;
    auto* a = static_cast<OptChannelSplitter*>(library.create(&first, 0));
    // The second argument differs from the first object's, and the checks below expect the same
    // optimisation value from both objects.
    auto* b = static_cast<OptChannelSplitter*>(library.create(&second, 7));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getOptimisation(), 1);
    EXPECT_EQ(a->getReserved(), 0);
    EXPECT_EQ(b->getOptimisation(), 1);

    // Each object forwards to its own generic.
    float gains[9] = {}, steps[9] = {};
    float* outputs[9] = {};
    // Nine outputs are one more than the module runs itself, so this call is certain to be
    // forwarded. That is why it can do without a source and real output buffers.
    b->splitChannels(4, 0, nullptr, outputs, gains, steps, 9);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);

    // Released one at a time, with both counters read in between: releasing the first object must
    // leave the second one's generic alone.
    a->release();
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 0);
    b->release();
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(early.releases, 0) << "a refused create does not take the generic";
}

// A call of each routine on guarded buffers that the test keeps, so that
// what a double received can be compared pointer by pointer.
struct HeldCall
{
    // Buffer 0 is the source, 1 the thru, the outputs start at 2, and one spare follows them. A
    // count of 2 with 24 frames makes five buffers of 32 floats. The eight extra frames leave room
    // for a test to move a pointer by one float and still stay inside its buffer. A negative count
    // gives no outputs, so the gain and step vectors stay empty.
    HeldCall(int32 count, int32 frames) : buffers(2 + std::max(count, 0) + 1, frames + 8)
    {
        for (int32 c = 0; c < std::max(count, 0); ++c)
        {
            outputs.push_back(buffers.at(2 + c));
            gains.push_back(0.25f + 0.125f * static_cast<float>(c));
            // Even outputs ramp by 1/128 and odd ones hold their gain, so a call with two or more
            // outputs mixes both kinds.
            steps.push_back(c % 2 ? 0.0f : 0.0078125f);
        }
        for (int32 i = 0; i < frames + 8; ++i)
            buffers.at(0)[i] = 0.5f - 0.0625f * static_cast<float>(i % 16);
        source = buffers.at(0);
        thru = buffers.at(1);
    }

    // Passes the pointers as the members hold them at that moment, so a test can move or clear one
    // first and then compare it with what was received. The count goes through as given, even when
    // negative, and the result is the splitter's own answer.
    bool call(OptChannelSplitter& splitter, Operation operation, int32 frames, int32 rampFrames, int32 count)
    {
        switch (operation)
        {
        case Operation::split:
            return splitter.splitChannels(frames, rampFrames, source, outputs.data(), gains.data(), steps.data(),
                                          count);
        case Operation::thru:
            return splitter.splitChannelsThru(frames, rampFrames, source, thru, outputs.data(), gains.data(),
                                              steps.data(), count, 0.75f, -0.03125f);
        case Operation::thruPeak:
            return splitter.splitChannelsThruPeak(frames, rampFrames, source, thru, outputs.data(), gains.data(),
                                                  steps.data(), count, &peak);
        }
        // Reached only for a value outside the three operations, since each case returns.
        return false;
    }

    GuardedBuffers buffers;
    const float* source = nullptr;
    float* thru = nullptr;
    std::vector<float*> outputs;
    std::vector<float> gains, steps;
    // Starts at a value other than zero, so that a peak reset or raised by a call that should have
    // been forwarded would show.
    float peak = 0.25f;
};

TEST(VelmoraModule, CallsItCannotRunGoToTheGenericUnchangedAndItsAnswerComesBack)
{
    Library library;
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);

    struct Case
    {
        const char* what;
        int32 frames, rampFrames, count;
        int shift; // 1: the source, 2: the thru, 3: the second output starts one float off its boundary
        bool nullThru;
    };
    // The rows break one limit at a time. A ramp of 12 is too long for 10 frames, while a ramp of
    // 6 fits into 16 frames but ends inside a block. The frame counts stay below the 24 that the
    // held buffers are made for.
    const Case cases[] = {
        {"nine outputs", 16, 8, 9, 0, false},
        {"twelve outputs", 21, 0, 12, 0, false},
        {"no frames", 0, 0, 2, 0, false},
        {"negative frames", -4, 0, 2, 0, false},
        {"a negative ramp", 16, -4, 2, 0, false},
        {"a ramp longer than the block", 10, 12, 2, 0, false},
        {"a ramp of part of a block", 16, 6, 2, 0, false},
        {"a source off its boundary", 16, 8, 2, 1, false},
        {"a thru off its boundary", 16, 8, 2, 2, false},
        {"an output off its boundary", 16, 8, 2, 3, false},
        {"no thru", 16, 8, 2, 0, true},
    };
    for (const Case& c : cases)
        for (Operation operation : {Operation::split, Operation::thru, Operation::thruPeak})
        {
            // The split has no thru argument, so these rows would be ordinary calls within the
            // limits there, and nothing would be forwarded.
            if (operation == Operation::split && (c.shift == 2 || c.nullThru)) continue;
            SCOPED_TRACE(std::string(operationName(operation)) + ", " + c.what);
            HeldCall held(c.count, 24);
            // One float is four bytes, which takes the pointer off its boundary but leaves it
            // inside the buffer.
            if (c.shift == 1) held.source += 1;
            if (c.shift == 2) held.thru += 1;
            // The row with this shift has two outputs, so index 1 exists.
            if (c.shift == 3) held.outputs[1] += 1;
            if (c.nullThru) held.thru = nullptr;
            const std::vector<float> gainsBefore = held.gains;
            generic.calls = 0;
            // The module answers true for calls it runs itself, so a false coming back can only be
            // the generic's answer passed on.
            generic.answer = false;
            EXPECT_FALSE(held.call(*module, operation, c.frames, c.rampFrames, c.count)) << "the generic's answer";
            // An assertion that ends the test, because without exactly one forwarded call the
            // received values below would belong to an earlier case.
            ASSERT_EQ(generic.calls, 1);
            const RecordingSplitter::Received& r = generic.received;
            EXPECT_EQ(r.operation, static_cast<int>(operation));
            EXPECT_EQ(r.n, c.frames);
            EXPECT_EQ(r.rampLength, c.rampFrames);
            EXPECT_EQ(r.count, c.count);
            EXPECT_EQ(r.source, held.source);
            // The addresses of the arrays are compared, not their contents: the generic must get
            // the caller's own arrays, since with more than eight outputs it writes into the
            // gains.
            EXPECT_EQ(r.destinations, held.outputs.data());
            EXPECT_EQ(r.gains, held.gains.data());
            EXPECT_EQ(r.steps, held.steps.data());
            if (operation != Operation::split)
            {
                EXPECT_EQ(r.thru, held.thru);
            }
            if (operation == Operation::thru)
            {
                EXPECT_EQ(r.thruGain, 0.75f);
                EXPECT_EQ(r.thruStep, -0.03125f);
            }
            if (operation == Operation::thruPeak)
            {
                EXPECT_EQ(r.peak, &held.peak);
            }
            // The module itself wrote nothing.
            for (int32 b = 1; b < 2 + c.count; ++b)
                EXPECT_TRUE(held.buffers.unwritten(b)) << "buffer " << b;
            EXPECT_TRUE(held.buffers.guardsIntact());
            // Neither the gains nor the peak may have been advanced before the call was handed on,
            // or the generic would start from the wrong values.
            EXPECT_EQ(held.gains, gainsBefore);
            EXPECT_EQ(held.peak, 0.25f);
        }

    // Within the limits nothing is forwarded, and a negative count is none.
    for (Operation operation : {Operation::split, Operation::thru, Operation::thruPeak})
        for (int32 count : {0, -3, 1, 8})
        {
            SCOPED_TRACE(std::string(operationName(operation)) + ", count " + std::to_string(count));
            // For a count of -3 the buffers are made as for none, while the call below still
            // receives -3.
            HeldCall held(count, 24);
            generic.calls = 0;
            EXPECT_TRUE(held.call(*module, operation, 22, 8, count));
            EXPECT_EQ(generic.calls, 0);
            EXPECT_TRUE(held.buffers.guardsIntact());
            // The two routines with a thru write it even when there are no outputs; the split must
            // leave that buffer as it was.
            EXPECT_EQ(held.buffers.unwritten(1), operation == Operation::split) << "the thru";
        }
    module->release();
}

// The held call has two real outputs and its thru, but the count passed is 0 or -1. A module that
// ignored the count would therefore write into buffers 1 to 3, where the check can see it.
TEST(VelmoraModule, SplitWithoutOutputsTouchesNoBuffer)
{
    Library library;
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);
    for (int32 count : {0, -1})
    {
        HeldCall held(2, 16);
        EXPECT_TRUE(module->splitChannels(16, 8, held.source, held.outputs.data(), held.gains.data(),
                                          held.steps.data(), count));
        for (int32 b = 1; b < 4; ++b)
            EXPECT_TRUE(held.buffers.unwritten(b)) << "buffer " << b;
        EXPECT_TRUE(held.buffers.guardsIntact());
        EXPECT_EQ(generic.calls, 0);
    }
    module->release();
}

// Every unrolled body: with c outputs each one is what a call with that
// output alone gives; outputs that are one buffer end with output 0's
// samples, and a thru on the same buffer with the thru's (the order of
// writes is highest output first, the thru last).
TEST(VelmoraModule, EachCountGivesEveryOutputTheOneOutputResultInItsOrderOfWrites)
{
    Library library;
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);
    for (Operation operation : {Operation::split, Operation::thru, Operation::thruPeak})
        for (int32 count = 1; count <= 8; ++count)
        {
            SCOPED_TRACE(std::string(operationName(operation)) + ", count " + std::to_string(count));
            Call call;
            call.operation = operation;
            // 24 of the 45 frames ramp and 21 hold, and the odd length leaves a remainder after
            // the whole blocks. One call thus passes through the ramp, the constant part and the
            // tail.
            call.frames = 45;
            call.rampFrames = 24;
            call.count = count;
            call.thruGain = 0.3f;
            call.thruStep = 0.0173f;
            call.peak = 0.125f;
            call.source = awkwardSource(call.frames, static_cast<uint32_t>(count));
            for (int32 c = 0; c < count; ++c)
            {
                // Each output has its own gain and step: the gains fall from 0.9 and turn negative
                // from output 5 on (-0.15), and the steps alternate in sign. Two outputs mixed up
                // in an unrolled body would therefore give different samples.
                call.gains.push_back(0.9f - 0.21f * static_cast<float>(c));
                call.steps.push_back(0.0031f * static_cast<float>(c + 1) * (c % 2 ? -1.0f : 1.0f));
            }
            const Outcome all = runSplit(*module, call);
            EXPECT_TRUE(all.guardsIntact);
            EXPECT_TRUE(all.gainsUnchanged && all.stepsUnchanged);
            for (int32 c = 0; c < count; ++c)
            {
                // Keeps the source, ramp, thru and peak of the full call and replaces only the
                // outputs. The thru and the peak must come out the same too, as they may not
                // depend on how many outputs are written beside them.
                Call alone = call;
                alone.count = 1;
                alone.gains = {call.gains[static_cast<std::size_t>(c)]};
                alone.steps = {call.steps[static_cast<std::size_t>(c)]};
                const Outcome one = runSplit(*module, alone);
                EXPECT_EQ(firstDifference(all.result.outputs[static_cast<std::size_t>(c)], one.result.outputs[0]), -1)
                    << "output " << c;
                EXPECT_EQ(firstDifference(all.result.thru, one.result.thru), -1);
                EXPECT_EQ(bitsOf(all.result.peak), bitsOf(one.result.peak));
            }

            // Every output on one buffer, then the thru on it too.
            for (bool thruToo : {false, true})
            {
                // Without a thru argument there is nothing to put on the shared buffer.
                if (thruToo && operation == Operation::split) continue;
                GuardedBuffers buffers(2, call.frames);
                std::copy(call.source.begin(), call.source.end(), buffers.at(0));
                // The same pointer count times over, so that what remains in the buffer tells who
                // wrote last. With three outputs the order is 2, 1, 0, and output 0's samples
                // stay.
                std::vector<float*> outputs(static_cast<std::size_t>(count), buffers.at(1));
                // The routines take the gains through a writable pointer, so they get a copy, and
                // the call's own gains stay as they were for the second pass.
                std::vector<float> gains = call.gains;
                float peak = call.peak;
                // Otherwise the thru has a buffer of its own.
                GuardedBuffers own(1, call.frames);
                float* thru = thruToo ? buffers.at(1) : own.at(0);
                if (operation == Operation::split)
                    module->splitChannels(call.frames, call.rampFrames, buffers.at(0), outputs.data(), gains.data(),
                                          call.steps.data(), count);
                else if (operation == Operation::thru)
                    module->splitChannelsThru(call.frames, call.rampFrames, buffers.at(0), thru, outputs.data(),
                                              gains.data(), call.steps.data(), count, call.thruGain, call.thruStep);
                else
                    module->splitChannelsThruPeak(call.frames, call.rampFrames, buffers.at(0), thru, outputs.data(),
                                                  gains.data(), call.steps.data(), count, &peak);
                const std::vector<float> shared(buffers.at(1), buffers.at(1) + call.frames);
                // The result of the separate buffers serves as the reference: the thru's samples
                // when it shares the buffer, output 0's otherwise.
                EXPECT_EQ(firstDifference(shared, thruToo ? all.result.thru : all.result.outputs[0]), -1)
                    << (thruToo ? "the thru is written last" : "output 0 is written last");
            }
        }
    EXPECT_EQ(generic.calls, 0);
    module->release();
}

// An output or the thru on the source buffer: each block's source samples
// are read before any of its outputs is written.
TEST(VelmoraModule, AnOutputOrTheThruOnTheSourceGivesTheSamplesOfTheCallOutOfPlace)
{
    Library library;
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);
    // With a ramp of 16 the call has 14 constant frames after it, so overlap is tried in both
    // parts and in a tail shorter than a block.
    const int32 frames = 30, count = 3;
    for (Operation operation : {Operation::split, Operation::thru, Operation::thruPeak})
        for (int32 onSource : {0, 2, -1}) // an output's index, -1 the thru
        {
            if (onSource < 0 && operation == Operation::split) continue;
            SCOPED_TRACE(std::string(operationName(operation)) + ", on the source: " + std::to_string(onSource));
            Call call;
            call.operation = operation;
            call.frames = frames;
            call.rampFrames = 16;
            call.count = count;
            call.gains = {0.5f, -1.25f, 0.8f};
            call.steps = {0.01f, 0.0f, -0.02f};
            call.thruGain = 1.0f;
            call.thruStep = -1.0f / 16.0f;
            call.peak = 0.0f;
            call.source = awkwardSource(frames, 11);
            // The reference comes from separate buffers, because the call in place destroys the
            // source it would otherwise be checked against.
            const Outcome apart = runSplit(*module, call);

            GuardedBuffers buffers(2 + count, frames);
            std::copy(call.source.begin(), call.source.end(), buffers.at(0));
            std::vector<float*> outputs;
            // The chosen output takes buffer 0, and its usual buffer stays unused. With -1 no
            // index matches, and the thru goes onto the source instead.
            for (int32 c = 0; c < count; ++c)
                outputs.push_back(c == onSource ? buffers.at(0) : buffers.at(2 + c));
            float* thru = onSource < 0 ? buffers.at(0) : buffers.at(1);
            std::vector<float> gains = call.gains;
            float peak = call.peak;
            if (operation == Operation::split)
                module->splitChannels(frames, call.rampFrames, buffers.at(0), outputs.data(), gains.data(),
                                      call.steps.data(), count);
            else if (operation == Operation::thru)
                module->splitChannelsThru(frames, call.rampFrames, buffers.at(0), thru, outputs.data(), gains.data(),
                                          call.steps.data(), count, call.thruGain, call.thruStep);
            else
                module->splitChannelsThruPeak(frames, call.rampFrames, buffers.at(0), thru, outputs.data(),
                                              gains.data(), call.steps.data(), count, &peak);
            for (int32 c = 0; c < count; ++c)
            {
                // Read through the pointer that was passed, so for the chosen output this is the
                // former source buffer.
                const std::vector<float> got(outputs[static_cast<std::size_t>(c)],
                                             outputs[static_cast<std::size_t>(c)] + frames);
                EXPECT_EQ(firstDifference(got, apart.result.outputs[static_cast<std::size_t>(c)]), -1)
                    << "output " << c;
            }
            if (operation != Operation::split)
            {
                const std::vector<float> got(thru, thru + frames);
                EXPECT_EQ(firstDifference(got, apart.result.thru), -1) << "the thru";
            }
            if (operation == Operation::thruPeak)
            {
                // The peak has to match as well, although the source samples have been overwritten
                // by the end of the call.
                EXPECT_EQ(bitsOf(peak), bitsOf(apart.result.peak));
            }
            EXPECT_TRUE(buffers.guardsIntact());
        }
    module->release();
}

} // namespace
