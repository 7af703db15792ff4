// Copy and paste of a span of a container's events.
//
// A copy keeps each event's start relative to the span start, in the domain
// of the container it came from; a paste adds the local paste start and, when
// the target counts in the other kind of domain, first re-expresses the
// copies through the source range kept by the matrix.

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"

#include <vector>

namespace
{

// The cast is unchecked, so the list must hold nothing but events and the index must be within its
// count.
MEvent* xferAt(const CmContainer& list, int32 index)
{
    return static_cast<MEvent*>(list.at(index));
}

// The track event the context's content belongs to, when the context is the
// track's own (the owner is the track).
MTrackEvent* ownTrackOf(MContext* context)
{
    // A context that merely lies somewhere below the track has another owner and gets null, so its
    // transfer neither collects nor pastes the track's automation.
    MEvent* track = context->getTrack();
    if (!track || track != context->getOwner() || !track->isA("MTrackEvent")) return nullptr;
    return static_cast<MTrackEvent*>(track);
}

// The copy cut to [start, end]: split (keeping the inner piece) when asked and
// possible, else trimmed. Answers the copy to keep.
MEvent* cutToSpan(MEvent* copy, MContext* context, double start, double end, double s, double e, bool split)
{
    // Takes over the caller's reference to the copy and answers one reference in return, whether
    // to the same object or to a piece. The times s and e are the original's global start and end,
    // so the copy must still be at its original place. For 2 s to 9 s and a span of 4 s to 8 s,
    // trimming takes 2 s off the front and 1 s off the back.
    if (s < start)
    {
        MEvent* left = nullptr;
        MEvent* right = nullptr;
        if (split && copy->splitAt(context, start, left, right) && right)
        {
            if (left) left->releaseRef();
            copy->releaseRef();
            copy = right;
        }
        else
        {
            if (left) left->releaseRef();
            copy->trimStart(context, start - s);
        }
    }
    // The end time is still valid after the front was cut, since neither splitting nor trimming at
    // the start moves the end.
    if (e > end)
    {
        MEvent* left = nullptr;
        MEvent* right = nullptr;
        if (split && copy->splitAt(context, end, left, right) && left)
        {
            if (right) right->releaseRef();
            copy->releaseRef();
            copy = left;
        }
        else
        {
            if (right) right->releaseRef();
            copy->trimEnd(context, e - end);
        }
    }
    return copy;
}

} // namespace

// Collects the events that touch the span, duplicates them together, then cuts and rebases each
// copy. The result stays null until there is something to put in, so null also means that the span
// held nothing to copy.
MTransferTrack* MEditMethods::createTransfer(MContext* context, double start, double length, int32 flags,
                                             int32 depthMode, MTransferGroupMap* groupMap)
{
    if (!context) return nullptr;
    const double end = start + length;
    const double localStart = context->toLocalTime(start);
    const bool allEvents = (flags & kTransferAllEvents) != 0;
    const bool wholeOnly = (flags & kTransferWholeEventsOnly) != 0;
    const bool makeTemplate = (flags & kTransferNoTrackCopy) == 0;
    MTransferTrack* transfer = nullptr;

    // These three run in parallel: the entry at an index in each belongs to the same event. The
    // global times are kept so that the copies can be cut later without asking the context again.
    CmLinkedList taken;
    std::vector<double> starts;
    std::vector<double> ends;
    if (MDataNode* node = context->getContentNode())
    {
        if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
        {
            while (MEvent* event = accessor->next())
            {
                const double s = context->getEventStart(event);
                // Relies on events arriving in order of their starts. The comparison is strict
                // because a point event exactly at the end still belongs to the span.
                if (s > end) break;
                const double e = context->getEventEnd(event);
                if (!allEvents && !event->isRecordable()) continue;
                if (event->isRecordingFlag()) continue;
                // With a span of 4 s to 8 s, a point event at 8 is taken. An event from 2 to 5 is
                // taken by default but not when only whole events are wanted, and one from 8 to 10
                // is outside either way.
                bool inside;
                if (event->isPointEvent())
                    inside = start <= s && s <= end;
                else if (wholeOnly)
                    inside = start <= s && e <= end;
                else
                    inside = e > start && s < end;
                if (!inside) continue;
                taken.add(event);
                starts.push_back(s);
                ends.push_back(e);
            }
            accessor->release();
        }
    }

    CmLinkedList copies;
    // Duplicating the whole list in one call gives copies that match the taken events by position;
    // the loop below depends on this and stops at the shorter list.
    if (taken.count() > 0 && duplicateObjects(context->getRoot(), taken, copies, depthMode))
    {
        MRoot* root = context->getRoot();
        MTransferMatrix* matrix = groupMap ? groupMap->getMatrix() : nullptr;
        for (int32 i = 0; i < taken.count() && i < copies.count(); ++i)
        {
            MEvent* event = xferAt(taken, i);
            MEvent* copy = xferAt(copies, i);
            // The transfer takes the copy over below; the list lets it go.
            copy->retain();
            if (!transfer) transfer = new MTransferTrack(context, 0, makeTemplate);
            // Point events and whole events cannot stick out of the span, so only the others may
            // need cutting.
            if (!event->isPointEvent() && !wholeOnly)
                copy = cutToSpan(copy, context, start, end, starts[i], ends[i],
                                 (flags & kTransferCutBySplitting) != 0);
            MEvent* counterpart = nullptr;
            // Each group gets one counterpart in the matrix, created when its first member turns
            // up and then found through the map. The same map goes into the calls for the
            // automation below, so members from different containers meet in one counterpart. A
            // matrix implies that the map exists.
            if (event->isInGroup() && root && matrix)
            {
                if (MVirtualGroupEvent* group = root->findVirtualGroupOf(event))
                {
                    counterpart = groupMap->counterpartOf(group);
                    if (!counterpart)
                    {
                        counterpart = matrix->addVirtualGroup(group->getName());
                        groupMap->enter(group, counterpart);
                    }
                }
            }
            // Makes the start relative: 5 with a local span start of 4 becomes 1. It has to follow
            // the cutting, which needs the copy at its original position.
            copy->setStart(copy->getStart() - localStart);
            if (!allEvents) copy->setLockFlag(MEvent::kPositionLocked, false);
            transfer->addEvent(copy);
            if (counterpart && counterpart->getChildNode()) counterpart->getChildNode()->insertEvent(copy);
        }
    }
    // With ownership on, emptying the list gives up its reference to each copy; the retain in the
    // loop keeps those that went into the transfer.
    copies.ownership = 1;
    copies.removeAll();

    // The automation of the track travels with the track's own content.
    MTrackEvent* track = ownTrackOf(context);
    MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
    for (int32 i = 0, n = automation ? automation->count() : 0; i < n; ++i)
    {
        MEvent* event = automation->eventAt(i);
        if (!event || !event->isA("MTrackEvent") || !static_cast<MTrackEvent*>(event)->isAutomationTrack())
            continue;
        if (!event->getChildNode() || event->getChildNode()->count() == 0) continue;
        MEditMethods* methods = event->getEditMethods();
        if (!methods) continue;
        MContext inner(*context, event);
        // The flags are zero on purpose of the call, not passed on: automation events are cut by
        // trimming, and the caller's wishes for whole events or all events do not reach them.
        MTransferTrack* innerTransfer =
            methods->createTransfer(&inner, start, length, 0, depthMode, groupMap);
        if (!innerTransfer) continue;
        // These defaults stay for an automation track without a parameter of its own. The empty
        // name matters later, because insertTransfer skips such entries.
        int32 tag = -1;
        FString name;
        if (event->isA("MAutomationTrackEvent"))
        {
            auto* automationTrack = static_cast<MAutomationTrackEvent*>(event);
            tag = automationTrack->getParameterTag();
            automationTrack->getParameterName(name);
        }
        // A track whose span holds automation but no events still yields a transfer.
        if (!transfer) transfer = new MTransferTrack(context, 0, makeTemplate);
        transfer->addAutoTrack(new MTransferAutoTrack(innerTransfer, tag, name.text8()));
    }
    return transfer;
}

// Places copies of the transfer's events at the range's start and hands them to the preparer, then
// does the same for each parameter's automation. The transfer itself is only read when it is a
// whole track, so it can be pasted again.
bool MEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                                  const MTimeRangePair& range, int32 flags, int32 depthMode,
                                  MTransferGroupMap* groupMap)
{
    if (!preparer || !context || !transfer) return false;
    if (MEvent* track = context->getTrack(); track && track->isLocked()) return false;
    const double ss = range.getSecondsRange().getStart();
    const double sl = range.getSecondsRange().getLength();
    const double qs = range.getPpqRange().getStart();
    const double ql = range.getPpqRange().getLength();

    if ((flags & kPasteAutomationOnly) == 0)
    {
        // A single event is placed and inserted as it is.
        if (MEvent* event = placeObject(context, transfer, ss))
        {
            event->retain();
            preparer->prepareInsert(event, context, (flags & kPasteKeepPriorities) == 0);
            if ((flags & kPasteKeepOverlaps) == 0 && deleteOverlaps())
                preparer->addPostCommand(new MRemoveOverlapsPostCommand(context, event));
            if (flags & kPasteInsertTime) insertTime(preparer, context, range, false, false, nullptr, 0);
            if (flags & kPasteSelect) event->setSelected(true);
            return true;
        }
        if (!transfer->isA("MTransferTrack")) return false;
        auto* track = static_cast<MTransferTrack*>(transfer);
        const TTimeDomain& domain = track->getDomain();
        const auto& seconds = TTimeDomain::secondsDomain;
        // The paste limits expressed in the transfer's own domain, where the relative starts can
        // be compared directly. With limits 8 and 12, an event at relative start 4 lands on 12 and
        // is still taken, while one at 5 is left out.
        const double p0 = domain.isMusical() ? qs : TTimeDomain::convert(seconds, domain, ss);
        const double p1 = domain.isMusical() ? qs + ql : TTimeDomain::convert(seconds, domain, ss + sl);

        CmLinkedList candidates;
        for (auto* link = static_cast<CmIDLink*>(track->getEvents().at(0)); link; link = link->getNext())
        {
            auto* event = static_cast<MEvent*>(link);
            if (event->getStart() + p0 <= p1 && canAccept(event, context)) candidates.add(event);
        }
        CmLinkedList copies;
        // The list owns the copies, so each return below lets them go without further care. An
        // insert therefore needs a reference of its own.
        copies.ownership = 1;
        if (!duplicateObjects(context->getRoot(), candidates, copies, depthMode)) return false;

        if (flags & kPasteInsertTime) insertTime(preparer, context, range, false, false, nullptr, 0);

        MTransferMatrix* matrix = groupMap ? groupMap->getMatrix() : nullptr;
        if (domain.isMusical() != context->getDomain().isMusical())
        {
            // The transfer counts in the other kind of domain: express every
            // copy in this one through the source range, keeping global times.
            if (!matrix) return false;
            const MRange& sourceSeconds = matrix->getLinearRange();
            const MRange& sourceTicks = matrix->getMusicalRange();
            // A twin of the target context that counts in the transfer's domain. It reads the
            // copies' old values as seconds, and the real context writes them back in its own
            // units.
            MContext source(*context);
            source.setDomain(domain);
            auto* macro = new MMacroCommand;
            // Both values are the local position of the source span's start, d1 in the old domain
            // and d2 in the new. At half a second per beat, a copy at relative beat 2 from a span
            // starting at beat 8 sits at beat 10, which is 5 s; less the span's start at 4 s, its
            // new relative start is 1 s.
            const double d1 = domain.isMusical() ? sourceTicks.getStart() - source.getStart().value
                                                 : source.toLocalTime(sourceSeconds.getStart());
            const double d2 = context->getDomain().isMusical()
                                  ? sourceTicks.getStart() - context->getStart().value
                                  : context->toLocalTime(sourceSeconds.getStart());
            bool expressed = true;
            for (int32 i = 0; i < copies.count() && expressed; ++i)
            {
                MEvent* copy = xferAt(copies, i);
                copy->setStart(copy->getStart() + d1);
                // Has to be read while the start is still in the old units.
                const double global = source.getEventStart(copy);
                if (copy->isPart() && copy->getChildNode())
                {
                    CmArray visited(0, 10);
                    expressed = copy->changeDomain(&source, macro, context->getDomain(), visited);
                    copy->setStart(context->toLocalTime(global));
                }
                else
                {
                    // Length and offset are read before the start is overwritten and written
                    // afterwards, because in a musical domain the same seconds can make a
                    // different length at another position.
                    const double length = source.getEventLength(copy);
                    const double offset = source.getEventOffset(copy);
                    copy->setStart(context->toLocalTime(global));
                    if (length != 0.0) copy->setLength(context->secondsToEventLength(copy, length));
                    if (offset != 0.0) copy->setOffset(context->secondsToEventOffset(copy, offset));
                }
                copy->setStart(copy->getStart() - d2);
            }
            // Performed right here and not added to the preparer, since the code below reads the
            // converted values. If one copy could not be converted, none of the collected commands
            // is performed.
            if (expressed) MCommand::perform(macro);
            macro->releaseRef();
            if (!expressed) return false;
        }

        // The paste start goes through seconds into the context's local units, which by now are
        // also the units of the copies.
        const double localPaste = context->toLocalTime(TTimeDomain::convert(domain, seconds, p0));
        for (int32 i = 0; i < copies.count(); ++i)
            xferAt(copies, i)->setStart(xferAt(copies, i)->getStart() + localPaste);

        MRemoveOverlapsPostCommand* overlaps = nullptr;
        MRoot* root = context->getRoot();
        for (int32 i = 0; i < copies.count() && i < candidates.count(); ++i)
        {
            MEvent* copy = xferAt(copies, i);
            MEvent* original = xferAt(candidates, i);
            MEvent* counterpart = nullptr;
            if (original->isInGroup() && matrix && root)
            {
                // The group is looked up through the original, which is the one listed in the
                // matrix; the copy belongs to no group yet. Here the map leads from the matrix's
                // group to a new one in the project's root, the reverse of its use when copying.
                if (MVirtualGroupEvent* group = matrix->findVirtualGroupOf(original))
                {
                    counterpart = groupMap->counterpartOf(group);
                    if (!counterpart)
                    {
                        counterpart = root->createVirtualGroup(group->getName());
                        groupMap->enter(group, counterpart);
                    }
                }
            }
            if (isPartNameToTrack() && copy->isPart() && context->getTrack())
                copy->setName(context->getTrack()->getName());
            if (!copy->isPointEvent())
            {
                // Cuts what reaches past the range's end. When lengths and positions are both
                // musical, this is done in musical units: from 10 with length 4 and an end of 12,
                // the length becomes 2. Otherwise the excess is measured in seconds, so an end at
                // 9 against 8 trims 1.
                if (getEventDomain(context, copy).isMusical() && context->getDomain().isMusical())
                {
                    const double from = copy->getStart() + context->getStart().value;
                    if (from + copy->getLength() > qs + ql) copy->setLength(qs + ql - from);
                }
                else
                {
                    const double excess = context->getEventEnd(copy) - (ss + sl);
                    if (excess > 0.0) copy->trimEnd(context, excess);
                }
            }
            // The insert command takes over a reference of its own.
            copy->retain();
            preparer->prepareInsert(copy, context, (flags & kPasteKeepPriorities) == 0);
            if ((flags & kPasteKeepOverlaps) == 0 && deleteOverlaps())
            {
                // All copies share one post command: the first creates it and the later ones join
                // it.
                if (!overlaps)
                {
                    overlaps = new MRemoveOverlapsPostCommand(context, copy);
                    preparer->addPostCommand(overlaps);
                }
                else
                    overlaps->addEvent(copy);
            }
            if (flags & kPasteSelect) copy->setSelected(true);
            if (counterpart && counterpart->getChildNode())
                preparer->insertDirect(copy, counterpart->getChildNode());
        }
    }

    // The automation of the track: each parameter's copy into the track's
    // automation track of the same parameter.
    MTrackEvent* track = ownTrackOf(context);
    MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
    // Having no automation to paste is not a failure, so this answers true.
    if ((flags & kPasteNoAutomation) || !automation || !transfer->isA("MTransferTrack")) return true;
    const CmILinkedList& autoTracks = static_cast<MTransferTrack*>(transfer)->getAutoTracks();
    for (auto* link = static_cast<CmILink*>(autoTracks.at(0)); link; link = link->getNext())
    {
        auto* autoTrack = static_cast<MTransferAutoTrack*>(link);
        if (autoTrack->getParameterName().isEmpty() || !autoTrack->getTransfer()) continue;
        MAutomationTrackEvent* target = automation->findOrCreateTrack(autoTrack->getParameterTag(),
                                                                      autoTrack->getParameterName().text8());
        // The target's own edit methods do the pasting, in a context opened on the target. Their
        // result is not looked at, so a parameter that cannot be pasted does not stop the others.
        MEditMethods* methods = target ? target->getEditMethods() : nullptr;
        if (!methods) continue;
        MContext inner(*context, target);
        // "Automation only" names what this track pastes; the automation
        // track pastes its own events.
        methods->insertTransfer(preparer, &inner, autoTrack->getTransfer(), range,
                                flags & ~kPasteAutomationOnly, depthMode, groupMap);
    }
    return true;
}

// The kinds below have overrides of their own in their subsystems; until
// then they copy and paste as every container does.

MTransferTrack* MAudioEditMethods::createTransfer(MContext* context, double start, double length, int32 flags,
                                                  int32 depthMode, MTransferGroupMap* groupMap)
{
    // The qualified name is essential: an unqualified call would reach this override again and
    // never end.
    return MEditMethods::createTransfer(context, start, length, flags, depthMode, groupMap);
}

bool MPlayRangeTrackEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context,
                                                CmObject* transfer, const MTimeRangePair& range, int32 flags,
                                                int32 depthMode, MTransferGroupMap* groupMap)
{
    return MEditMethods::insertTransfer(preparer, context, transfer, range, flags, depthMode, groupMap);
}
