// A block split by frame range: the bus's sum in parts is the whole block's
// mix-down sample for sample, over odd frame counts and any number of
// parts, and a split slot shared by real threads hands every part to
// exactly one of them. The schedule's side is in the workers' tests.

#include "audio/buses/qebopbus.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebmpframesplit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// Values of all magnitudes and both signs, zeros of both signs among them,
// so that any change in the order of the additions shows in the last bits.
std::vector<float> fsplitNoise(int32 frames, uint32 seed)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    uint32 state = seed * 2654435761u + 1u;
    for (float& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        const int32 exponent = static_cast<int32>(state >> 27) - 16;
        const float mantissa = static_cast<float>(state & 0xffffu) / 65536.0f - 0.5f;
        sample = (state & 0x3f0000u) == 0 ? ((state & 1u) ? -0.0f : 0.0f) : std::ldexp(mantissa, exponent);
    }
    return samples;
}

struct FsplitRanges
{
    std::vector<std::vector<float>> sources;
    std::vector<const float*> list;
};

FsplitRanges fsplitSources(int32 count, int32 frames)
{
    FsplitRanges made;
    for (int32 k = 0; k < count; ++k)
        made.sources.push_back(fsplitNoise(frames, static_cast<uint32>(k * 7 + frames)));
    for (const std::vector<float>& source : made.sources)
        made.list.push_back(source.data());
    return made;
}

} // namespace

TEST(FrameSplit, TheSumInPartsIsTheWholeMixDownBitForBit)
{
    for (int32 frames : {1, 7, 15, 17, 63, 255, 256, 257, 383, 1023, 4095, 4096, 4097})
        for (int32 count : {1, 2, 3, 4, 5, 8, 9, 32, 61})
        {
            const FsplitRanges made = fsplitSources(count, frames);
            std::vector<float> whole(static_cast<size_t>(frames), 1.0f);
            Brisolde::instance().mixDown(frames, made.list.data(), whole.data(), count, 1.0f);
            for (int32 parts : {1, 2, 3, 4, 5, 7, 8, 31, 32})
            {
                std::vector<float> split(static_cast<size_t>(frames), 2.0f);
                // Parts cover the block once, in order, each from a multiple of 16.
                int32 at = 0;
                for (int32 k = 0; k < parts; ++k)
                {
                    const int32 from = QebMpFrameSplit::boundary(frames, parts, k);
                    const int32 to = QebMpFrameSplit::boundary(frames, parts, k + 1);
                    ASSERT_EQ(from, at) << frames << " frames, part " << k << " of " << parts;
                    ASSERT_LE(from, to);
                    EXPECT_EQ(from % QebMpFrameSplit::kAlign, 0);
                    QebOpBus::mixRange(made.list.data(), count, split.data(), from, to);
                    at = to;
                }
                ASSERT_EQ(at, frames);
                EXPECT_EQ(std::memcmp(split.data(), whole.data(), whole.size() * sizeof(float)), 0)
                    << frames << " frames, " << count << " sources, " << parts << " parts";
            }
        }
}

// A bus whose target is one of its own sources (a channel summed in place)
// reads that source's samples before any of its sums is written, at every
// place in the list and across the parts.
TEST(FrameSplit, ASourceThatIsTheTargetIsReadBeforeTheSumReplacesIt)
{
    for (int32 frames : {300, 1000, 9000})
        for (int32 count : {1, 5, 9})
            for (int32 place : {0, count / 2, count - 1})
            {
                FsplitRanges made = fsplitSources(count, frames);
                std::vector<float> whole(static_cast<size_t>(frames));
                Brisolde::instance().mixDown(frames, made.list.data(), whole.data(), count, 1.0f);
                float* target = made.sources[static_cast<size_t>(place)].data();
                for (int32 k = 0; k < 3; ++k)
                    QebOpBus::mixRange(made.list.data(), count, target,
                                       QebMpFrameSplit::boundary(frames, 3, k),
                                       QebMpFrameSplit::boundary(frames, 3, k + 1));
                EXPECT_EQ(std::memcmp(target, whole.data(), whole.size() * sizeof(float)), 0)
                    << frames << " frames, " << count << " sources, the target at " << place;
            }
}

namespace
{

struct FsplitJob
{
    const float* const* list = nullptr;
    int32 count = 0;
    float* target = nullptr;
    // How often each frame was written.
    std::atomic<int32>* writes = nullptr;
    std::atomic<int32> parts{0};
};

void fsplitPart(void* context, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    auto* job = static_cast<FsplitJob*>(context);
    QebOpBus::mixRange(job->list, job->count, job->target, from, to);
    for (int32 i = from; i < to; ++i)
        job->writes[i].fetch_add(1, std::memory_order_relaxed);
    job->parts.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

TEST(FrameSplit, HelpersOnASlotTakeEveryPartOnceAndLeaveWhenTheUnitCloses)
{
    constexpr int32 kHelpers = 3;
    constexpr int32 kBlocks = 300;
    QebMpSplitSlot slot;
    std::atomic<uint32> block{0};
    std::atomic<bool> done{false};
    // The last block each helper left. As in the engine, where a phase's
    // threads meet before the next block, no block begins before every
    // helper left the one before: a helper that entered a block already
    // closed would wait for a close that never comes.
    std::atomic<uint32> left[kHelpers] = {};
    std::vector<std::thread> helpers;
    for (int32 h = 0; h < kHelpers; ++h)
        helpers.emplace_back(
            [&, h]
            {
                uint32 seen = 0;
                while (!done.load())
                {
                    const uint32 now = block.load();
                    if (now == seen)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // Polling briefly for the next job; every other helper
                    // takes only what is offered when it looks.
                    slot.help(now, h % 2 == 0 ? QebMpSplitSlot::kHelpPolls : 0);
                    seen = now;
                    left[h].store(now);
                }
            });
    // Each helper leaves a closed block at once; the bound is for a machine
    // that gives the helpers no processor for a long time.
    const auto helpersLeft = [&](uint32 b)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (const std::atomic<uint32>& at : left)
            while (at.load() != b)
            {
                if (std::chrono::steady_clock::now() > end) return false;
                std::this_thread::yield();
            }
        return true;
    };
    int64 wrong = 0;
    for (int32 b = 1; b <= kBlocks; ++b)
    {
        // Odd lengths, two jobs a block, as a unit with two sums would offer.
        const int32 frames = 257 + 37 * (b % 100);
        const FsplitRanges made = fsplitSources(5, frames);
        std::vector<float> whole(static_cast<size_t>(frames));
        Brisolde::instance().mixDown(frames, made.list.data(), whole.data(), 5, 1.0f);
        block.store(static_cast<uint32>(b));
        for (int32 job = 0; job < 2; ++job)
        {
            std::vector<float> split(static_cast<size_t>(frames), 3.0f);
            std::vector<std::atomic<int32>> writes(static_cast<size_t>(frames));
            FsplitJob context;
            context.list = made.list.data();
            context.count = 5;
            context.target = split.data();
            context.writes = writes.data();
            slot.run(frames, kHelpers + 1, &fsplitPart, &context);
            // Every part was done before the runner returned, each once.
            EXPECT_EQ(context.parts.load(), kHelpers + 1);
            for (const std::atomic<int32>& count : writes)
                if (count.load() != 1) ++wrong;
            if (std::memcmp(split.data(), whole.data(), whole.size() * sizeof(float)) != 0) ++wrong;
        }
        slot.close(static_cast<uint32>(b));
        if (!helpersLeft(static_cast<uint32>(b)))
        {
            ADD_FAILURE() << "a helper stayed in block " << b << " after it closed";
            break;
        }
    }
    done.store(true);
    for (std::thread& helper : helpers)
        helper.join();
    EXPECT_EQ(wrong, 0);

    // Without a schedule the part runs whole on the caller.
    const FsplitRanges made = fsplitSources(2, 1000);
    std::vector<float> target(1000);
    std::vector<std::atomic<int32>> writes(1000);
    FsplitJob context;
    context.list = made.list.data();
    context.count = 2;
    context.target = target.data();
    context.writes = writes.data();
    QebMpFrameSplit::run(nullptr, &context, 1000, &fsplitPart, &context);
    EXPECT_EQ(context.parts.load(), 1);
}
