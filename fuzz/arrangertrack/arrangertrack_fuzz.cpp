// The arranger track and what it holds (play ranges, chain items, chains):
// the first byte chooses the reader. 0: a binary record read as an arranger
// track; 1: an XML archive whose inline root "Track" is restored into a new
// arranger track; 2: a binary record of a chain; 3: of a chain item. What was
// read is asked for its steps and stored again in both forms.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

int32 saturatedAdd(int32 value, int32 more)
{
    const int64 sum = static_cast<int64>(value) + more;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32>(sum);
}

void exerciseChain(MPlayOrderList& chain)
{
    // A stored chain may count up to the largest step: the probes past the end saturate.
    const int32 steps = chain.getStepCount();
    for (int32 step : {0, 1, steps - 1, steps, saturatedAdd(steps, 3)})
    {
        int32 first = 0, repeat = 0;
        chain.findItemAtStep(step, &first, &repeat);
        chain.getTimeAtStep(nullptr, step);
        chain.offsetStep(step, 1, -1);
        chain.offsetStep(step, -1, 0);
    }
    chain.getTotalDuration(nullptr);
    FAttributes stored;
    chain.storeAttributes(stored);
}

void exerciseTrack(MPlayRangeTrackEvent& track)
{
    const int32 steps = track.getCount(IPlayOrder::kCountSteps);
    const int32 events = track.getCount(IPlayOrder::kCountEvents);
    for (int32 step : {0, 1, steps - 1, steps, saturatedAdd(steps, 7)})
    {
        double start = 0.0, end = 0.0;
        track.getStepRange(step, start, end);
        track.isEndlessStep(step);
        track.isStopStep(step);
        track.getStepRepeats(step);
    }
    for (int32 index : {-1, 0, events - 1, events})
    {
        double start = 0.0, end = 0.0;
        track.getEventRange(index, start, end);
    }
    track.getChainDuration();
    for (int32 i = 0; i < track.getChains().count(); ++i)
        if (CmObject* chain = track.getChains().at(i); chain && chain->isA("MPlayOrderList"))
            exerciseChain(*static_cast<MPlayOrderList*>(chain));
    FAttributes stored;
    track.storeAttributes(stored);
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(&track);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    switch (data[0] & 3)
    {
    case 0:
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MPlayRangeTrackEvent", true);
        if (object) exerciseTrack(*static_cast<MPlayRangeTrackEvent*>(object));
        if (object) object->releaseRef();
        return 0;
    }
    case 1:
    {
        FXmlArchive archive(&stream, false);
        if (!archive.read("ArrangerTrack")) return 0;
        auto* track = new MPlayRangeTrackEvent;
        if (archive.restoreInlineRoot("Track", track)) exerciseTrack(*track);
        track->releaseRef();
        return 0;
    }
    case 2:
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MPlayOrderList", true);
        if (object) exerciseChain(*static_cast<MPlayOrderList*>(object));
        if (object) object->releaseRef();
        return 0;
    }
    default:
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MPlayRangeListItem", true);
        if (object)
        {
            FAttributes stored;
            object->storeAttributes(stored);
            object->releaseRef();
        }
        return 0;
    }
    }
}
