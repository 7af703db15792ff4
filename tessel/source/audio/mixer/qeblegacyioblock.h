#pragma once
// The raw block older projects kept about the audio device's buses: the
// device's name, its input and output bus records (mono pairs, only the
// active first halves naming a stereo bus) and which outputs the first two
// effect returns fed. The bytes are in Intel order whatever the stream's
// order was.
//
// The block comes from outside: its record counts are not bounded by its
// size, so a record is used only when it lies wholly inside the block, and
// every name is read only up to its field and the block's end.

#include "base/object/ftypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct QebLegacyIOBlock
{
    static constexpr uint32 kMagic = 0x76427573; // 'vBus'
    static constexpr int32 kMaxSize = 100000;
    static constexpr size_t kDeviceNameAt = 56;
    static constexpr size_t kDeviceNameSize = 96;
    static constexpr size_t kRecordsAt = 152;
    static constexpr size_t kRecordSize = 32;
    static constexpr size_t kRecordNameAt = 8;
    static constexpr size_t kRecordNameSize = 24;
    static constexpr size_t kAssignmentsAt = 24;
    static constexpr int32 kUsedAssignments = 2;

    // The magic and a version of at least 1; nothing else is set otherwise.
    bool valid = false;
    std::string deviceName;
    // One stereo bus per used record, in record order.
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // The first two effect-return output assignments (0 none, else twice the
    // output pair number, unsigned 16-bit). Both 0 when a record's direction did not match its
    // section, which ends the block's processing there.
    int32 assignments[kUsedAssignments] = {0, 0};
    // A record's direction did not match its section.
    bool endedEarly = false;
};

// Reads `size` bytes at `data` (null allowed with size 0).
QebLegacyIOBlock readLegacyIOBlock(const uint8* data, size_t size);
