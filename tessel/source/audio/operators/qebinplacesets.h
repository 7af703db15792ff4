#pragma once
// Whether an operator's output pin 0 has nothing to write of its own: every
// channel is bufferless, unused, or the very buffer its input reads. A chain
// mostly works in place, so an operator that keeps its signal as it is (unity
// gain, no sends) can then skip the block's channel loop, in which every
// buffer and flag is a load of its own.
//
// The answer is kept per buffer set and renewed from the operator's tables
// and flags whenever they change (`QebOperator::tablesChanged`); a block
// tests the bit of the set whose tables are in use (`tablesSet`).

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <algorithm>
#include <memory>
#include <vector>

struct QebInPlaceSets
{
    // [set][pin] -> channel table, as the operator keeps its pins.
    using Tables = std::vector<std::vector<std::unique_ptr<float*[]>>>;
    static constexpr int32 kMostSets = 32;

    // Every channel below `channels` of output pin 0, in every set, against
    // input pin 0, whose channels from `inputChannels` on cannot be shared.
    void find(const Tables& in, const Tables& out, const uint8* used, int32 channels, int32 inputChannels)
    {
        sets = 0;
        if (!used) return;
        const size_t count = std::min({in.size(), out.size(), static_cast<size_t>(kMostSets)});
        for (size_t s = 0; s < count; ++s)
        {
            const float* const* inputs = in[s].empty() ? nullptr : in[s][0].get();
            float* const* outputs = out[s].empty() ? nullptr : out[s][0].get();
            bool inPlace = true;
            for (int32 c = 0; c < channels && inPlace; ++c)
            {
                const float* output = outputs ? outputs[c] : nullptr;
                const float* input = inputs && c < inputChannels ? inputs[c] : nullptr;
                inPlace = !output || !used[c] || output == input;
            }
            if (inPlace) sets |= uint32{1} << s;
        }
    }
    // Whether set `set` is in place; false for no set (-1).
    bool holds(int32 set) const QUIVRA_NONBLOCKING
    {
        return set >= 0 && set < kMostSets && ((sets >> set) & 1u) != 0;
    }

    uint32 sets = 0;
};
