#pragma once

namespace Platform
{

// Fills `bytes` with a new random (version 4) universally unique identifier;
// false when the system cannot make one.
bool generateUuid(unsigned char bytes[16]);

} // namespace Platform
