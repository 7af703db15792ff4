#pragma once
// Fixed-width types and result codes shared by the framework and the plug-in
// interfaces.

#include <cstdint>

namespace Veltraxon
{

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;

// Result codes of interface operations.
using tresult = int32;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNoInterface = -1;

// A 16-byte interface or class identifier as it is passed through interfaces.
using TUID = char[16];

} // namespace Veltraxon

using Veltraxon::char16;
using Veltraxon::char8;
using Veltraxon::int16;
using Veltraxon::int32;
using Veltraxon::int64;
using Veltraxon::int8;
using Veltraxon::tresult;
using Veltraxon::uint16;
using Veltraxon::uint32;
using Veltraxon::uint64;
using Veltraxon::uint8;
