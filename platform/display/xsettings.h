#pragma once
// The desktop's settings as XSETTINGS publishes them: the owner of the
// selection "_XSETTINGS_S<screen>" keeps them in its property
// "_XSETTINGS_SETTINGS" in a binary form of its own (byte order, serial,
// then named integers, strings and colours). Another program writes those
// bytes: the reader trusts no length in them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Platform
{

struct XSettings
{
    std::map<std::string, int32_t> integers;
    std::map<std::string, std::string> strings;
};

// False when the bytes are not a whole settings block; `out` then holds
// what was read before the fault.
bool readXSettings(const uint8_t* data, size_t size, XSettings& out);

} // namespace Platform
