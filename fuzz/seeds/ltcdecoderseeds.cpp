// Seeds of the linear time code harness: our own encoder's code at a few
// rates, frame rates, levels and in both directions, as 16-bit samples after
// the byte that picks the rate and block size.
#include "seeds/seeds.h"

#include "platform/tests/audiodriver/ltcencoder.h"

#include <algorithm>
#include <cmath>

namespace
{

Seeds::Bytes ltcSeed(std::uint8_t pick, const Platform::Audio::TestLtc::Code& code,
                     Platform::Audio::TestLtc::Label start, int frames)
{
    Seeds::Bytes out{pick};
    for (float sample : Platform::Audio::TestLtc::encode(code, start, frames))
    {
        const auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return out;
}

} // namespace

QUIVRA_SEEDS(ltcdecoder)
{
    using Platform::Audio::TestLtc::Code;
    Code forward;
    forward.sampleRate = 16000.0;
    forward.framesPerSecond = 25;
    Code drop;
    drop.sampleRate = 22050.0;
    drop.framesPerSecond = 30;
    drop.dropFrame = true;
    drop.level = 0.1f;
    Code backwards;
    backwards.sampleRate = 16000.0;
    backwards.framesPerSecond = 24;
    backwards.reverse = true;
    backwards.inverted = true;
    Code noisy;
    noisy.sampleRate = 11025.0;
    noisy.framesPerSecond = 24;
    noisy.noise = 0.05;
    noisy.riseSamples = 0.7;
    // The pick byte: the rate's index in the low three bits, the block's above.
    return {{"forward", ltcSeed(1 | (3 << 3), forward, {10, 0, 0, 0}, 6)},
            {"dropframe", ltcSeed(2 | (2 << 3), drop, {0, 0, 59, 27}, 6)},
            {"backwards", ltcSeed(1 | (0 << 3), backwards, {0, 1, 0, 2}, 6)},
            {"noisy", ltcSeed(7 | (4 << 3), noisy, {23, 59, 59, 28}, 6)}};
}
