#pragma once
// The instrument channel of a MIDI instrument track, as far as the mixer
// device counts and orders it: a synth channel of kind 4. The MIDI side grows it.

#include "audio/channels/qebchannel.h"

class QebInstrumentChannel : public QEBSynthChannel
{
    CM_DECLARE_CLASS_IDENTITY(QebInstrumentChannel, QEBSynthChannel)
    FClass* classInfo() const override { return &QebInstrumentChannel::classRecord; }
    static FClass classRecord;

public:
    QebInstrumentChannel();
    // `owner` is the instrument that plays into the channel; not held.
    QebInstrumentChannel(const char16* name, CmObject* mixerDevice, CmObject* owner);
    CmObject* getOwnerObject() const { return owner; }
    // The track's own instrument slot: the owner when it is one (its index
    // is left alone, since the slot is not in the rack); else as a synth
    // channel finds it.
    ASynthSlot* findInstrumentSlot(int32* index) override;

private:
    CmObject* owner = nullptr;
};
