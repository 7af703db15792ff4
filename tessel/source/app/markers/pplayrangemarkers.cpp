/*
 * Passes the accessor's questions on to the arranger track and its engine; without a track or
 * engine the counts are 0 and the jumps do nothing.
 */
#include "app/markers/pplayrangemarkers.h"

#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/tplayorderengine.h"

// The engine's modes are the accessor's.
static_assert(int32(IMarkerPlayOrderEngine::kModeList) == int32(TPlayOrderEngine::kModeChain));
static_assert(int32(IMarkerPlayOrderEngine::kModeRanges) == int32(TPlayOrderEngine::kModeRange));

int32 PPlayRangeMarkers::countPlayRanges()
{
    return track ? track->getCount(IPlayOrder::kCountEvents) : 0;
}

double PPlayRangeMarkers::getPlayRangeStart(int32 index)
{
    return track ? track->getEventStart(index) : 0.0;
}

int32 PPlayRangeMarkers::countPlayOrderEntries()
{
    return track ? track->getCount(IPlayOrder::kCountSteps) : 0;
}

double PPlayRangeMarkers::getPlayOrderEntryStart(int32 entry)
{
    return track ? track->getStepStart(entry) : 0.0;
}

// Hands back the very `ranges` pointer it was given, which the accessor compares with its own
// track; null means the engine plays some other track or there is nothing to compare.
IMarkerPlayRanges* PPlayOrderEngineMarkers::getBoundTrack()
{
    if (!engine || !ranges || !ranges->getTrack()) return nullptr;
    return engine->getPlayOrder() == static_cast<IPlayOrder*>(ranges->getTrack()) ? ranges : nullptr;
}

// The engine's number passes through unconverted, which is correct only while the static_asserts
// above hold.
int32 PPlayOrderEngineMarkers::getMode()
{
    return engine ? engine->getMode() : TPlayOrderEngine::kModeNone;
}

int32 PPlayOrderEngineMarkers::getCurrentEntry()
{
    return engine ? engine->getCurrentStep() : 0;
}

void PPlayOrderEngineMarkers::jumpToPlayRange(int32 index, bool jumpOption)
{
    if (engine) engine->cueEvent(index, jumpOption);
}

void PPlayOrderEngineMarkers::jumpToEntry(int32 entry, bool jumpOption)
{
    if (engine) engine->jumpToStep(entry, jumpOption);
}
