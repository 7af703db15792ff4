// Seeds of the external effects harness: a stored section of hardware effects
// as the mixer's load meets it.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"

#include <vector>

namespace
{

Seeds::Bytes externalEffects(int32 count, const std::vector<int32>& blockSizes)
{
    FMemoryStream stream;
    stream.writeInt32(count);
    for (int32 blockSize : blockSizes)
    {
        stream.writeInt32(1);
        stream.writeInt32(blockSize);
        for (int32 i = 0; i < blockSize; ++i)
            stream.writeInt8(static_cast<int8>(i));
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(externaleffects)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"none", externalEffects(0, {})});
    seeds.push_back({"two-blocks", externalEffects(2, {8, 0})});
    // Sizes a damaged file may hold: never a backward seek, never past the end.
    seeds.push_back({"negative-block", externalEffects(1, {-16})});
    Seeds::Bytes cut = externalEffects(1, {1 << 20});
    cut.resize(16);
    seeds.push_back({"block-past-end", cut});
    return seeds;
}
