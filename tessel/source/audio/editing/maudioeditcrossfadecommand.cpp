// The "Crossfade" command: overlapping events get a crossfade over their
// overlap, nearly touching ones are extended into each other, and an event
// on top inside another splits it so that both halves crossfade with it.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "base/archive/fattributes.h"
#include "gui/dialogs/ualert.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{

// Events closer than this are joined.
constexpr double kCrossfadeJoinGap = 0.1;

// The second test still turns away events that merely touch or lie apart, should the minimum ever
// be zero.
bool crossfadeOverlaps(MContext* context, MAudioEvent* a, MAudioEvent* b, double minimum)
{
    return context->getOverlap(a, b) >= minimum && context->getOverlap(a, b) > 0.0;
}

// b lies strictly inside a and on top of it.
bool crossfadeContains(MContext* context, MAudioEvent* a, MAudioEvent* b)
{
    // Both comparisons are strict, so an event sharing an edge with the outer one is not
    // contained: a split would leave no piece of the outer event on that side to crossfade with.
    // Such a pair is handled as a plain overlap.
    if (!(context->getEventStart(b) > context->getEventStart(a) &&
          context->getEventEnd(b) < context->getEventEnd(a)))
        return false;
    // The vertical position decides first; the priority counts only between events at the same
    // height, where an equal priority is enough to be on top.
    if (b->getVertical() != a->getVertical()) return b->getVertical() > a->getVertical();
    return b->getPriority() >= a->getPriority();
}

// Passes on the two outer limits of getSizeLimits and drops the two inner ones. On false the
// outputs must not be used.
bool crossfadeLimitsOf(MAudioEvent* event, MContext* context, double& minStart, double& maxEnd)
{
    double latestStart = 0.0, earliestEnd = 0.0;
    return event->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd);
}

// The left one's material can end later than the right one's can start, and
// they are less than the join gap apart.
bool crossfadeAdjacent(MContext* context, MAudioEvent* left, MAudioEvent* right)
{
    double leftMin = 0.0, leftMax = 0.0, rightMin = 0.0, rightMax = 0.0;
    if (!crossfadeLimitsOf(left, context, leftMin, leftMax) ||
        !crossfadeLimitsOf(right, context, rightMin, rightMax))
        return false;
    // The distance is negative when the events overlap, so an overlap shorter than the minimum
    // crossfade also counts as adjacent and can be widened. With the left one ending at 4.00 and
    // the right one starting at 4.05 the gap is 0.05, and the pair is joined if leftMax lies
    // beyond rightMin.
    return leftMax > rightMin &&
           context->getEventStart(right) - context->getEventEnd(left) < kCrossfadeJoinGap;
}

// A negative side asks whether the event is the left one of a listed pair, a positive side whether
// it is the right one, and 0 accepts either.
bool crossfadeListed(const std::vector<MAudioEditInterpreter::CrossfadePair>& list, MAudioEvent* event,
                     int side)
{
    for (const MAudioEditInterpreter::CrossfadePair& pair : list)
        if ((side <= 0 && pair.left == event) || (side >= 0 && pair.right == event)) return true;
    return false;
}

bool crossfadeListedAnywhere(const MAudioEditInterpreter::CrossfadeCandidates& candidates, MAudioEvent* event)
{
    return crossfadeListed(candidates.overlapping, event, 0) ||
           crossfadeListed(candidates.contained, event, 0) ||
           crossfadeListed(candidates.adjacent, event, 0) || crossfadeListed(candidates.crossfaded, event, 0);
}

bool crossfadeEnough(const MAudioEditInterpreter::CrossfadeCandidates& candidates)
{
    return !candidates.crossfaded.empty() || !candidates.overlapping.empty() || !candidates.adjacent.empty();
}

// The audio events of the context's node in their order.
std::vector<MAudioEvent*> crossfadeTrackEvents(MContext* context)
{
    // The pointers are collected without adding references, so the list is only good while the
    // track keeps its events. Without a node or an accessor it is empty.
    std::vector<MAudioEvent*> events;
    MDataNode* node = context->getContentNode();
    if (MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr)
    {
        while (MEvent* event = accessor->next())
            if (event->isA("MAudioEvent")) events.push_back(static_cast<MAudioEvent*>(event));
        accessor->release();
    }
    return events;
}

int32 crossfadeNextPriority(MContext* context)
{
    // Priorities count by magnitude, so -4 and 2 give 5. An empty track gives 1.
    int32 highest = 0;
    for (MAudioEvent* event : crossfadeTrackEvents(context))
        highest = std::max(highest, std::abs(event->getPriority()));
    return highest + 1;
}

} // namespace

// Sorts the events of one track into the candidate lists. A single event looks for partners in the
// whole track, whereas several events are paired only among themselves. The lists and notPaired
// are added to and not reset, so that the caller can gather several tracks in one record.
void MAudioEditInterpreter::classifyCrossfades(MContext* context, const std::vector<MAudioEvent*>& events,
                                               CrossfadeCandidates& candidates, bool checkOnly)
{
    if (!context || events.empty()) return;
    const double minimum = getMinimumCrossfadeLength(context->getRoot());
    if (events.size() == 1)
    {
        MAudioEvent* e = events.front();
        // An event that already has a crossfade is reported with its partners and no new ones are
        // sought. Leaving early skips the count at the end, which would not change because the
        // event is now listed.
        if (e->getPrevPartner() || e->getNextPartner())
        {
            if (MAudioEvent* p = e->getPrevPartner()) candidates.crossfaded.push_back({context, p, e});
            if (MAudioEvent* n = e->getNextPartner()) candidates.crossfaded.push_back({context, e, n});
            return;
        }
        const std::vector<MAudioEvent*> track = crossfadeTrackEvents(context);
        const auto at = std::find(track.begin(), track.end(), e);
        if (at == track.end()) return;
        const auto index = static_cast<size_t>(at - track.begin());
        const double end = context->getEventEnd(e);
        bool found = false;
        // The index is tested before it is decremented, so an event at position 0 gives no pass
        // and the unsigned value is not used after wrapping. The scan does not stop at the first
        // miss, since an earlier event may be long enough to reach past its successors.
        for (size_t j = index; j-- > 0;)
            if (MAudioEvent* c = track[j]; crossfadeOverlaps(context, c, e, minimum))
            {
                (crossfadeContains(context, c, e) ? candidates.contained : candidates.overlapping)
                    .push_back({context, c, e});
                found = true;
                break;
            }
        // Stopping at the first event that starts after the end relies on the track being ordered
        // by start time.
        for (size_t j = index + 1; j < track.size() && context->getEventStart(track[j]) <= end; ++j)
            if (MAudioEvent* c = track[j]; crossfadeOverlaps(context, e, c, minimum))
            {
                (crossfadeContains(context, e, c) ? candidates.contained : candidates.overlapping)
                    .push_back({context, e, c});
                found = true;
                break;
            }
        // Joining across a gap is tried only when neither side overlaps. Each side can then add
        // one pair, so a lone event may be extended towards both neighbours.
        if (!found)
        {
            for (size_t j = index; j-- > 0;)
                if (crossfadeAdjacent(context, track[j], e))
                {
                    candidates.adjacent.push_back({context, track[j], e});
                    break;
                }
            // The scan goes on past the event's end by the join gap, as a neighbour worth joining
            // may start that much later.
            for (size_t j = index + 1;
                 j < track.size() && context->getEventStart(track[j]) <= end + kCrossfadeJoinGap; ++j)
                if (crossfadeAdjacent(context, e, track[j]))
                {
                    candidates.adjacent.push_back({context, e, track[j]});
                    break;
                }
        }
    }
    else
    {
        for (size_t i = 0; i < events.size(); ++i)
        {
            // A check needs only one usable pair, so the remaining events are not classified and
            // notPaired is not a full count in that case.
            if (checkOnly && crossfadeEnough(candidates)) break;
            MAudioEvent* e = events[i];
            // Only the left partner is looked at here, so a crossfade is recorded when its right
            // event comes up.
            if (MAudioEvent* p = e->getPrevPartner())
            {
                candidates.crossfaded.push_back({context, p, e});
                continue;
            }
            bool found = false;
            for (size_t j = i; j-- > 0;)
            {
                MAudioEvent* f = events[j];
                if (!crossfadeOverlaps(context, f, e, minimum)) continue;
                // Set even if the pair is then refused, so an event that overlaps something is not
                // also joined to its predecessor as adjacent.
                found = true;
                // An event may be the left one of one overlapping pair and the right one of
                // another, which allows chains, but an event of a contained pair takes no further
                // partner because the outer one is going to be split. With A from 0 to 10, B from
                // 4 to 6 on top and C from 9 to 12, B is contained in A, and C stays without a
                // partner.
                if (!crossfadeListed(candidates.overlapping, f, -1) &&
                    !crossfadeListed(candidates.overlapping, e, 1) &&
                    !crossfadeListed(candidates.contained, e, 0) &&
                    !crossfadeListed(candidates.contained, f, 0))
                    (crossfadeContains(context, f, e) ? candidates.contained : candidates.overlapping)
                        .push_back({context, f, e});
                break;
            }
            // Unlike the search for a single event, this looks only at the direct predecessor in
            // the selection.
            if (!found && i > 0 && crossfadeAdjacent(context, events[i - 1], e))
                candidates.adjacent.push_back({context, events[i - 1], e});
        }
    }
    // Runs after pairing is complete, because an event without a left partner may still have
    // become the left one of a later pair.
    for (MAudioEvent* event : events)
        if (!crossfadeListedAnywhere(candidates, event)) ++candidates.notPaired;
}

// Classifies the selection, asks about events without a partner, then performs the contained,
// adjacent and overlapping pairs in that order into one macro. If the macro stays empty, an
// existing crossfade is opened in its editor instead. With checkOnly it returns after classifying
// and changes nothing.
bool MAudioEditInterpreter::crossfade(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    Candidates collected;
    if (!collectAudioEvents(unit, collected, false, 0)) return false;
    CrossfadeCandidates candidates;
    // Groups of consecutive events of one context (one track).
    for (size_t i = 0; i < collected.pairs.size();)
    {
        MContext* context = collected.pairs[i].second;
        std::vector<MAudioEvent*> group;
        // A group ends where the context changes, so this relies on the collected pairs keeping
        // the events of a track together.
        for (; i < collected.pairs.size() && collected.pairs[i].second == context; ++i)
            group.push_back(static_cast<MAudioEvent*>(collected.pairs[i].first));
        classifyCrossfades(context, group, candidates, checkOnly);
        if (checkOnly && crossfadeEnough(candidates)) break;
    }
    if (checkOnly) return crossfadeEnough(candidates);

    // The question comes before the first command, so that declining leaves nothing to undo.
    if (candidates.notPaired >= 1)
    {
        if (candidates.adjacent.empty() && candidates.overlapping.empty())
        {
            UAlert::showMessage(
                u"You selected events that can not be crossfaded!\n\nThere is no overlapping audio "
                u"material.");
            return false;
        }
        if (UAlert::ask(u"You selected events that can not be crossfaded!\n\nDo you want to continue?",
                        u"Continue", u"No") != 1)
            return false;
    }
    // Pairs that fail while being performed raise the counter further. Comparing with this value
    // later tells them from the events the user has already been asked about.
    const int32 notPairedBefore = candidates.notPaired;

    // This function holds a reference to the macro, which each exit below has to release.
    auto* macro = new MMacroCommand;
    // Commands run at once and are then recorded, because later pairs must see the positions that
    // earlier ones have left behind.
    const auto performed = [macro](MCommand* command)
    {
        MCommand::perform(command);
        macro->add(command);
    };
    MRoot* root = nullptr;
    // New start times of the right events that sizePair has moved. In a chain A, B, C, event B is
    // moved as the right one first and later resized at its end as the left one; the end command
    // is then given B's recorded start.
    std::map<MAudioEvent*, double> starts;

    for (const CrossfadePair& pair : candidates.contained)
    {
        MContext* context = pair.context;
        root = context->getRoot();
        MAudioEvent* a = pair.left;
        MAudioEvent* b = pair.right;
        const double bStart = context->getEventStart(b);
        const double bEnd = context->getEventEnd(b);
        const double length = bEnd - bStart;
        MEvent* first = nullptr;
        MEvent* second = nullptr;
        // The split may fail after producing one half, so whichever half exists is released and
        // the pair counts as not applied.
        if (!a->splitAt(context, bStart + length / 2.0, first, second) || !first || !second)
        {
            if (first) first->releaseRef();
            if (second) second->releaseRef();
            ++candidates.notPaired;
            continue;
        }
        const double preset = getPresetCrossfadeLength();
        double splitPoint = bStart + length / 2.0;
        double half = length / 2.0;
        // If two preset lengths fit into the inner event, each fade takes one preset; otherwise
        // each takes half of the event and they meet in the middle. For an event from 2 to 10 and
        // a preset of 1, the first half ends at 3 and the second starts at 9. For one from 2 to 3
        // with the same preset, both edges lie at 2.5.
        if (2.0 * preset <= length)
        {
            splitPoint = bStart + preset;
            half = preset;
        }
        context->setEventEnd(first, splitPoint);
        // The trim takes a distance and not a position, hence the subtraction of the current
        // start.
        context->trimEventStart(second, (bEnd - half) - context->getEventStart(second));
        MDataNode* node = context->getContentNode();
        performed(new MSplitCommand(node, a, first, second));
        // Evaluated after the split has been performed, so the highest priority is taken from the
        // track as it is now. The inner event goes above everything else before the two crossfades
        // are made.
        performed(new MPriorityCommand(b, node, crossfadeNextPriority(context)));
        performed(new MCrossfadeCommand(static_cast<MAudioEvent*>(first), b, context, true));
        performed(new MCrossfadeCommand(b, static_cast<MAudioEvent*>(second), context, true));
    }

    // Borrowed from the settings pool and therefore not released here. It is null when no preset
    // has been stored.
    FAttributes* preset = loadCrossfadePreset();
    const double presetLength = getPresetCrossfadeLength();
    const double minimum = getMinimumCrossfadeLength(unit->getFirstRoot());
    double rangeStart = 0.0, rangeEnd = 0.0;
    const bool hasRange = unit->getRangeSelection(rangeStart, rangeEnd);
    // With a range both events reach into it: the new end and start follow it.
    const auto rangeFit =
        [&](MContext* context, MAudioEvent* a, MAudioEvent* b, double& newEnd, double& newStart)
    {
        double aMin = 0.0, aMax = 0.0, bMin = 0.0, bMax = 0.0;
        if (!crossfadeLimitsOf(a, context, aMin, aMax) || !crossfadeLimitsOf(b, context, bMin, bMax))
            return false;
        // The left event has to contain the start of the range and the right event its end; if
        // not, the outputs stay untouched.
        if (!(context->getEventStart(a) <= rangeStart && rangeStart <= context->getEventEnd(a))) return false;
        if (!(context->getEventStart(b) <= rangeEnd && rangeEnd <= context->getEventEnd(b))) return false;
        // The range is cut back to the material. For a range from 4 to 6, with the left material
        // ending at 5.5 and the right one reaching back to 3, the overlap runs from 4 to 5.5.
        newEnd = std::min(aMax, rangeEnd);
        newStart = std::max(rangeStart, bMin);
        return true;
    };
    const auto sizePair =
        [&](MContext* context, MAudioEvent* a, MAudioEvent* b, double newEnd, double newStart)
    {
        // An edge that is already in place gets no command, which keeps the macro free of empty
        // steps.
        if (context->getEventEnd(a) != newEnd)
        {
            const auto known = starts.find(a);
            performed(new MSizeEndCommand(a, context, context->toLocalTime(newEnd),
                                          known != starts.end() ? &known->second : nullptr));
        }
        if (context->getEventStart(b) != newStart)
        {
            starts[b] = newStart;
            performed(new MSizeStartCommand(b, context, context->toLocalTime(newStart)));
        }
    };

    for (const CrossfadePair& pair : candidates.adjacent)
    {
        MContext* context = pair.context;
        root = context->getRoot();
        double newEnd = 0.0, newStart = 0.0, length = 0.0;
        if (hasRange)
        {
            if (!rangeFit(context, pair.left, pair.right, newEnd, newStart)) continue;
            length = newEnd - newStart;
        }
        else
        {
            length = presetLength;
            if (length == 0.0)
            {
                ++candidates.notPaired;
                continue;
            }
            // The length is passed by reference and may come back shorter when the material does
            // not suffice, so it has to be compared with the minimum afterwards.
            if (!fitCrossfade(pair.left, pair.right, context, length, newEnd, newStart)) continue;
        }
        if (length < minimum)
        {
            ++candidates.notPaired;
            continue;
        }
        // With a preset the fitted positions only served to test the pair; the record's own
        // lengths and splice points place the events. A range takes precedence over the preset.
        if (preset && !hasRange)
        {
            MMacroCommand* settings = applyCrossfadeSettings(preset, context, pair.left, pair.right);
            if (!settings) continue;
            // The settings macro has already been performed by applyCrossfadeSettings, so it is
            // only added; passing it through performed would run it twice.
            macro->add(settings);
            performed(
                new MCrossfadeCommand(pair.left, pair.right, context, pair.left->isCrossfadeSymmetric()));
            continue;
        }
        sizePair(context, pair.left, pair.right, newEnd, newStart);
        performed(new MCrossfadeCommand(pair.left, pair.right, context, true));
    }

    for (const CrossfadePair& pair : candidates.overlapping)
    {
        MContext* context = pair.context;
        root = context->getRoot();
        double newEnd = 0.0, newStart = 0.0;
        // If the range does not fit the pair, the crossfade is still made over the overlap as it
        // stands.
        if (hasRange && rangeFit(context, pair.left, pair.right, newEnd, newStart))
            sizePair(context, pair.left, pair.right, newEnd, newStart);
        performed(new MCrossfadeCommand(pair.left, pair.right, context, true));
    }

    if (!macro->isEmpty())
    {
        // The commands were performed one by one and not through the macro, so its state is set by
        // hand before it can be undone or pushed as a finished step.
        macro->setState(MCommand::kCommandDone);
        if (candidates.notPaired > notPairedBefore &&
            UAlert::ask(
                u"The parameters you specified do not apply to all the selected events!\n\nDo you want to "
                u"continue?",
                u"Continue", u"No") != 1)
        {
            // Declining here takes back the whole macro, including the pairs that did succeed.
            MCommand::performUndo(macro);
            macro->releaseRef();
            return false;
        }
        MCommand::pushPerformed(macro, u"Crossfade", root, true);
        macro->releaseRef();
        return true;
    }
    // An empty macro means that no pair was changed, so no undo step is left behind.
    macro->releaseRef();
    if (!candidates.crossfaded.empty())
    {
        const CrossfadePair& first = candidates.crossfaded.front();
        // The left event is passed because the editor function requires an event with a next
        // partner.
        openCrossfadeEditor(first.left, first.context, nullptr);
        return true;
    }
    return false;
}

// Returns false only for an event without a following partner. Without a window manager or factory
// the result is still true although no window appears.
bool MAudioEditInterpreter::openCrossfadeEditor(MAudioEvent* event, MContext* context,
                                                CmObject* /*windowOwner*/)
{
    if (!event || !event->getNextPartner()) return false;
    // The editors of the GUI layer register the factory; it finds the open
    // editor (retargeting it) or makes a new one for the event.
    UWindowManager* manager = UWindowManager::instance();
    UWindowFactory* factory = manager ? manager->findFactory("PCrossfadeEditor") : nullptr;
    if (!factory) return true;
    auto* target = new MFadeEditorTarget(event, context, MFadeEditorTarget::kCrossfade);
    factory->openWindow(nullptr, target);
    target->releaseRef();
    return true;
}
