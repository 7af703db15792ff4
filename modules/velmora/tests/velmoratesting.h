/*
 * Runs one split call on the loaded module and works out the same call in plain loops, so that a
 * test can compare the two bit for bit. A Call holds the arguments; runSplit lays them out in
 * GuardedBuffers, calls the splitter and copies everything back into an Outcome, while modelSplit
 * turns the same Call into a Result. Library::make wraps the splitter a test hands it, often a
 * RecordingSplitter, which notes what reaches it. The Library must outlive the objects it made,
 * because its destructor closes the code they run on.
 */
#pragma once
// What the module's tests share: the module opened from its build folder,
// buffers with guards around them, a scalar model of the module's order of
// arithmetic, and stand-ins for the program's generic splitter.

#include "audio/dsp/optchannelsplitter.h"
#include "testsupport/testsupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace VelmoraTesting
{

using CheckEntry = int32 (*)();
using CreateEntry = BaseModule* (*)(BaseModule*, int32);

// The folder the build put velmora.bundle in, absolute.
inline std::string moduleFolder()
{
    // An absolute path keeps the later dlopen independent of the working directory.
    return std::filesystem::absolute(QuivraTesting::besideProgram(QUIVRA_VELMORA_FOLDER)).lexically_normal().string();
}

inline std::string moduleCode()
{
    return moduleFolder() + "/velmora.bundle/Contents/x86_64-linux/velmora.so";
}

// The module library opened at a path, with its two entries.
class Library
{
public:
    explicit Library(const std::string& path = moduleCode())
    {
        // RTLD_NOW resolves the symbols at once, so an unresolved function makes the opening fail
        // here rather than at its first call. RTLD_LOCAL keeps the module's names out of the
        // lookups of other libraries.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        // A name that is not exported gives null, which isOpen reports just like a library that
        // failed to load.
        check = reinterpret_cast<CheckEntry>(dlsym(handle, "CheckOptChannelSplitter"));
        create = reinterpret_cast<CreateEntry>(dlsym(handle, "CreateOptChannelSplitter"));
    }
    ~Library()
    {
        // May unmap the module's code, so its objects have to be released before this runs.
        if (handle) dlclose(handle);
    }
    // A copy would close the same handle a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool isOpen() const { return handle && check && create; }

    // A module object around `generic` after the check ran; null when the
    // module refuses.
    OptChannelSplitter* make(OptChannelSplitter* generic)
    {
        // The order matters: `create` is reached only once the check has answered 2.
        if (!isOpen() || check() != 2) return nullptr;
        // The cast is unchecked and relies on the entry returning an OptChannelSplitter; a null
        // stays null through it.
        return static_cast<OptChannelSplitter*>(create(generic, 0));
    }

    void* handle = nullptr;
    CheckEntry check = nullptr;
    CreateEntry create = nullptr;
};

// Comparing bits tells -0 from 0 and lets a NaN equal itself, neither of which a float comparison
// does.
inline uint32_t bitsOf(float x)
{
    return std::bit_cast<uint32_t>(x);
}

inline float floatOf(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Buffers of 16-byte aligned floats in one arena, each with guard floats
// before and after it: a write outside a buffer shows in its guards.
class GuardedBuffers
{
public:
    // In floats, on each side of a buffer. It has to stay a multiple of four, or the buffers would
    // lose their 16-byte alignment.
    static constexpr int32 kGuard = 8;
    static constexpr uint32_t kGuardBits = 0x7fa5a5a5; // a NaN no routine produces
    // Also a NaN, with bits different from the guard's, so a frame that was never written can be
    // told from one that was.
    static constexpr uint32_t kUnwrittenBits = 0xffc0dead;

    // For 10 frames the stride is 12 + 16 = 28 floats. Buffer 1 then starts at float 28 + 8 = 36,
    // a multiple of four and so still aligned.
    GuardedBuffers(int32 buffers, int32 frames) : count(buffers), stride(roundUp(frames) + 2 * kGuard), frames(frames)
    {
        const std::size_t floats = static_cast<std::size_t>(stride) * static_cast<std::size_t>(count) + 4;
        // The size is rounded up because aligned_alloc wants a multiple of the alignment: four
        // floats make 16 bytes.
        memory = static_cast<float*>(std::aligned_alloc(16, roundUp(static_cast<int32>(floats)) * sizeof(float)));
        // The whole arena is filled with guards first and the frames are overwritten afterwards.
        // The padding behind an uneven frame count therefore stays guard: with 10 frames, floats
        // 10 and 11 catch a write that rounds the length up to 12.
        for (std::size_t i = 0; i < floats; ++i)
            memory[i] = floatOf(kGuardBits);
        for (int32 b = 0; b < count; ++b)
            for (int32 i = 0; i < frames; ++i)
                at(b)[i] = floatOf(kUnwrittenBits);
    }
    ~GuardedBuffers() { std::free(memory); }
    GuardedBuffers(const GuardedBuffers&) = delete;
    GuardedBuffers& operator=(const GuardedBuffers&) = delete;

    float* at(int32 buffer) const { return memory + static_cast<std::ptrdiff_t>(buffer) * stride + kGuard; }

    // Every guard float as written.
    bool guardsIntact() const
    {
        for (int32 b = 0; b < count; ++b)
        {
            for (int32 i = -kGuard; i < 0; ++i)
                if (bitsOf(at(b)[i]) != kGuardBits) return false;
            // Starts right behind the last frame, not at the rounded length. For 10 frames and a
            // stride of 28 it covers floats 10 to 19.
            for (int32 i = frames; i < stride - kGuard; ++i)
                if (bitsOf(at(b)[i]) != kGuardBits) return false;
        }
        return true;
    }

    // True if no frame of the buffer has changed, and so also for a buffer of zero frames.
    bool unwritten(int32 buffer) const
    {
        for (int32 i = 0; i < frames; ++i)
            if (bitsOf(at(buffer)[i]) != kUnwrittenBits) return false;
        return true;
    }

private:
    // Up to the next multiple of four: 10 becomes 13 and the mask leaves 12, while 12 stays 12.
    static int32 roundUp(int32 n) { return (n + 3) & ~3; }

    int32 count;
    // Distance between the starts of two buffers in floats, both guards included.
    int32 stride;
    int32 frames;
    float* memory = nullptr;
};

enum class Operation
{
    split,    // splitChannels
    thru,     // splitChannelsThru
    thruPeak, // splitChannelsThruPeak
};

// The table test writes these names as the first word of each case for the numpy model, so they
// are part of that file's format.
inline const char* operationName(Operation operation)
{
    switch (operation)
    {
    case Operation::split:
        return "splitChannels";
    case Operation::thru:
        return "splitChannelsThru";
    case Operation::thruPeak:
        return "splitChannelsThruPeak";
    }
    return "?";
}

// One call's arguments by value.
struct Call
{
    Operation operation = Operation::split;
    int32 frames = 0;
    int32 rampFrames = 0;
    int32 count = 0;
    // Each holds `count` values, which modelSplit reads without a check. A negative count is
    // treated as zero there.
    std::vector<float> gains, steps;
    float thruGain = 0.0f, thruStep = 0.0f, peak = 0.0f;
    // Needs at least `frames` samples.
    std::vector<float> source;
};

// The result of a call: each output, the thru, the peak after it.
struct Result
{
    std::vector<std::vector<float>> outputs;
    // Empty for splitChannels, and the code here uses that to tell whether there is a thru at all.
    std::vector<float> thru;
    float peak = 0.0f;
    bool answer = false;
};

// The module's arithmetic one lane at a time: four-lane gains that start at
// g - 3s .. g and grow by 4s before each block, the gain after the ramp
// rounded once from g + s x rampFrames, the peak kept per lane over the
// blocks and folded lane 0 first before the tail.
inline Result modelSplit(const Call& call)
{
    Result result;
    result.answer = true;
    const int32 n = call.frames;
    const int32 count = std::max(call.count, 0);
    result.outputs.assign(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(n)));
    if (call.operation != Operation::split) result.thru.assign(static_cast<std::size_t>(n), 0.0f);
    result.peak = call.peak;
    // Without outputs or a thru nothing is left to compute, and the peak goes back as it came.
    if (call.operation == Operation::split && count == 0) return result;

    bool ramping = false;
    // One nonzero step puts all outputs on the ramp path. NaN compares unequal to zero, so it
    // counts as a step as well.
    for (int32 c = 0; c < count; ++c)
        if (call.steps[static_cast<std::size_t>(c)] != 0.0f) ramping = true;
    // splitChannelsThru keeps the ramp length even when the output steps are all zero, because its
    // thru has a step of its own. The other two routines drop it in that case.
    const int32 r = ramping || call.operation == Operation::thru ? call.rampFrames : 0;

    // Each value is computed in long double and rounded to float once. For g = 0 and s = 0.125 the
    // lanes are -0.375, -0.25, -0.125 and 0 with an increment of 0.5, so the first block gets
    // 0.125, 0.25, 0.375 and 0.5.
    auto lanesOf = [](float g, float s, float lanes[4], float& increment)
    {
        const long double lg = g, ls = s;
        lanes[0] = static_cast<float>(lg - 3.0L * ls);
        lanes[1] = static_cast<float>(lg - 2.0L * ls);
        lanes[2] = static_cast<float>(lg - ls);
        lanes[3] = g;
        increment = static_cast<float>(4.0L * ls);
    };
    // Taken from the start gain, not from the last lane, so it can differ in its last bits from
    // where the repeated sums arrive.
    auto endOf = [&](float g, float s)
    { return static_cast<float>(static_cast<long double>(g) + static_cast<long double>(s) * call.rampFrames); };

    struct Gain
    {
        float lanes[4];
        float increment;
        float steady;
        bool ramps;
    };
    // The extra entry at the end is the thru's.
    std::vector<Gain> gains(static_cast<std::size_t>(count) + 1);
    for (int32 c = 0; c < count; ++c)
    {
        Gain& gain = gains[static_cast<std::size_t>(c)];
        const float g = call.gains[static_cast<std::size_t>(c)], s = call.steps[static_cast<std::size_t>(c)];
        gain.ramps = ramping;
        if (ramping)
        {
            lanesOf(g, s, gain.lanes, gain.increment);
            gain.steady = endOf(g, s);
        }
        else
        {
            // Constant outputs get their gain in the lanes too, because the ramp phase reads the
            // lanes even when only the thru is ramping.
            for (float& lane : gain.lanes)
                lane = g;
            gain.increment = 0.0f;
            gain.steady = g;
        }
    }
    Gain& thruGain = gains.back();
    thruGain.ramps = true;
    lanesOf(call.thruGain, call.thruStep, thruGain.lanes, thruGain.increment);
    thruGain.steady = endOf(call.thruGain, call.thruStep);

    // Each lane starts from the incoming peak, so a lane that sees nothing larger hands that same
    // value back.
    float lanePeak[4] = {call.peak, call.peak, call.peak, call.peak};
    float running = call.peak;
    const int32 blocks = n & ~3;
    auto block = [&](int32 i, bool inRamp)
    {
        for (int32 j = 0; j < 4; ++j)
        {
            const float x = call.source[static_cast<std::size_t>(i + j)];
            const float a = std::fabs(x);
            if (a > lanePeak[j]) lanePeak[j] = a;
        }
        for (int32 c = 0; c < count; ++c)
        {
            Gain& gain = gains[static_cast<std::size_t>(c)];
            for (int32 j = 0; j < 4; ++j)
            {
                // The increment comes before the product, so the first frame already has g + s and
                // the last ramp frame g + s x rampFrames, apart from rounding.
                if (inRamp && gain.ramps) gain.lanes[j] = gain.lanes[j] + gain.increment;
                const float g = inRamp ? gain.lanes[j] : gain.steady;
                result.outputs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i + j)] =
                    call.source[static_cast<std::size_t>(i + j)] * g;
            }
        }
        for (int32 j = 0; j < 4 && !result.thru.empty(); ++j)
        {
            const float x = call.source[static_cast<std::size_t>(i + j)];
            // Copied without a product, so the sample keeps its bits.
            if (call.operation == Operation::thruPeak)
                result.thru[static_cast<std::size_t>(i + j)] = x;
            else
            {
                if (inRamp) thruGain.lanes[j] = thruGain.lanes[j] + thruGain.increment;
                result.thru[static_cast<std::size_t>(i + j)] = x * (inRamp ? thruGain.lanes[j] : thruGain.steady);
            }
        }
    };
    int32 i = 0;
    // Goes in whole blocks, so the ramp length should be a multiple of four and no longer than the
    // call: 8 of 10 frames gives two ramp blocks and leaves the tail at 8.
    for (; i < r; i += 4)
        block(i, true);
    for (; i < blocks; i += 4)
        block(i, false);
    // The strict comparison lets the earlier value win a tie, which also keeps the sign of a zero
    // peak.
    for (const float lane : lanePeak)
        if (lane > running) running = lane;
    // At most three frames are left when the ramp ends within the whole blocks. They get the
    // steady gain, even right after a ramp.
    for (; i < n; ++i)
    {
        const float x = call.source[static_cast<std::size_t>(i)];
        if (std::fabs(x) > running) running = std::fabs(x);
        for (int32 c = 0; c < count; ++c)
            result.outputs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                x * gains[static_cast<std::size_t>(c)].steady;
        if (!result.thru.empty())
            result.thru[static_cast<std::size_t>(i)] = call.operation == Operation::thruPeak ? x : x * thruGain.steady;
    }
    if (call.operation == Operation::thruPeak) result.peak = running;
    return result;
}

// Runs the call on a splitter with every buffer guarded; `guardsIntact`
// and the arrays' state after it are reported beside the result.
struct Outcome
{
    Result result;
    bool guardsIntact = false;
    bool gainsUnchanged = false;
    bool stepsUnchanged = false;
    // The gains as the call left them, for a test that expects them to be written.
    std::vector<float> gainsAfter;
};

inline Outcome runSplit(OptChannelSplitter& splitter, const Call& call)
{
    const int32 count = std::max(call.count, 0);
    // Buffer 0 the source, 1 the thru, then the outputs.
    GuardedBuffers buffers(2 + count, std::max(call.frames, 1));
    for (int32 i = 0; i < call.frames; ++i)
        buffers.at(0)[i] = call.source[static_cast<std::size_t>(i)];
    std::vector<float*> outputs;
    for (int32 c = 0; c < count; ++c)
        outputs.push_back(buffers.at(2 + c));
    // The splitter gets copies, so a write to the gains or steps shows against the untouched call
    // afterwards.
    std::vector<float> gains = call.gains, steps = call.steps;
    float peak = call.peak;
    // Without outputs all three tables go in as null, while the count is passed below exactly as
    // the case gives it, even when negative.
    float* const* table = count ? outputs.data() : nullptr;
    float* gainTable = count ? gains.data() : nullptr;
    const float* stepTable = count ? steps.data() : nullptr;

    Outcome run;
    switch (call.operation)
    {
    case Operation::split:
        run.result.answer =
            splitter.splitChannels(call.frames, call.rampFrames, buffers.at(0), table, gainTable, stepTable, call.count);
        break;
    case Operation::thru:
        run.result.answer = splitter.splitChannelsThru(call.frames, call.rampFrames, buffers.at(0), buffers.at(1),
                                                       table, gainTable, stepTable, call.count, call.thruGain,
                                                       call.thruStep);
        break;
    case Operation::thruPeak:
        run.result.answer = splitter.splitChannelsThruPeak(call.frames, call.rampFrames, buffers.at(0),
                                                           buffers.at(1), table, gainTable, stepTable, call.count,
                                                           &peak);
        break;
    }
    // Copied out here because the arena is freed when this function returns.
    for (int32 c = 0; c < count; ++c)
        run.result.outputs.emplace_back(buffers.at(2 + c), buffers.at(2 + c) + call.frames);
    if (call.operation != Operation::split) run.result.thru.assign(buffers.at(1), buffers.at(1) + call.frames);
    run.result.peak = peak;
    run.guardsIntact = buffers.guardsIntact();
    auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (bitsOf(a[i]) != bitsOf(b[i])) return false;
        return true;
    };
    run.gainsUnchanged = sameBits(gains, call.gains);
    run.gainsAfter = gains;
    run.stepsUnchanged = sameBits(steps, call.steps);
    return run;
}

// The first sample where two buffers differ in their bits, -1 for none.
inline int32 firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // A difference in length counts as a difference at frame 0, even if the shared part agrees.
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i])) return static_cast<int32>(i);
    return -1;
}

// A source block of awkward values: neither round nor small.
inline std::vector<float> awkwardSource(int32 frames, uint32_t seed = 1)
{
    std::vector<float> source(static_cast<std::size_t>(std::max(frames, 0)));
    // Unsigned arithmetic wraps by definition, so a seed gives the same samples on every run.
    uint32_t state = seed * 2654435761u + 12345u;
    for (float& x : source)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits less 2^23 lie from -2^23 up to 2^23 - 1, which a float holds exactly.
        // Scaling brings the samples within 0.97 of zero: upper bits of 0 give -0.97 and 2^23
        // gives 0.
        x = static_cast<float>(static_cast<int32>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 23) * 0.97f;
    }
    return source;
}

// A generic splitter that records the calls it receives and how often it is
// released; its routines write nothing and answer `answer`.
class RecordingSplitter final : public OptChannelSplitter
{
public:
    struct Received
    {
        // 0, 1 and 2 follow the order of Operation; -1 means that no call has arrived yet.
        int operation = -1;
        int32 n = 0, rampLength = 0, count = 0;
        // The pointers are kept as received, so a test can compare addresses. Reading through them
        // is valid only while the caller's buffers live.
        const float* source = nullptr;
        float* thru = nullptr;
        float* const* destinations = nullptr;
        float* gains = nullptr;
        const float* steps = nullptr;
        float thruGain = 0.0f, thruStep = 0.0f;
        float* peak = nullptr;
    };

    // Counts and deletes nothing, so the object can live on the stack and still be asked for its
    // count afterwards.
    void release() override { ++releases; }
    int32 getOptimisation() override { return 0; }
    int32 getReserved() override { return 0; }
    bool splitChannels(int32 n, int32 rampLength, const float* source, float* const* destinations, float* gains,
                       const float* steps, int32 count) QUIVRA_NONBLOCKING override
    {
        // The values follow the field order of Received, where `count` comes before the pointers,
        // unlike in the parameter list. Each call replaces the record of the one before.
        received = {0, n, rampLength, count, source, nullptr, destinations, gains, steps, 0.0f, 0.0f, nullptr};
        ++calls;
        return answer;
    }
    bool splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                           float* const* destinations, float* gains, const float* steps, int32 count,
                           float thruGain, float thruStep) QUIVRA_NONBLOCKING override
    {
        received = {1, n, rampLength, count, source, thru, destinations, gains, steps, thruGain, thruStep, nullptr};
        ++calls;
        return answer;
    }
    bool splitChannelsThruPeak(int32 n, int32 rampLength, const float* source, float* thru,
                               float* const* destinations, float* gains, const float* steps, int32 count,
                               float* peak) QUIVRA_NONBLOCKING override
    {
        received = {2, n, rampLength, count, source, thru, destinations, gains, steps, 0.0f, 0.0f, peak};
        ++calls;
        return answer;
    }

    Received received;
    int calls = 0;
    int releases = 0;
    // A test may set this to false to see what becomes of a refusal by the generic splitter.
    bool answer = true;
};

} // namespace VelmoraTesting
