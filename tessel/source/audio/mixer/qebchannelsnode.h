#pragma once
// The folder of the mixer device's channels. Synth channels were once named
// "SynthChannel <n>" and are now "Synth <n>" (or the other way round in older
// paths), so a lookup that misses tries the other form of the name.

#include "model/devices/nodes/pdevicenode.h"

class QEBChannelsNode : public PDeviceNode
{
    CM_DECLARE_CLASS_IDENTITY(QEBChannelsNode, PDeviceNode)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char8* kName = "Channels";

    // Named "Channels"; `owner` is the device, which adds the node as a child.
    explicit QEBChannelsNode(FNode* owner);

    // The name itself first; then "SynthChannel..." as "Synth..." and any
    // other "Synth..." as "SynthChannel...".
    FNode* findChild(const char8* id) const override;
};
