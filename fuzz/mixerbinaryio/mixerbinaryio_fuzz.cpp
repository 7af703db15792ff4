// The older projects' IO block: a header with the device's name and record
// counts that nothing bounds, then 32-byte bus records. Only records wholly
// inside the block are used, and no name runs past its field.
#include "audio/mixer/qeblegacyioblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Block = QebLegacyIOBlock;
    const Block block = readLegacyIOBlock(data, size);
    const size_t room = size > Block::kRecordsAt ? (size - Block::kRecordsAt) / Block::kRecordSize : 0;
    if (block.inputs.size() + block.outputs.size() > room) __builtin_trap();
    if (block.deviceName.size() > Block::kDeviceNameSize) __builtin_trap();
    for (const auto* names : {&block.inputs, &block.outputs})
        for (const std::string& name : *names)
            if (name.size() > Block::kRecordNameSize) __builtin_trap();
    if (!block.valid && (!block.inputs.empty() || !block.outputs.empty() || !block.deviceName.empty()))
        __builtin_trap();
    return 0;
}
