#pragma once
// The harnesses a replay program holds (a table the build writes for each
// program, see fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>

struct ReplayHarness
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

extern const ReplayHarness kReplayHarnesses[];
extern const size_t kReplayHarnessCount;
