#pragma once
// The time-code input of a device whose inputs carry linear time code: the
// block thread decodes the chosen input channel as it goes (LtcDecoder, cheap
// and allocation-free) and leaves each frame, stamped with its host time, in
// a lock-free ring of its own; a delivery thread takes the frames out and
// hands the receiver the positions, so the receiver may lock and allocate.
//
// A frame counts only when it follows the one before it (the next label in
// its direction, about one frame later), so a stray frame read from noise, a
// cut or a jump gives no position until the code runs on from it. A position
// is the code's time at the frame's completing sample, in samples of the
// device; the code is running while it goes forwards at about its nominal
// speed, and a code read backwards, winding or crawling moves the position
// without running.

#include "platform/audiodriver/audiodriver.h"
#include "platform/audiodriver/ltcdecoder.h"
#include "platform/threads/wakeword.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Platform::Audio
{

// Turns the frames as they come into the receiver's calls.
class LtcFollower
{
public:
    struct Position
    {
        std::int64_t position = 0;
        bool running = false;
        std::int64_t systemTime = 0;
        std::int64_t sampleTime = 0;
        std::int32_t advance = 0;
    };

    // How far off its nominal speed a forward code still runs.
    static constexpr double kRunningSpeedTolerance = 0.1;

    // False when the frame does not follow the one before it.
    bool follow(const LtcFrame& frame, std::int64_t hostTimeNs, double sampleRate, Position& position);

private:
    LtcFrame last;
    bool haveLast = false;
    bool delivered = false;
    std::int64_t lastDeliveredSample = 0;
};

class LtcTimeCodeInput final : public TimeCodeInput
{
public:
    LtcTimeCodeInput();
    ~LtcTimeCodeInput();
    LtcTimeCodeInput(const LtcTimeCodeInput&) = delete;
    LtcTimeCodeInput& operator=(const LtcTimeCodeInput&) = delete;

    // Starts the delivery thread for a receiver; null stops it and returns
    // once the receiver is no longer called. Frames read before an attach
    // are never delivered after it.
    void attach(TimeCodeReceiver* receiver) override;
    bool isAttached() const { return attached.load(std::memory_order_acquire); }

    // On the block thread: one block of the time-code channel, whose first
    // sample is `samplePosition` and was taken at `hostTimeNs`.
    void readBlock(const float* samples, std::int32_t frames, std::int64_t hostTimeNs,
                   std::int64_t samplePosition, double sampleRate) noexcept;

    // Frames the ring had no room for.
    std::int64_t countDropped() const { return dropped.load(); }

private:
    struct Entry
    {
        LtcFrame frame;
        std::int64_t hostTimeNs = 0;
        double sampleRate = 0.0;
        std::uint32_t generation = 0;
    };
    static constexpr std::uint32_t kSlots = 64;

    void deliver();

    // Block thread: the decoder and the generation it decodes for.
    LtcDecoder decoder;
    std::uint32_t decoding = 0;
    // The ring: the block thread writes `written`, the delivery thread `taken`.
    Entry ring[kSlots];
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> taken{0};
    std::atomic<std::int64_t> dropped{0};
    WakeWord wake;

    std::atomic<bool> attached{false};
    // Counts the attaches: frames of an older one are left unread.
    std::atomic<std::uint32_t> generation{0};
    std::mutex attachLock;
    TimeCodeReceiver* receiver = nullptr;
    std::thread thread;
    std::atomic<bool> quit{false};
};

} // namespace Platform::Audio
