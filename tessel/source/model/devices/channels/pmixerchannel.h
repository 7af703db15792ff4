#pragma once
// PMixerChannel, a channel of the mixer as the document model asks it: its
// place in the mixer's order (which sorts tracks by their channels) and its
// "mixerIndex" value, which track numbering sets. The mixer channels proper
// replace it.

#include "base/guistubs/uvalue.h"
#include "model/devices/channels/pchannel.h"

class PMixerChannel : public PChannel
{
    CM_DECLARE_CLASS_NO_RECORD(PMixerChannel, PChannel)

    PMixerChannel();
    PMixerChannel(const PMixerChannel& other);

    // "mixerIndex" answers the index value; other paths as the node does.
    UValue* findValueByPath(const char8* path) override;

    void setOrder(int32 number) { order = number; }
    int32 getOrder() const { return order; }
    int32 getMixerIndex() const { return mixerIndex.getValue(); }

private:
    UIntValue mixerIndex{0, 0x7FFFFFFF};
    int32 order = 0;
};
