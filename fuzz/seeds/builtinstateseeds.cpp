// Seeds of the built-in plug-ins' states: panner records as the panner
// writes them, in every stereo mode and law, and a short one.
#include "seeds/seeds.h"

#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "base/streams/fmemorystream.h"

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The values reach the panner as parameter changes in one process call, and the state it then
// saves is the seed. This way the record's layout comes from the panner itself and is not repeated
// here.
Seeds::Bytes record(double pan, double law, double mode, double bypass)
{
    auto* panner = new QebPlugPanner;
    panner->initialize(nullptr);
    QebParameterChanges changes;
    changes.allocate(4);
    int32 index = 0;
    // Each parameter gets one queue with a single point at offset 0. The index is only handed to
    // the calls, and its value is not used here.
    changes.addQueue(QebPlugPanner::kPan, index)->addPoint(0, pan, index);
    changes.addQueue(QebPlugPanner::kPanLaw, index)->addPoint(0, law, index);
    changes.addQueue(QebPlugPanner::kStereoMode, index)->addPoint(0, mode, index);
    changes.addQueue(QebPlugPanner::kBypass, index)->addPoint(0, bypass, index);
    // Everything else stays zero, so the call carries parameter changes and no audio.
    ProcessData data{};
    data.inputParameterChanges = &changes;
    panner->process(data);
    FMemoryStream stream;
    panner->saveState(&stream);
    panner->terminate();
    panner->release();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(builtinstates)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"centre", record(0.5, 0.25, 1.0, 0.0)});
    seeds.push_back({"left-linear", record(0.0, 0.0, 1.0, 0.0)});
    seeds.push_back({"dual-equal-power", record(0.3, 1.0, 0.0, 0.0)});
    seeds.push_back({"bypassed", record(0.8, 0.75, 0.5, 1.0)});
    Seeds::Bytes shortRecord = record(0.7, 0.5, 1.0, 0.0);
    // Keeps the first nine bytes, so a reader runs out of data partway through the record.
    shortRecord.resize(9);
    seeds.push_back({"short", shortRecord});
    return seeds;
}
