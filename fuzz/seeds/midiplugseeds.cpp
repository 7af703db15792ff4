// Seeds of the MIDI plug-in host harness: the binary form of hosts whose
// plug-in is missing, as a project keeps them: one with no state, one with
// parameter values, one with a state block, and one under the earlier name
// of the step sequencer.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/plugin/pmidieffectplugin.h"

namespace
{

Seeds::Bytes plugHostSeed(const char16* name, void (*fill)(FAttributes&))
{
    auto* host = new PMidiEffectPlugin;
    FAttributes given;
    host->storeAttributes(given);
    given.setString("Name", Veltraxon::String(name).text8());
    if (fill) fill(given);
    host->restoreAttributes(given);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        host->writeBinary(writer);
    }
    host->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(midiplugstate)
{
    return {
        {"empty", plugHostSeed(u"Missing", nullptr)},
        {"parameters", plugHostSeed(u"Missing Echo",
                                    [](FAttributes& state)
                                    {
                                        state.setInt("Transpose", -5);
                                        state.setFloat("Mix", 0.25);
                                    })},
        {"block", plugHostSeed(u"Missing Block",
                               [](FAttributes& state)
                               {
                                   const char block[] = "state bytes";
                                   state.setBinary("0123456789ABCDEF0123456789ABCDEF", block, sizeof block,
                                                   true);
                               })},
        {"earliername", plugHostSeed(PMidiEffectPlugin::kEarlierStepSequencerName, nullptr)},
    };
}
