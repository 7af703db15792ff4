#pragma once
// The instrument channel of a MIDI instrument, as far as the mixer device
// counts and orders it: a channel of kind 4. The MIDI side grows it.

#include "audio/channels/qebchannel.h"

class QebInstrumentChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QebInstrumentChannel, QEBChannel)

public:
    // `owner` is the instrument that plays into the channel; not held.
    QebInstrumentChannel(const char16* name, CmObject* mixerDevice, CmObject* owner);
    CmObject* getOwnerObject() const { return owner; }

private:
    CmObject* owner;
};
