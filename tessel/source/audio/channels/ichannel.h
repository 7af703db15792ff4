#pragma once
// The face a mixer channel shows to plug-in-side and driver-side code. The
// channel model grows its operations; the mixer device hands it out when it
// creates an input or output channel for such code.

#include "base/object/funknown.h"

namespace Veltraxon::Qeb
{

class IBusDescriptor;

class IChannel : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IChannel() = default;
};

// Input and output channels, the channels of the audio hardware's buses: which
// of the two a channel is, its driver bus's layout through bus descriptors,
// and its tag text. The operations keep this order: modules built against
// this header rely on it.
class IIOChannel : public FUnknown
{
public:
    // 1 for an input channel, 0 for an output channel.
    virtual int32 isInput() = 0;
    // Fills the descriptor from the driver bus: kResultOk, kResultFalse without
    // a driver bus, kInvalidArgument for null.
    virtual tresult getBusInfo(IBusDescriptor* descriptor) = 0;
    // Applies the descriptor's speakers and connections to the driver bus:
    // kResultOk, kResultFalse without a driver bus or when the bus refuses it,
    // kInvalidArgument for null.
    virtual tresult setBusInfo(IBusDescriptor* descriptor) = 0;
    // The tag text as 8-bit text, valid until the tag changes; "" for none.
    virtual const char8* getTag() = 0;

    static const FUID iid;

protected:
    ~IIOChannel() = default;
};

} // namespace Veltraxon::Qeb
