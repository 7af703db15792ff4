#pragma once
// How plug-in-side and driver-side code creates and removes the mixer's
// input and output channels. The mixer device answers it.

#include "base/object/funknown.h"

namespace Veltraxon::Qeb
{

class IBusDescriptor2;
class IChannel;

class IChannelManager : public FUnknown
{
public:
    // An input channel (isInput) or an output channel whose driver bus is
    // named busName, with the speakers and ports of `connections`; the channel
    // takes `tag` as its tag text. The channel's interface without an added
    // reference (the mixer owns the channel); null when connections is null
    // or no driver bus came of it.
    virtual IChannel* createIOChannel(bool isInput, const char16* busName, const char16* tag,
                                      IBusDescriptor2* connections) = 0;
    // kInvalidArgument when the object is no mixer channel, else removes it
    // and answers kResultOk.
    virtual tresult removeChannel(FUnknown* object) = 0;

    static const FUID iid;

protected:
    ~IChannelManager() = default;
};

} // namespace Veltraxon::Qeb
