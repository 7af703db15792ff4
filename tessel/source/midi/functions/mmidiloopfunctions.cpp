// Repeat Loop and Reverse: events placed again in time, in project time
// (seconds through each part's context).

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/trackloophandler.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace
{

// Takes a snapshot, so that the accessor is released before the caller starts to prepare changes
// to the same node. The events carry no reference of their own, and a null node gives an empty
// list.
std::vector<MEvent*> loopFunctionEventsOf(MDataNode* node)
{
    std::vector<MEvent*> list;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return list;
    while (MEvent* event = accessor->next())
        list.push_back(event);
    accessor->release();
    return list;
}

// The start is in the local time of the target node, not in seconds, so callers convert it first.
// An event that can't be cloned is left out without stopping the command.
void loopFunctionInsertCopy(MCommandPreparer& preparer, MEvent* event, MDataNode* node, double start)
{
    CmObject* made = event->clone();
    if (!made) return;
    auto* copy = static_cast<MEvent*>(made);
    copy->setStart(start);
    preparer.addCommand(new MInsertCommand(copy, node));
}

} // namespace

// Works once per track: finds the part that holds the loop at least twice over, fills it up to its
// end with copies of the loop's events, then refills the later candidate parts of the same lane
// from the same events.
bool MMidiEditFunctions::repeatLoop(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly)
    {
        MTrackLoopEventFilter looping;
        return hasMidiEventsToProcess(unit, &looping);
    }
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    // Lets the last step tell which of the lane's following parts belong to the candidates; others
    // on the lane stay untouched.
    std::set<MMidiPartEvent*> candidates;
    for (int32 i = 0; i < pass.count(); ++i)
        candidates.insert(pass.at(i).part);
    MCommandPreparer& preparer = pass.getPreparer();
    std::set<MEvent*> handled;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& candidate = pass.at(i);
        MContext* lane = candidate.parent;
        MEvent* owner = lane ? lane->getTrack() : nullptr;
        // The insert fails for a track already seen, so two candidate parts on one track don't
        // repeat the loop twice. The first candidate of the track also decides whether only
        // selected events are repeated.
        if (!owner || !owner->isTrack() || !handled.insert(owner).second) continue;
        auto* track = static_cast<MTrackEvent*>(owner);
        TrackLoopHandler* loop = track->getLoopHandler();
        if (!track->isLoopActive() || !loop) continue;
        const double loopStart = loop->getLoopStart(nullptr);
        const double loopEnd = loop->getLoopEnd(nullptr);
        const double loopLength = loopEnd - loopStart;
        // Written as a negation so that a length that is not a number is refused along with zero
        // and negative ones. The counting loops below advance by this length and would not end
        // with zero.
        if (!(loopLength > 0.0)) continue;

        // The part that holds the loop twice over.
        const std::vector<MEvent*> laneEvents = loopFunctionEventsOf(lane->getContentNode());
        // The list's size stands for "not found" until a part matches.
        size_t sourceIndex = laneEvents.size();
        for (size_t k = 0; k < laneEvents.size(); ++k)
        {
            MEvent* event = laneEvents[k];
            if (!event->isA("MMidiPartEvent")) continue;
            const double start = lane->getEventStart(event);
            const double end = lane->getEventEnd(event);
            // With a loop from 4 to 8, a part from 2 to 12 matches: it starts early enough, ends
            // after 8, and its length of 10 is at least 8. A part from 4 to 11 does not, being 7
            // long. The first match in lane order is taken.
            if (start <= loopStart && end > loopEnd && end - start >= 2.0 * loopLength)
            {
                sourceIndex = k;
                break;
            }
        }
        if (sourceIndex == laneEvents.size()) continue;
        auto* source = static_cast<MMidiPartEvent*>(laneEvents[sourceIndex]);
        MDataNode* sourceNode = source->getChildNode();
        if (!sourceNode) continue;
        // Converts between project seconds and the part's own time, in which the event starts are
        // kept.
        MContext content(*lane, source);
        const double sourceEnd = lane->getEventEnd(source);
        // The loop length counted in the part's own time.
        const double localLength = content.toLocalTime(loopEnd) - content.toLocalTime(loopStart);

        std::vector<MEvent*> repeated;
        for (MEvent* event : loopFunctionEventsOf(sourceNode))
        {
            const double s = content.toGlobalTime(event->getStart());
            // What starts at or after the loop end makes room for the repeats, whether it is
            // selected or not. An event exactly on the loop end counts as behind it.
            if (s >= loopEnd)
            {
                preparer.addCommand(new MRemoveCommand(event, sourceNode));
                continue;
            }
            // Events before the loop stay as they are, and so do unselected ones inside it when
            // only the selection counts. Neither is repeated.
            if (s < loopStart || (candidate.selectedOnly && !event->isSelected())) continue;
            repeated.push_back(event);
            // The original is repetition 0, so k starts at 1. With a loop from 4 to 8, a part
            // ending at 18 and an event at 5, copies fall on 9, 13 and 17; 21 lies past the end.
            // The end is tested in seconds, the copy is placed in local time.
            for (int32 k = 1; sourceEnd > s + k * loopLength; ++k)
                loopFunctionInsertCopy(preparer, event, sourceNode, event->getStart() + k * localLength);
        }

        // The following parts that are candidates start over with the loop.
        for (size_t k = sourceIndex + 1; k < laneEvents.size(); ++k)
        {
            MEvent* event = laneEvents[k];
            if (!event->isA("MMidiPartEvent")) continue;
            auto* target = static_cast<MMidiPartEvent*>(event);
            MDataNode* targetNode = target->getChildNode();
            if (!targetNode || candidates.count(target) == 0) continue;
            // The target's whole content goes first, so that the repeats don't mix with its old
            // events.
            for (MEvent* old : loopFunctionEventsOf(targetNode))
                preparer.addCommand(new MRemoveCommand(old, targetNode));
            MContext targetContent(*lane, target);
            const double targetStart = lane->getEventStart(target);
            const double targetEnd = lane->getEventEnd(target);
            for (MEvent* each : repeated)
            {
                const double s = content.toGlobalTime(each->getStart());
                // Repetitions are counted from the source event, not from the target's start, so
                // the loop runs on in step across parts. For the event at 5, a loop length of 4
                // and a target from 18 to 26, the steps 5 to 17 are passed over and copies land on
                // 21 and 25.
                for (int32 n = 0; targetEnd > s + n * loopLength; ++n)
                {
                    const double t = s + n * loopLength;
                    if (t >= targetStart)
                        loopFunctionInsertCopy(preparer, each, targetNode, targetContent.toLocalTime(t));
                }
            }
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Repeat Loop"));
}

// Mirrors the start times of each part's events between the earliest and the last start. Lengths
// stay as they are, because only starts are moved.
bool MMidiEditFunctions::reverse(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MEventTypeFilter midiEvents("MMidiEvent");
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // Without the parent context the part's place in project time can't be found, so the part
        // is left alone.
        if (!part.parent) continue;
        const double partStart = part.parent->getEventStart(part.part);
        const double partEnd = part.parent->getEventEnd(part.part);
        struct Taken
        {
            MEvent* event;
            double start;
        };
        std::vector<Taken> taken;
        for (MEvent* event : part.events(&midiEvents, true))
        {
            const double s = part.toGlobal(event->getStart());
            // Events outside the part's borders neither move nor count towards the mirror points.
            // Both borders are included.
            if (s >= partStart && s <= partEnd) taken.push_back({event, s});
        }
        // A = the earliest start, Z = the start of the last event. Z starts
        // below every time, so that a single event mirrors onto itself.
        double first = 2147483647.0;
        double last = -std::numeric_limits<double>::max();
        for (const Taken& each : taken)
        {
            first = std::min(first, each.start);
            if (part.toGlobal(each.event->getStart() + each.event->getLength()) > last) last = each.start;
        }
        for (const Taken& each : taken)
        {
            // Starts 1, 2 and 4 have first 1 and last 4: 1 goes to 4, 2 to 3 and 4 to 1. The sum
            // is taken in seconds and converted afterwards, so the mirror is true in time even
            // where the tempo changes.
            const double target = part.fromGlobal(last - each.start + first);
            // An event in the middle, or a single one, lands on its own start and needs no
            // command.
            if (target == each.event->getStart()) continue;
            pass.addCommand(new MMoveInsideCommand(each.event, part.node, target, 0, -1));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Reverse"));
}
