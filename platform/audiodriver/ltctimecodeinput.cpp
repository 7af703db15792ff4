/*
 * Decodes linear time code on the block thread and reports positions to a receiver from a second
 * thread. readBlock feeds the decoder and queues its frames in a ring; deliver takes them out and
 * passes them through an LtcFollower, which judges each frame against the last. Each attach to a
 * receiver raises a generation number that both threads compare, so neither decoder state nor
 * queued frames cross from one receiver to the next.
 */
#include "platform/audiodriver/ltctimecodeinput.h"

#include "platform/threads/monotonic.h"

#include <cmath>

namespace Platform::Audio
{

namespace
{

constexpr std::int64_t kFramesADay = 24 * 60 * 60;
// The delivery thread looks for a stop at least this often.
constexpr std::int64_t kDeliveryPollNs = 50'000'000;

} // namespace

// ----- Follower -----

bool LtcFollower::follow(const LtcFrame& frame, std::int64_t hostTimeNs, double sampleRate,
                         Position& position)
{
    bool follows = false;
    if (haveLast && frame.reverse == last.reverse && frame.dropFrame == last.dropFrame &&
        frame.framesPerSecond == last.framesPerSecond)
    {
        // Labels in a day: 86,400 * 25 = 2,160,000 at 25 frames a second. Drop-frame code skips
        // two labels in 54 minutes of each hour, which leaves 2,592,000 - 2,592 = 2,589,408.
        const std::int64_t day =
            frame.dropFrame ? kFramesADay * 30 - 2 * 24 * 54 : kFramesADay * frame.framesPerSecond;
        const std::int64_t step = frame.reverse ? -1 : 1;
        const std::int64_t distance = frame.sample - last.sample;
        // Adding the day keeps the sum positive when reverse code steps back from label 0. At 1920
        // samples a frame, the next one must come less than 2880 samples later.
        follows = (last.frameCount() + step + day) % day == frame.frameCount() && distance > 0 &&
                  static_cast<double>(distance) < 1.5 * frame.samplesPerFrame;
    }
    // Kept even when the frame does not follow, so the second frame after a jump can already give
    // a position.
    last = frame;
    haveLast = true;
    if (!follows || sampleRate <= 0.0) return false;

    position.position = std::llround(frame.secondsAtSample() * sampleRate);
    const double speed = (sampleRate / frame.exactRate()) / frame.samplesPerFrame;
    position.running = !frame.reverse && std::fabs(speed - 1.0) < kRunningSpeedTolerance;
    position.systemTime = hostTimeNs;
    position.sampleTime = frame.sample;
    position.advance = delivered ? static_cast<std::int32_t>(frame.sample - lastDeliveredSample) : 0;
    delivered = true;
    lastDeliveredSample = frame.sample;
    return true;
}

// ----- Input -----

LtcTimeCodeInput::LtcTimeCodeInput() = default;

LtcTimeCodeInput::~LtcTimeCodeInput()
{
    attach(nullptr);
}

void LtcTimeCodeInput::attach(TimeCodeReceiver* newReceiver)
{
    std::lock_guard<std::mutex> guard(attachLock);
    if (thread.joinable())
    {
        // The quit flag is set before the word changes, so the woken thread finds it. A receiver
        // must not call attach from its callback, as the join would wait for its own thread.
        attached.store(false, std::memory_order_release);
        quit.store(true);
        wake.publish(wake.load() + 0x80000000u);
        thread.join();
    }
    receiver = newReceiver;
    if (!receiver) return;
    // A new generation: the block thread starts its decoder afresh and
    // whatever it left in the ring before is skipped.
    generation.fetch_add(1);
    quit.store(false);
    // Released after the new generation, so a block that sees the flag also sees the number and
    // resets its decoder.
    attached.store(true, std::memory_order_release);
    thread = std::thread([this] { deliver(); });
}

void LtcTimeCodeInput::readBlock(const float* samples, std::int32_t frames, std::int64_t hostTimeNs,
                                 std::int64_t samplePosition, double sampleRate) noexcept
{
    if (!attached.load(std::memory_order_acquire) || !samples || frames <= 0 || sampleRate <= 0.0) return;
    const std::uint32_t current = generation.load(std::memory_order_acquire);
    if (current != decoding || sampleRate != decoder.getSampleRate())
    {
        decoder.reset(sampleRate);
        decoding = current;
    }
    constexpr std::int32_t kMostABlock = 16;
    LtcFrame found[kMostABlock];
    const std::int32_t count =
        std::min(decoder.process(samples, frames, samplePosition, found, kMostABlock), kMostABlock);
    if (count == 0) return;
    std::uint32_t at = written.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Unsigned subtraction gives the fill level even across a wrap: written 2 and taken
        // 4294967294 make 4.
        if (at - taken.load(std::memory_order_acquire) >= kSlots)
        {
            dropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        Entry& entry = ring[at % kSlots];
        entry.frame = found[i];
        // A frame completed 480 samples into a block at 48000 Hz is stamped 10,000,000 ns after
        // the block's host time.
        const double offset = static_cast<double>(found[i].sample - samplePosition) / sampleRate;
        entry.hostTimeNs = hostTimeNs + static_cast<std::int64_t>(std::llround(offset * 1e9));
        entry.sampleRate = sampleRate;
        entry.generation = current;
        ++at;
        written.store(at, std::memory_order_release);
    }
    wake.publish(at);
}

void LtcTimeCodeInput::deliver()
{
    LtcFollower follower;
    const std::uint32_t mine = generation.load();
    // Read before the ring is looked at: a frame written after that look changes the word and ends
    // the wait.
    std::uint32_t seen = wake.load();
    while (!quit.load())
    {
        const std::uint32_t end = written.load(std::memory_order_acquire);
        for (std::uint32_t at = taken.load(std::memory_order_relaxed); at != end; ++at)
        {
            // Copied before the slot is given back, since the block thread may then overwrite it.
            const Entry entry = ring[at % kSlots];
            taken.store(at + 1, std::memory_order_release);
            if (entry.generation != mine) continue;
            LtcFollower::Position position;
            if (follower.follow(entry.frame, entry.hostTimeNs, entry.sampleRate, position))
                receiver->timeCodeReceived(position.position, position.running, position.systemTime,
                                           position.sampleTime, position.advance);
        }
        seen = wake.waitUntil(seen, monotonicNanoseconds() + kDeliveryPollNs);
    }
}

} // namespace Platform::Audio
