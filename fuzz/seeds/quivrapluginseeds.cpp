// Seeds of the program's own plug-ins' states, as their components write
// them: the synth's and the gain's defaults, states after parameter
// changes, and a short one. The module's source is compiled in.
#include "seeds/seeds.h"

#include "audio/plugins/host/qebparameterchanges.h"
#include "base/streams/fmemorystream.h"
#include "modules/quivraplugins/quivraplugins.cpp"

namespace
{

Seeds::Bytes stateOf(AudioEffect* plugin, const std::vector<std::pair<ParamID, double>>& values)
{
    plugin->initialize(nullptr);
    QebParameterChanges changes;
    changes.allocate(static_cast<int32>(values.size()) + 1);
    for (const auto& [id, value] : values)
    {
        int32 index = 0;
        changes.addQueue(id, index)->addPoint(0, value, index);
    }
    ProcessData data{};
    data.inputParameterChanges = &changes;
    plugin->process(data);
    FMemoryStream stream;
    plugin->saveState(&stream);
    plugin->terminate();
    plugin->release();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(quivraplugins)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"synth-default", stateOf(new SynthProcessor, {})});
    seeds.push_back({"synth-quiet-dark", stateOf(new SynthProcessor, {{0, 0.5}, {3, 0.1}})});
    seeds.push_back({"synth-slow", stateOf(new SynthProcessor, {{1, 1.0}, {2, 1.0}})});
    seeds.push_back({"gain-default", stateOf(new GainProcessor, {})});
    seeds.push_back({"gain-silent", stateOf(new GainProcessor, {{0, 0.0}})});
    Seeds::Bytes shortState = stateOf(new SynthProcessor, {{0, 0.3}});
    shortState.resize(10);
    seeds.push_back({"short", shortState});
    return seeds;
}
