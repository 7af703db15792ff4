#pragma once
// PChannel, the device node of one mixer or MIDI channel: a device node (title,
// parameters, value paths, automation switches) that is also a solo handler,
// so that the mixer's solo and mute logic treats channels and tracks alike.
// The audio, group, effect, input, output, instrument and MIDI channels derive
// from it and set up their configuration through its three operations.

#include "model/devices/channels/psolohandler.h"
#include "model/devices/nodes/pdevicenode.h"

class FStream;

class PChannel : public PDeviceNode, public PSoloHandler
{
    CM_DECLARE_ABSTRACT_CLASS(PChannel, PDeviceNode)

    // The first word of a channel's state block.
    static constexpr int32 kStateMarker = static_cast<int32>(0x88664422u);

    // Identity "NoID", title "Noname".
    PChannel();
    PChannel(const char8* name, const char16* title, FNode* parent);
    PChannel(const PChannel& other) = default;
    CmObject* clone() const override { return new PChannel(*this); }

    // A plain channel has no sound of its own to silence.
    bool muteStateChanged(bool mute) override { return mute; }

    // A state block: the marker, then the node's binary record. False (the
    // stream where it was) when the marker is not there.
    bool readState(FArchive& archive, int32 mode) override;

    // ----- Virtual operations, in slot order -----
    // Derived channels take a configuration (an attribute list or a speaker
    // arrangement) and a name ...
    virtual void configure(CmObject* /*configuration*/, const char16* /*name*/) {}
    // ... or a configuration and a settings list, ending in `configure`.
    virtual void configureWithSettings(CmObject* /*configuration*/, FAttributes* /*settings*/) {}
    // What describes the channel's configuration; none in the base.
    virtual CmObject* getConfiguration() { return nullptr; }
    // The channel's default state; nothing in the base.
    virtual void resetToDefaults() {}
    // The allocation data with the state that is to come; nothing in the base.
    virtual void setAllocationData(CmObject* /*data*/, FAttributes* /*state*/) {}
    virtual void setAllocationData(CmObject* /*data*/, FStream* /*state*/) {}

    // The node's path: the identities of the nodes above it (below the root)
    // and its own, joined with backslashes.
    void writeIdentification(Veltraxon::String& out) const;

    // The number a device gives its channel when it numbers them itself
    // rather than by their index (a card's hardware channels); 0 otherwise.
    int32 getChannelNumber() const { return channelNumber; }
    void setChannelNumber(int32 number) { channelNumber = number; }

private:
    int32 channelNumber = 0;
};
