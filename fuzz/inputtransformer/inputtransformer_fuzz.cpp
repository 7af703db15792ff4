// The input transformer's stored forms. The first byte chooses: 0 its
// binary form (the count, then per transformer a preset, its switch, its
// selection and the selected index), 1 an attribute list in its binary form
// restored into the module ("NumberOfTransformers", the switches, the
// presets under "LogPreset@".."LogPresetC", "ActivePreset"). Whatever was
// read must write and read back to the same bytes, the selection must stay
// a transformer, and live input must run over what was read.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/logical/inputtransformer.h"
#include "midi/pmidievent.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <vector>

namespace
{

void inputTransformerCheck(bool holds)
{
    if (!holds) std::abort();
}

std::vector<uint8> inputTransformerBytes(InputTransformer& module)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        inputTransformerCheck(module.writeBinary(archive));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1 || size > 1 << 16) return 0;
    auto* module = new InputTransformer;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    if (data[0] % 2 == 0)
    {
        FNewArchive archive(&stream, false);
        module->readBinary(archive);
    }
    else
    {
        auto* attributes = new FAttributes;
        FNewArchive archive(&stream, false);
        if (attributes->readBinary(archive)) module->restoreAttributes(*attributes);
        attributes->releaseRef();
    }
    inputTransformerCheck(module->selectedIndex() >= 0 && module->selectedIndex() < InputTransformer::kTransformers);

    const std::vector<uint8> written = inputTransformerBytes(*module);
    auto* back = new InputTransformer;
    {
        FMemoryStream copy;
        copy.writeRaw(written.data(), static_cast<int64>(written.size()));
        copy.rewind();
        FNewArchive archive(&copy, false);
        inputTransformerCheck(back->readBinary(archive));
    }
    inputTransformerCheck(inputTransformerBytes(*back) == written);
    back->releaseRef();

    for (uint8 status : {0x90, 0x80, 0x90, 0xB0, 0xE0})
    {
        PMidiEvent event(status, 60, status == 0x90 ? 0 : 100);
        const int32 answer = module->transformInput(&event);
        inputTransformerCheck(answer == InputTransformer::kKeep || answer == InputTransformer::kDrop);
    }
    module->releaseRef();
    return 0;
}
