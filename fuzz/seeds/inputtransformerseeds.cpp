// Seeds of the input transformer harness: a module as our writer stores it,
// fresh and with two presets switched on, in its binary form (first byte 0)
// and as an attribute list (first byte 1).
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalpreset.h"

namespace
{

// Stores an input transformer module either as its binary record after a 0 byte, or as an
// attribute list in a binary archive after a 1 byte. The harness entry uses one module throughout:
// it writes both forms while the module is fresh, then changes it and writes both again, so the
// order of these steps decides what each seed holds.
Seeds::Bytes inputTransformerBinary(InputTransformer& module)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        module.writeBinary(archive);
    }
    Seeds::Bytes bytes{0};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The module fills a temporary list, and it is the list that writes itself into the archive. The
// list can be released before the seed is put together because the stream already has the bytes.
Seeds::Bytes inputTransformerAttributes(InputTransformer& module)
{
    auto* attributes = new FAttributes;
    module.storeAttributes(*attributes);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        attributes->writeBinary(archive);
    }
    attributes->releaseRef();
    Seeds::Bytes bytes{1};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(inputtransformer)
{
    std::vector<Seeds::Seed> seeds;
    auto* module = new InputTransformer;
    seeds.push_back({"fresh", inputTransformerBinary(*module)});
    seeds.push_back({"fresh-attributes", inputTransformerAttributes(*module)});

    // Preset 1 gets a condition and an action, while preset 2 gets the delete function and a
    // condition but no action text.
    module->getPreset(1)->readConditions(u"( Type = 144 ) ");
    module->getPreset(1)->readActions(u" Value1 add 12");
    module->getPreset(2)->setFunction(logicalPreset::kDelete);
    module->getPreset(2)->readConditions(u"( Channel = 9 ) ");
    // Filling a preset does not touch these values here, so the two presets are switched on
    // separately, under the same numbers 1 and 2.
    module->getActiveValue(1)->setValue(1);
    module->getActiveValue(2)->setValue(1);
    module->selectTransformer(2);
    seeds.push_back({"two-on", inputTransformerBinary(*module)});
    seeds.push_back({"two-on-attributes", inputTransformerAttributes(*module)});
    module->releaseRef();
    return seeds;
}
