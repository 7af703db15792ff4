#pragma once
// Result codes of the pitch analysis component, which keeps its own style:
// plain abstract interfaces made and destroyed through static factories, and
// signed 32-bit results (0 success).

#include <cstdint>

namespace PitchResult
{
constexpr int32_t kNoError = 0;
constexpr int32_t kMemError = 1000001;
constexpr int32_t kAlreadyInitializedError = 5000002;
constexpr int32_t kInvalidArgumentError = 5000003;
constexpr int32_t kSampleRateNotSupportedError = 5000004;
} // namespace PitchResult
