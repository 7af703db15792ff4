#pragma once
// The one value container that every channel's path lookup asks last: the
// application registers its channel page selectors here (by name), and a
// strip of any channel finds them through that channel.

class UValueContainer;

namespace QebChannelPages
{

// Made on first use; lives as long as the program.
UValueContainer& sharedValues();

} // namespace QebChannelPages
