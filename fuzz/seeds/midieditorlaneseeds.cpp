// Seeds of the MIDI editor lanes harness: window states as the editor writes
// them (a lane set-up object with its lanes, the vertical zoom and scroll),
// the older lists with "NumControllers", and the damaged forms: lists
// shorter than the count, unknown contents, heights beyond either end and
// more lanes than the editor makes.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "storage/xml/fxmlarchive.h"
#include "support/midieditorlanes.h"

#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace
{

using Fuzzing::MidiEditorLanesProject;
using Seeds::Bytes;
using Lane = std::tuple<int32, int32, int32>;

class LaneState : public CmObject
{
public:
    explicit LaneState(std::function<void(FAttributes&)> write) : write(std::move(write)) {}
    bool storeAttributes(FAttributes& state) override
    {
        write(state);
        return true;
    }

private:
    std::function<void(FAttributes&)> write;
};

Bytes laneSeed(std::function<void(FAttributes&)> write)
{
    auto* state = new LaneState(std::move(write));
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot(MidiEditorLanesProject::kRootName, state);
        archive.write(MidiEditorLanesProject::kArchiveName);
    }
    state->releaseRef();
    return Seeds::contentOf(stream);
}

// As the editor stores its lanes.
Bytes setupSeed(const std::vector<Lane>& lanes)
{
    return laneSeed(
        [lanes](FAttributes& state)
        {
            state.setFloat("Vertical Zoom", 1.5);
            state.setInt("Vertical Scroll", 120);
            state.setInt("Auto Select Controllers", 0);
            auto* setup = new PControllerLaneSetup;
            for (const auto& [height, kind, number] : lanes)
                setup->addLane(height, static_cast<int16>(kind), static_cast<int16>(number));
            state.setObject("ControllerLane Setup", setup, 1);
        });
}

// The older form: a count and one queue entry a lane in each list.
Bytes olderSeed(int32 count, const std::vector<Lane>& lanes)
{
    return laneSeed(
        [count, lanes](FAttributes& state)
        {
            state.setInt("NumControllers", count);
            for (const auto& [height, kind, number] : lanes)
            {
                for (auto [key, item] : {std::pair{"Controller Height", height}, {"View Mode", kind},
                                         {"Controller", number}})
                {
                    ::Variant entry{static_cast<int64>(item)};
                    state.queue(key, entry);
                }
            }
        });
}

} // namespace

QUIVRA_SEEDS(midieditorlanes)
{
    const int32 most = std::numeric_limits<int32>::max();
    return {
        {"stored-lanes", setupSeed({{80, 0, 0}, {64, 6, 7}, {52, 1, 0}})},
        {"no-lanes", setupSeed({})},
        {"older-lists", olderSeed(2, {{80, 0, 0}, {60, 6, 64}})},
        {"older-count-beyond-lists", olderSeed(5, {{80, 0, 0}})},
        {"unknown-contents-and-heights", setupSeed({{-5, 9, 0}, {most, 6, 300}, {0, -1, -1}})},
        {"more-lanes-than-shown", setupSeed(std::vector<Lane>(300, Lane{20, 6, 10}))},
    };
}
