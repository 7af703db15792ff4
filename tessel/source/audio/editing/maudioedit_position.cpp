// Moving audio events to their origin or onto the quantize grid, dividing
// them at their clips' hit points, freezing processed edits, and replacing
// an event by the parts the silence detection found; the clips a command
// works on.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/eventplaybackstream.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

double positionProjectStart()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->getProjectStart().seconds() : 0.0;
}

double positionRootRate(MRoot* root)
{
    return root ? root->getSampleRate() : 44100.0;
}

// The event's map from clip frames (at the project rate) to played frames;
// null when the event plays its clip unwarped. One reference for the caller.
TWarpContext* positionEventWarp(MAudioEvent* event, MContext* context, double rate)
{
    TWarpScale scale;
    if (!EventPlayback::prepareEventWarp(*event, *context, scale)) return nullptr;
    auto* warp = new TWarpContext;
    PAudioClip* clip = event->getAudioClip();
    if (PAudioWarpScale* clipScale = clip ? clip->getAudioWarpScale() : nullptr) warp->addScale(clipScale);
    if (event->getStretchFactor() != 1.0)
    {
        auto* factor = new PWarpFactor(event->getStretchFactor());
        warp->addScale(factor);
        factor->releaseRef();
    }
    TTimeDomain frames;
    // Sets the map to count in samples at the given rate, which must be the rate positionFrameTime
    // later divides by.
    frames.setType(TTimeDomain::kSamples, rate);
    warp->setDomain(frames);
    return warp;
}

// Where a clip frame plays on the timeline, seconds.
double positionFrameTime(double frame, double clipStart, const TWarpContext* warp, double rate)
{
    const double played = warp ? warp->warp(frame) : frame;
    return clipStart + played / rate;
}

// The clip's hit points that count at its threshold, in order.
void positionValidHitPoints(PAudioClip* clip, std::vector<double>& out)
{
    MValidHitPointFilter filter(clip->getHitpointThreshold());
    MAudioClipAccessor reader(clip, MAccessor::kRead, &filter);
    while (MEvent* event = reader.next())
        out.push_back(event->getStart());
}

// True when the unit works on events and its first context shows the inside of an audio clip. The
// clip argument is written only in that case.
bool positionShowsSingleClip(MEditUnit* unit, PAudioClip*& clip)
{
    MContext* first = unit ? unit->getFirstContext() : nullptr;
    MDataNode* node = first ? first->getContentNode() : nullptr;
    if (!unit || unit->getSelectionKind() != MEditUnit::kEventSelection || !node || !node->isA("PAudioClip"))
        return false;
    clip = static_cast<PAudioClip*>(node);
    return true;
}

} // namespace

// An opened clip takes precedence over the selected events. Otherwise locked events are passed
// over, and a clip shared by several events is listed once, so that a command does not treat its
// contents twice.
bool MAudioEditInterpreter::collectEditedClips(MEditUnit* unit, std::vector<PAudioClip*>& clips)
{
    if (!unit) return false;
    PAudioClip* single = nullptr;
    if (positionShowsSingleClip(unit, single)) clips.push_back(single);
    if (clips.empty())
    {
        std::vector<MEvent*> selection;
        unit->getSelectedEvents(selection, "MAudioEvent");
        for (MEvent* event : selection)
        {
            if (!event || (event->getFlags() & MEvent::kLocked)) continue;
            PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
            if (clip && std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
        }
    }
    return !clips.empty();
}

// Places each event so that the start of its content, not its visible left edge, falls on the
// origin time. The check only asks for suitable events, not whether one of them would really move.
bool MAudioEditInterpreter::moveToOrigin(MEditUnit* unit, GAction* action, bool checkOnly)
{
    Candidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, kEventSelectionOnly | kAnyMediaEvent)) return false;
    if (checkOnly) return true;
    MCommandPreparer preparer(unit->getFirstRoot(), nullptr, false);
    const double projectStart = positionProjectStart();
    for (const auto& [event, context] : candidates.pairs)
    {
        MDataNode* content = event->isA("MAudioEvent") ? static_cast<MAudioEvent*>(event)->getAudioClip()
                                                       : event->getChildNode();
        if (!content || !content->isA("PMediaDescriptor")) continue;
        // The origin is converted to project time before it is compared. With origin 12 s and
        // project start 2 s it becomes 10 s; an event at 20 s with offset 3 s has its content at
        // 17 s and moves to 13 s.
        const double origin = static_cast<PMediaDescriptor*>(content)->getOriginTime() - projectStart;
        const double start = context->getEventStart(event);
        const double offset = context->getEventOffset(event);
        if (start - offset == origin) continue;
        preparer.prepareMoveInside(event, context, context->toLocalTime(origin + offset), false, -1);
    }
    if (preparer.isEmpty()) return false;
    return preparer.commitWithAction(action, u"Move Events to Origin");
}

// Audio events are aligned by their snap position and others by their start. The check only asks
// for suitable events and does not look at the grid.
bool MAudioEditInterpreter::quantizeEventPositions(MEditUnit* unit, GAction* action, bool checkOnly)
{
    Candidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, kEventSelectionOnly | kFirstContextWhenEmpty))
        return false;
    if (checkOnly) return true;
    MGridQuantize* quantize = MGridQuantize::getCurrent();
    MRoot* root = unit->getFirstRoot();
    if (!quantize || !root) return false;
    MCommandPreparer preparer(root, nullptr, false);
    for (const auto& [event, context] : candidates.pairs)
    {
        const double start = context->getEventStart(event);
        const double snap =
            event->isA("MAudioEvent")
                ? context->headPositionToSeconds(event, static_cast<MAudioEvent*>(event)->getSnapPosition())
                : start;
        const double ticks = context->secondsToPpq(snap);
        const double grid = quantize->quantize(ticks, root->getSignatureTrack(), 0);
        // Within a tenth of a quarter note counts as on the grid.
        if (std::fabs(grid - ticks) <= 0.1 * 480.0) continue;
        // The grid line is for the snap point, so its distance from the start is taken off again:
        // start 10.0 s, snap 10.2 s and a line at 10.5 s put the start at 10.3 s.
        const double target = context->ppqToSeconds(grid) - (snap - start);
        preparer.prepareMoveInside(event, context, context->toLocalTime(target), false, -1);
    }
    if (preparer.isEmpty()) return false;
    return preparer.commitWithAction(action, u"Quantize");
}

// Splits either every place where the opened clip is used or the selected events. It is all or
// nothing: one event whose clip has no valid hit points cancels the splits of the others too.
bool MAudioEditInterpreter::divideAtHitPoints(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (!unit) return false;
    Candidates candidates;
    std::vector<PAudioClip::EventPlace> places;
    PAudioClip* single = nullptr;
    if (positionShowsSingleClip(unit, single))
    {
        if (checkOnly) return single->hasHitPoints(true);
        // The places collected here must be given back through releasePlaces, so from this point
        // on failures are recorded in outcome instead of returning early.
        single->collectEventPlaces(places, false);
        for (const PAudioClip::EventPlace& place : places)
            if (place.event && place.context) candidates.pairs.emplace_back(place.event, place.context);
    }
    else if (!collectAudioEvents(unit, candidates, checkOnly, kEventSelectionOnly))
        return false;

    MRoot* root = unit->getFirstRoot();
    const double rate = positionRootRate(root);
    // The inner block ends the preparer's life before the places, and with them the events and
    // contexts it worked on, are released.
    bool outcome = !candidates.pairs.empty();
    {
        MCommandPreparer preparer(root, nullptr, false);
        for (const auto& [event, context] : candidates.pairs)
        {
            auto* audio = static_cast<MAudioEvent*>(event);
            PAudioClip* clip = audio->getAudioClip();
            std::vector<double> hits;
            if (clip) positionValidHitPoints(clip, hits);
            // A clip without hit points leaves every event as it is.
            if (hits.empty())
            {
                outcome = false;
                break;
            }
            // The check goes no further than the first candidate: if its clip has valid hit
            // points, the answer is yes.
            if (checkOnly) break;
            TWarpContext* warp = positionEventWarp(audio, context, rate);
            const double clipStart = context->getEventContentStart(event);
            const double start = context->getEventStart(event);
            const double end = context->getEventEnd(event);
            MSplitCommand* split = nullptr;
            for (double hit : hits)
            {
                const double at = positionFrameTime(hit, clipStart, warp, rate);
                // Hit points outside the event's visible part are passed over, and one exactly on
                // an edge would cut off a piece of no length.
                if (!(at > start && at < end)) continue;
                // The first usable time creates the split command and later ones join it, so an
                // event gets one command with many times. If no split can be prepared, the break
                // leaves only this loop, and the warp map is still released below.
                if (!split)
                {
                    split = preparer.prepareSplit(event, context, at);
                    if (!split) break;
                }
                else
                    preparer.addSplitTime(split, at);
            }
            if (warp) warp->releaseRef();
        }
        // Without hit points somewhere, nothing prepared is kept.
        if (outcome && !checkOnly && !preparer.isEmpty())
            preparer.commitWithAction(action, action ? action->getTitle().text16() : nullptr);
    }
    PAudioClip::releasePlaces(places);
    return outcome;
}

// Freezes the clips behind the chosen events that have a cluster object and a history that is not
// empty; others are passed over.
bool MAudioEditInterpreter::freezeClipEdits(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    Candidates candidates;
    // Collected in full even for a check, because the answer depends on the history of each clip
    // and not just on whether there are events.
    if (!collectAudioEvents(unit, candidates, false, 0)) return false;
    std::vector<PAudioClip*> clips;
    for (const auto& pair : candidates.pairs)
    {
        PAudioClip* clip = static_cast<MAudioEvent*>(pair.first)->getAudioClip();
        if (!clip || !clip->getClusterObject() || clip->getHistory().count() == 0) continue;
        if (checkOnly) return true;
        // Several events may play the same clip, which must be frozen only once.
        if (std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
    }
    if (checkOnly) return false;
    return freezeEdits(clips);
}

namespace
{

// A stretch of the event that is to become an event of its own, in seconds on the timeline.
struct SilencePart
{
    double start;
    double end;
    std::u16string name;
};

} // namespace

// Takes the analysed event and its regions from the action and replaces the event by one trimmed
// clone per part kept. Audio between the regions falls away, while audio outside a selected range
// is kept.
bool MAudioEditInterpreter::applySilenceRegions(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly || !unit || !action) return false;
    CmObject* analysed = action->getObject("AudioEvent");
    CmObject* regions = action->getObject("ListRegions");
    if (!analysed || !analysed->isA("MAudioEvent") || !regions || !regions->isA("CmContainer")) return false;
    auto* event = static_cast<MAudioEvent*>(analysed);
    MContext* context = unit->getEventContext(event);
    if (!context) return false;
    if (context->getTrack() && context->getTrack()->isLocked()) return false;
    PAudioClip* clip = event->getAudioClip();
    if (!clip) return false;

    auto* list = static_cast<CmContainer*>(regions);
    const int64 addAsEvents = action->getInt("AddAsEvents");
    // Nothing to add still counts as success, and the event stays as it is.
    if (list->count() == 0 || addAsEvents == 0) return true;

    Candidates range;
    takeRangeSelection(unit, range);
    const double rate = positionRootRate(unit->getFirstRoot());
    TWarpContext* warp = positionEventWarp(event, context, rate);
    const double clipStart = context->getEventContentStart(event);
    const double start = context->getEventStart(event);
    const double end = context->getEventEnd(event);
    const std::u16string eventName = event->getName() ? event->getName() : u"";
    const auto inside = [start, end](double t) { return t > start && t < end; };

    std::vector<SilencePart> results;
    // The stretch in which the next cut may fall. It shrinks from the left as the regions are
    // taken in, which therefore have to come in time order.
    SilencePart working{start, end, eventName};
    bool workingInResults = false;
    if (range.hasRange)
    {
        const bool startInside = inside(range.rangeStart);
        const bool endInside = inside(range.rangeEnd);
        // The audio on either side of the range is set aside first under the event's name, where
        // later cuts cannot reach it. An event from 0 to 10 s with a range from 4 to 6 s keeps 0
        // to 4 and 6 to 10 and works on 4 to 6.
        if (startInside) results.push_back({start, range.rangeStart, eventName});
        if (endInside) results.push_back({range.rangeEnd, end, eventName});
        if (startInside || endInside)
        {
            working = {startInside ? range.rangeStart : start, endInside ? range.rangeEnd : end, eventName};
        }
    }
    // Withdraws the provisional part before it is narrowed. Comparing the doubles exactly is
    // enough, because the entry was copied from working unchanged.
    const auto takeOutWorking = [&]()
    {
        if (!workingInResults) return;
        std::erase_if(results, [&](const SilencePart& part)
                      { return part.start == working.start && part.end == working.end; });
        workingInResults = false;
    };

    // For an event from 0 to 10 s with regions 2 to 4 and 6 to 8, the first start stores 2 to 10,
    // its end replaces that by 2 to 4 and leaves 4 to 10 to work on. The second region does the
    // same and stores 6 to 8, so the gaps never reach the results.
    for (int32 i = 0; i < list->count(); ++i)
    {
        CmObject* item = list->at(i);
        if (!item || !item->isA("MEvent")) continue;
        auto* region = static_cast<MEvent*>(item);
        const double regionStart = region->getStart();
        const double regionLength = region->getLength();
        const std::u16string name = region->getName() ? region->getName() : u"";
        const double from = positionFrameTime(regionStart, clipStart, warp, rate);
        // Both ends are mapped separately, since a warp can stretch the region unevenly and its
        // length alone could not be converted.
        const double to = positionFrameTime(regionStart + regionLength, clipStart, warp, rate);
        // Cuts only inside the part still being worked on: the audio outside
        // a range stays as it is.
        if (inside(from) && from > working.start && from < working.end)
        {
            takeOutWorking();
            working = {from, working.end, name};
            // Stored at once with the open end, so that a region running up to the end of the
            // working part is kept although no end cut follows.
            results.push_back(working);
            workingInResults = true;
        }
        if (inside(to) && to > working.start && to < working.end)
        {
            takeOutWorking();
            results.push_back({working.start, to, working.name});
            // What follows the region is worked on but not stored: it is dropped unless another
            // region starts in it.
            working = {to, working.end, name};
        }
    }
    if (warp) warp->releaseRef();
    // No cut fell inside the event, so it is left whole.
    if (results.empty()) return true;

    // The parts outside the range went in before the cuts within it, so the list is not yet in
    // timeline order.
    std::sort(results.begin(), results.end(),
              [](const SilencePart& a, const SilencePart& b) { return a.start < b.start; });
    MCommandPreparer preparer(unit->getFirstRoot(), nullptr, false);
    auto* replace = new MReplaceCommand(audioEventNodeOf(context), event, nullptr);
    for (const SilencePart& part : results)
    {
        // Every piece starts as a full clone of the event and is then trimmed at both ends, so it
        // keeps the event's other settings.
        MAudioEvent* piece = event->cloneEvent(0);
        if (!piece) continue;
        context->sizeEventStart(piece, part.start);
        context->setEventEnd(piece, part.end);
        piece->setName(part.name.c_str());
        replace->addNewEvent(piece);
    }
    preparer.addCommand(replace);
    return preparer.commitWithAction(action, u"Detect Silence");
}
