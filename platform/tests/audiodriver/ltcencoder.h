#pragma once
// A small linear time code encoder for the tests: frames from a start label
// on, biphase-mark coded at any sample rate, speed, level, polarity and
// direction, with an optional rise time (a one-pole low-pass, as a cable and
// a converter round the edges), an offset and noise.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Platform::Audio::TestLtc
{

struct Label
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    bool operator==(const Label&) const = default;
};

struct Code
{
    double sampleRate = 48000.0;
    int framesPerSecond = 25; // 30 with `dropFrame` is 29.97 drop
    bool dropFrame = false;
    double speed = 1.0;
    float level = 0.5f;
    bool inverted = false;
    bool reverse = false;
    double offset = 0.0;
    double noise = 0.0;       // standard deviation
    double riseSamples = 0.0; // time constant of the low-pass; 0: square edges
    std::uint32_t userBits = 0;
    unsigned seed = 1;
};

inline double exactRate(const Code& code)
{
    return code.dropFrame ? 30000.0 / 1001.0 : code.framesPerSecond;
}

// The label after (or, backwards, before) `label`.
inline Label step(const Code& code, Label label, int direction)
{
    auto exists = [&code](const Label& l)
    { return !(code.dropFrame && l.seconds == 0 && l.frames < 2 && l.minutes % 10 != 0); };
    do
    {
        if (direction > 0)
        {
            if (++label.frames < code.framesPerSecond) continue;
            label.frames = 0;
            if (++label.seconds < 60) continue;
            label.seconds = 0;
            if (++label.minutes < 60) continue;
            label.minutes = 0;
            label.hours = (label.hours + 1) % 24;
        }
        else
        {
            if (--label.frames >= 0) continue;
            label.frames = code.framesPerSecond - 1;
            if (--label.seconds >= 0) continue;
            label.seconds = 59;
            if (--label.minutes >= 0) continue;
            label.minutes = 59;
            label.hours = (label.hours + 23) % 24;
        }
    } while (!exists(label));
    return label;
}

// The 80 bits of a frame, bit 0 first.
inline std::vector<bool> frameBits(const Code& code, const Label& label)
{
    std::uint64_t data = 0;
    auto put = [&data](int first, int bits, std::uint64_t value)
    { data |= (value & ((1u << bits) - 1u)) << first; };
    put(0, 4, static_cast<std::uint64_t>(label.frames % 10));
    put(8, 2, static_cast<std::uint64_t>(label.frames / 10));
    put(10, 1, code.dropFrame ? 1 : 0);
    put(16, 4, static_cast<std::uint64_t>(label.seconds % 10));
    put(24, 3, static_cast<std::uint64_t>(label.seconds / 10));
    put(32, 4, static_cast<std::uint64_t>(label.minutes % 10));
    put(40, 3, static_cast<std::uint64_t>(label.minutes / 10));
    put(48, 4, static_cast<std::uint64_t>(label.hours % 10));
    put(56, 2, static_cast<std::uint64_t>(label.hours / 10));
    for (int group = 0; group < 8; ++group)
        put(4 + 8 * group, 4, (code.userBits >> (4 * group)) & 0xFu);
    std::vector<bool> bits(80);
    for (int i = 0; i < 64; ++i)
        bits[static_cast<std::size_t>(i)] = ((data >> i) & 1u) != 0;
    const char* sync = "0011111111111101";
    for (int i = 0; i < 16; ++i)
        bits[static_cast<std::size_t>(64 + i)] = sync[i] == '1';
    return bits;
}

// The bits as they arrive: frame after frame, each backwards when the code runs backwards.
inline std::vector<bool> streamBits(const Code& code, Label start, int frames)
{
    std::vector<bool> stream;
    Label label = start;
    for (int f = 0; f < frames; ++f)
    {
        std::vector<bool> bits = frameBits(code, label);
        if (code.reverse)
            stream.insert(stream.end(), bits.rbegin(), bits.rend());
        else
            stream.insert(stream.end(), bits.begin(), bits.end());
        label = step(code, label, code.reverse ? -1 : 1);
    }
    return stream;
}

// Samples a bit cell lasts.
inline double cellSamples(const Code& code)
{
    return code.sampleRate / (exactRate(code) * 80.0 * code.speed);
}

// Biphase mark: the level turns at every cell's start, and a one turns it
// again in the middle. The first cell starts at sample 0.
inline std::vector<float> encodeBits(const Code& code, const std::vector<bool>& bits, bool startHigh = false)
{
    const double cell = cellSamples(code);
    const auto total = static_cast<std::size_t>(std::ceil(cell * static_cast<double>(bits.size())));
    std::vector<float> samples(total);
    std::mt19937 random(code.seed);
    std::normal_distribution<double> gauss(0.0, code.noise > 0.0 ? code.noise : 1.0);
    // Turns before each cell's start: one a cell before it, one a one before it.
    std::vector<std::size_t> turnsBefore(bits.size() + 1, 0);
    for (std::size_t b = 0; b < bits.size(); ++b)
        turnsBefore[b + 1] = turnsBefore[b] + 1 + (bits[b] ? 1 : 0);
    double smoothed = 0.0;
    const double pole = code.riseSamples > 0.0 ? 1.0 - std::exp(-1.0 / code.riseSamples) : 1.0;
    for (std::size_t i = 0; i < total; ++i)
    {
        // The level at the middle of the sample.
        const double t = (static_cast<double>(i) + 0.5) / cell;
        auto index = static_cast<std::size_t>(t);
        if (index >= bits.size()) index = bits.size() - 1;
        const bool secondHalf = t - static_cast<double>(index) >= 0.5;
        // The turn at this cell's start, and a one's in its middle.
        std::size_t turns = turnsBefore[index] + 1;
        if (bits[index] && secondHalf) ++turns;
        const bool high = ((turns % 2) == 1) != startHigh;
        double value = (high != code.inverted) ? code.level : -code.level;
        smoothed += (value - smoothed) * pole;
        value = smoothed + code.offset;
        if (code.noise > 0.0) value += gauss(random);
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

// The frames and the start of one more cell, whose transition ends the last frame.
inline std::vector<float> encode(const Code& code, Label start, int frames)
{
    std::vector<bool> bits = streamBits(code, start, frames);
    bits.push_back(false);
    return encodeBits(code, bits);
}

} // namespace Platform::Audio::TestLtc
