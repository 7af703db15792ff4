// Seeds of the patcher-table harness: routing tables in the older binary
// form, for a junction of 5.1 speakers with records to the neighbour (-2),
// the section operator (0) and anything else (-1).
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"

#include <utility>
#include <vector>

namespace
{

using PatcherSide = std::vector<std::pair<int32, std::vector<std::pair<int32, int32>>>>;

// Writes a zero, the length of what follows, then the outputs and the inputs. Each side is a
// speaker count, and each speaker has its number, a record count and pairs of id and peer.
Seeds::Bytes patcherTable(const PatcherSide& outputs, const PatcherSide& inputs)
{
    FMemoryStream stream;
    stream.writeInt32(0);
    const int64 lengthAt = stream.tell();
    stream.writeInt32(0);
    for (const PatcherSide* side : {&outputs, &inputs})
    {
        stream.writeInt32(static_cast<int32>(side->size()));
        for (const auto& [speaker, records] : *side)
        {
            stream.writeInt32(speaker);
            stream.writeInt32(static_cast<int32>(records.size()));
            for (const auto& [id, peer] : records)
            {
                stream.writeInt32(id);
                stream.writeInt32(peer);
            }
        }
    }
    const int64 end = stream.tell();
    // The length is known once both sides are written, so it replaces the placeholder afterwards.
    // The 4 leaves out the length field itself: for two empty sides end is 16 and lengthAt is 4,
    // which gives 8, the two counts.
    stream.seek(lengthAt, 0);
    stream.writeInt32(static_cast<int32>(end - lengthAt - 4));
    stream.seek(end, 0);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(patchertable)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"through-section",
                     patcherTable({{1, {{0, 1}}}, {2, {{0, 2}}}, {3, {{-2, 3}}}, {4, {{-2, 4}}}},
                                  {{1, {{0, 1}}}, {2, {{0, 2}}}, {3, {{-2, 3}, {0, 3}}}, {4, {{-2, 4}}}})});
    // Speakers 1 and 2 are swapped through the neighbour, and input 2 also has a -1 record whose
    // peer, 9, is no speaker of this table.
    seeds.push_back({"crossed-bypass", patcherTable({{1, {{-2, 2}, {0, 1}}}, {2, {{-2, 1}}}},
                                                    {{1, {{-2, 2}}}, {2, {{-2, 1}, {-1, 9}}}})});
    seeds.push_back({"empty-sides", patcherTable({}, {})});
    return seeds;
}
