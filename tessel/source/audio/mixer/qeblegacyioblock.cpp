// The older projects' IO block, read only inside its bytes.

#include "audio/mixer/qeblegacyioblock.h"

namespace
{

// A little-endian 32-bit word at `at`; 0 when it does not lie inside.
int32 legacyIOWord(const uint8* data, size_t size, size_t at)
{
    if (at > size || size - at < 4) return 0;
    const uint32 word = uint32(data[at]) | (uint32(data[at + 1]) << 8) | (uint32(data[at + 2]) << 16) |
                        (uint32(data[at + 3]) << 24);
    return static_cast<int32>(word);
}

int32 legacyIOHalf(const uint8* data, size_t size, size_t at)
{
    if (at > size || size - at < 2) return 0;
    return static_cast<int16>(uint16(data[at]) | (uint16(data[at + 1]) << 8));
}

// The text at `at` up to its zero byte, the field's end or the block's end.
std::string legacyIOName(const uint8* data, size_t size, size_t at, size_t field)
{
    std::string name;
    for (size_t i = 0; i < field && at + i < size && data[at + i] != 0; ++i)
        name.push_back(static_cast<char>(data[at + i]));
    return name;
}

} // namespace

QebLegacyIOBlock readLegacyIOBlock(const uint8* data, size_t size)
{
    using Block = QebLegacyIOBlock;
    Block block;
    if (!data) size = 0;
    if (static_cast<uint32>(legacyIOWord(data, size, 0)) != Block::kMagic) return block;
    if (legacyIOWord(data, size, 4) < 1) return block;
    block.valid = true;
    block.deviceName = legacyIOName(data, size, Block::kDeviceNameAt, Block::kDeviceNameSize);

    // Only records that lie wholly inside the block count, whatever the
    // header claims.
    const size_t room = size > Block::kRecordsAt ? (size - Block::kRecordsAt) / Block::kRecordSize : 0;
    const int32 claimedInputs = legacyIOWord(data, size, 8);
    const int32 claimedOutputs = legacyIOWord(data, size, 12);
    const size_t inputCount = claimedInputs > 0 ? static_cast<size_t>(claimedInputs) : 0;
    const size_t outputCount = claimedOutputs > 0 ? static_cast<size_t>(claimedOutputs) : 0;

    size_t record = 0;
    for (int32 direction = 0; direction < 2; ++direction)
    {
        const size_t count = direction == 0 ? inputCount : outputCount;
        std::vector<std::string>& names = direction == 0 ? block.inputs : block.outputs;
        for (size_t position = 0; position < count && record < room; ++position, ++record)
        {
            const size_t at = Block::kRecordsAt + record * Block::kRecordSize;
            if (legacyIOHalf(data, size, at) != direction)
            {
                block.endedEarly = true;
                return block;
            }
            // Mono pairs: the second half of a pair belongs to the first.
            const bool active = (data[at + 2] & 1) != 0;
            if (active && position % 2 == 0)
                names.push_back(legacyIOName(data, size, at + Block::kRecordNameAt, Block::kRecordNameSize));
        }
    }

    const int32 assignmentCount = legacyIOWord(data, size, 20);
    for (int32 i = 0; i < Block::kUsedAssignments && i < assignmentCount; ++i)
        block.assignments[i] =
            static_cast<uint16>(legacyIOHalf(data, size, Block::kAssignmentsAt + 2 * static_cast<size_t>(i)));
    return block;
}
