#pragma once
// The channel filter of a track mixer window: which channels it shows, by
// their kind and by their "hide" attribute.

#include "base/object/ftypes.h"

class PMixerChannel;
class PTrackMixerAttributesSet;

// Decides whether a mixer window shows a channel.
class PMixerChannelFilter
{
public:
    virtual ~PMixerChannelFilter() = default;
    virtual bool accept(PMixerChannel* channel) = 0;
};

class PTrackMixerChannelFilter : public PMixerChannelFilter
{
public:
    // The kind bits of the mask.
    static constexpr uint32 kAudioTracks = 0x01;
    static constexpr uint32 kGroups = 0x02;
    static constexpr uint32 kInstruments = 0x04;
    static constexpr uint32 kInterApp = 0x08;
    static constexpr uint32 kMidi = 0x10;
    static constexpr uint32 kEffectReturns = 0x20;
    // Channels that may be hidden are shown too.
    static constexpr uint32 kShowHidden = 0x40;

    // The set is not held; none shows hidden channels as well.
    PTrackMixerChannelFilter(uint32 mask = 0, PTrackMixerAttributesSet* attributes = nullptr)
        : mask(mask), attributes(attributes)
    {
    }

    uint32 getMask() const { return mask; }
    void setMask(uint32 newMask) { mask = newMask; }
    void setAttributes(PTrackMixerAttributesSet* set) { attributes = set; }

    // Inputs, outputs and the other kinds are never shown.
    bool accept(PMixerChannel* channel) override;
    // The kind bit of a channel; 0 for none.
    static uint32 kindBitOf(PMixerChannel* channel);

private:
    uint32 mask;
    PTrackMixerAttributesSet* attributes;
};
