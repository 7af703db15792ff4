#pragma once
// LtcDecoder reads linear time code from one channel of audio samples: the
// 80-bit frame (64 bits of time and user data, then the 16-bit sync word
// 0011 1111 1111 1101), biphase-mark coded, so that neither the polarity nor
// the level of the signal matters, only the spacing of its transitions.
//
// Transitions are found against a tracked centre and peak with hysteresis
// (DC offsets, quiet and hot inputs, noise well below the signal), and placed
// between samples by interpolation. A bit cell is one transition apart, a
// one has a second transition in its middle; the cell length is tracked as
// the code goes, so any sample rate and a code that speeds up or slows down
// decode alike. The last 80 bits are kept in arrival order: the sync word at
// their end is a frame read forwards, the reversed sync word at their start
// a frame read backwards (the tape rewinding).
//
// `process` runs on a device's block thread: it never allocates nor blocks,
// and answers the frames completed in the samples handed to it.

#include "platform/threads/nonblocking.h"

#include <cstdint>

namespace Platform::Audio
{

struct LtcFrame
{
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
    // The nominal rate: 24, 25 or 30 (30 with `dropFrame` is 29.97 drop).
    std::int32_t framesPerSecond = 30;
    bool dropFrame = false;
    bool colourFrame = false;
    bool reverse = false;
    // The eight user-bit groups, group 1 in the low nibble.
    std::uint32_t userBits = 0;
    // The sample (the caller's count) of the transition that completed the
    // frame: the end of the frame read forwards, its start read backwards.
    std::int64_t sample = 0;
    // Samples a frame took, as the tracked bit cell gives it.
    double samplesPerFrame = 0.0;

    // Frames since midnight, drop-frame labels counted as such.
    std::int64_t frameCount() const;
    // Frames a second, 29.97 for drop frame.
    double exactRate() const;
    // The code's time at `sample`, in seconds since midnight.
    double secondsAtSample() const;
};

class LtcDecoder
{
public:
    static constexpr std::int32_t kFrameBits = 80;

    explicit LtcDecoder(double sampleRate = 48000.0) { reset(sampleRate); }

    // Forgets the signal and the bits, for a new stream at this rate.
    void reset(double sampleRate) noexcept QUIVRA_NONBLOCKING;
    double getSampleRate() const { return sampleRate; }

    // Reads `count` samples, the first of which is sample `firstSample` of
    // the caller's count; at most `capacity` completed frames go to `out`.
    // Answers how many.
    std::int32_t process(const float* samples, std::int32_t count, std::int64_t firstSample, LtcFrame* out,
                         std::int32_t capacity) noexcept QUIVRA_NONBLOCKING;

private:
    void edge(double at, LtcFrame* out, std::int32_t capacity,
              std::int32_t& found) noexcept QUIVRA_NONBLOCKING;
    void pushBit(bool one, double start, double at, LtcFrame* out, std::int32_t capacity,
                 std::int32_t& found) noexcept QUIVRA_NONBLOCKING;
    void loseBits() noexcept QUIVRA_NONBLOCKING;
    bool readFrame(std::uint64_t data, bool reverse, double at,
                   LtcFrame& frame) const noexcept QUIVRA_NONBLOCKING;

    double sampleRate = 48000.0;
    // Level: a slow centre, a decaying peak around it, the logical level.
    double centre = 0.0;
    double peak = 0.0;
    double centreRate = 0.0;
    double peakDecay = 0.0;
    bool high = false;
    float previous = 0.0f;
    // Transitions: the last one (fractional sample), the tracked bit cell
    // (0 while unknown) and whether the first half of a one was seen.
    double lastEdge = 0.0;
    bool haveEdge = false;
    double cell = 0.0;
    bool halfSeen = false;
    double halfStart = 0.0;
    // The last 80 bits, newest in bit 0 of `recent`, the 16 oldest in `older`.
    std::uint64_t recent = 0;
    std::uint32_t older = 0;
    std::int32_t bitsKept = 0;
    // Where each of the last 80 bits started, by bit count modulo 80: a
    // frame's length is its end less its first bit's start.
    double bitStarts[kFrameBits] = {};
    std::uint32_t bitsPushed = 0;
};

} // namespace Platform::Audio
