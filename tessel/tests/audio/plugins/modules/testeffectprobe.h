#pragma once
// What the test plug-in saw, read by the tests through a query for
// kTestEffectProbeIid (a plain record, not an interface: no reference).

#include "base/object/fuid.h"

struct QebTestEffectProbe
{
    float gain = 1.0f;
    double lastRate = 0.0;
    int32 blocks = 0;
    // Calls without audio buses (parameter flushes).
    int32 flushes = 0;
    int32 lastSampleCount = 0;
    int32 lastProcessMode = -1;
    int32 lastMaxBlock = 0;
    double lastSetupRate = 0.0;
    int32 speakerCalls = 0;
    Veltraxon::uint64 lastInputArrangement = 0;
    int32 lastInputCount = -1;
    bool lastInputsNull = false;
    // Silence flags of input bus 1 in the last block.
    Veltraxon::uint64 lastSideSilence = 0;
    const void* lastContext = nullptr;
    Veltraxon::uint64 lastMainSilence = 0;
};

inline constexpr Veltraxon::FUID kTestEffectProbeIid =
    Veltraxon::FUID::fromHex("5145423350524F424500000000000001");
