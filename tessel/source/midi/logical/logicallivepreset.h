#pragma once
// LogicalLivePreset: the copy of a logical preset that live input runs,
// handed from the GUI thread to the thread where MIDI arrives without a
// lock. The editor changes its own preset; each `publish` hands a clone over
// through an atomic pointer, and the GUI never touches a published clone
// again. The MIDI side takes the newest clone when its next message comes,
// moves its history into it (the histories are the MIDI side's, so an edit
// never loses what was seen) and retires the clone it ran before into a few
// slots that only the GUI thread empties: nothing is freed where MIDI
// arrives. When every slot is taken the MIDI side keeps its clone until the
// GUI has emptied them. A history reset is a flag the MIDI side honours.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <array>
#include <atomic>

class logicalPreset;

class LogicalLivePreset
{
public:
    static constexpr int32 kRetiredSlots = 4;

    LogicalLivePreset() = default;
    LogicalLivePreset(const LogicalLivePreset&) = delete;
    LogicalLivePreset& operator=(const LogicalLivePreset&) = delete;
    // GUI thread, once the MIDI side no longer runs.
    ~LogicalLivePreset();

    // ----- GUI thread -----
    // A clone of the preset becomes the one the MIDI side takes next (a
    // clone not yet taken is replaced); retired clones are released first.
    void publish(const logicalPreset& source);
    // The MIDI side resets its history before its next message.
    void requestHistoryReset() { resetRequested.store(true, std::memory_order_release); }
    // Releases the clones the MIDI side has left.
    void collect();

    // ----- The MIDI side -----
    // The clone to run this message with (the newest published one), or null
    // before the first publish.
    logicalPreset* acquire() QUIVRA_NONBLOCKING;

private:
    std::atomic<logicalPreset*> pending{nullptr};
    std::array<std::atomic<logicalPreset*>, kRetiredSlots> retired{};
    std::atomic<bool> resetRequested{false};
    // The MIDI side's.
    logicalPreset* running = nullptr;
};
