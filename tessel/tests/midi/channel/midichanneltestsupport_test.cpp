// The class record of the channel tests' effect, in a file of its own so that
// every tree that builds some of the channel tests links it.
#include "midichanneltestsupport.h"

#include "base/object/fclass.h"

namespace MidiChannelTest
{
CM_IMPLEMENT_CLASS(ChannelTestEffect, PDevice, 1);
} // namespace MidiChannelTest
