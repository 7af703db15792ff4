// "Merge Midi": what the project's MIDI tracks play between the locators,
// rendered through their track settings and effects into one new part.
// "Freeze Track Params": what the real-time processing of the selected MIDI
// tracks makes of their parts is written into the parts, and the processing
// is then reset, so that the tracks sound the same without it.

#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/channel/pmidichannel.h"
#include "midi/commands/mmidiresetcommands.h"
#include "midi/effects/base/mmidieffectcommands.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "model/commands/mnodecommands.h"
#include "model/devices/events/peventqueue.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Goes depth first and puts a folder's track before those inside it. The children are listed and
// the accessor released before descending, so no accessor stays open during the recursion. Events
// that are not tracks are neither listed nor entered.
void mergeCollectTracks(MDataNode* node, std::vector<MEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    std::vector<MEvent*> children;
    while (MEvent* event = accessor->next())
        children.push_back(event);
    accessor->release();
    for (MEvent* event : children)
        if (event->isTrack())
        {
            out.push_back(event);
            mergeCollectTracks(event->getChildNode(), out);
        }
}

MRoot* mergeRootOf(CmObject* editUnit)
{
    MEditUnit* unit = MEditUnit::fromObject(editUnit);
    return unit ? unit->getFirstRoot() : nullptr;
}

} // namespace

// Answers -1 when there is no transport or usable locator range, 0 when nothing was merged and 1
// when it can be or was done. The part is prepared first, then filled by the rendering, and only
// the commit at the end puts it into the project. Each earlier return drops what was prepared.
int32 MMidiActionInterpreter::mergeMidiInLoop(CmObject* editUnit, GAction* action, bool checkOnly)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return -1;
    const double left = transport->getLeftLocator().seconds();
    const double right = transport->getRightLocator().seconds();
    // Reversed locators are refused, and so is a range under a hundredth of a second: 10.0 to
    // 10.005 is too short to merge.
    if (left > right || std::fabs(left - right) < 0.01) return -1;
    MRoot* root = mergeRootOf(editUnit);
    std::vector<MEvent*> tracks;
    // Without a root the list stays empty and the method returns at the test for MIDI tracks, so
    // the root can be used freely after it.
    mergeCollectTracks(root ? root->getChildNode() : nullptr, tracks);
    bool anyMidi = false;
    MMidiTrackEvent* destination = nullptr;
    for (MEvent* track : tracks)
    {
        if (!track->isA("MMidiTrackEvent")) continue;
        anyMidi = true;
        // The first selected MIDI track, in the order of the tree, receives the part. Further
        // selected ones don't matter.
        if (!destination && track->isSelected()) destination = static_cast<MMidiTrackEvent*>(track);
    }
    if (!anyMidi) return 0;
    // The check ends here, before a track is made or the dialog is opened.
    if (checkOnly) return 1;

    MCommandPreparer preparer(root, nullptr, false);
    MContext rootContext(root);
    if (!destination)
    {
        destination = MMidiTrackEvent::create(root);
        if (!destination) return 0;
        // Set before trackContext is built on the track, since the new part takes its domain from
        // that context.
        destination->setDomain(rootContext.getDomain());
        // The preparer keeps the track; without a commit it goes with it.
        preparer.prepareInsertTrack(destination, root->getChildNode(), -1, false);
    }
    bool includeInserts = true;
    bool includeSends = false;
    bool eraseDestination = false;
    bool includeChase = false;
    {
        PMidiMergeOptionsDialog dialog(false);
        dialog.run();
        // Leaves before the commit, so a track prepared above is not added to the project either.
        if (dialog.isCancelled()) return 0;
        includeInserts = dialog.getBox(PMidiMergeOptionsDialog::kIncludeInserts)->getValue() != 0;
        includeSends = dialog.getBox(PMidiMergeOptionsDialog::kIncludeSends)->getValue() != 0;
        eraseDestination = dialog.getBox(PMidiMergeOptionsDialog::kEraseDestination)->getValue() != 0;
        includeChase = dialog.getBox(PMidiMergeOptionsDialog::kIncludeChase)->getValue() != 0;
    }
    MContext trackContext(rootContext, destination);
    auto* part = new MMidiPartEvent(MMidiFunctionTexts::get(u"Merged"), trackContext.getDomain());
    // The locators are in project seconds; the part's start is kept in the time of its track.
    part->setStart(trackContext.toLocalTime(left));
    part->setPriority(1000);
    part->setOffset(0.0);
    {
        // This context is built on the part, so the part's start and offset have to be set before
        // it. The length is the difference of two converted times because, with tempo changes, a
        // number of seconds has no fixed length in the part's own time.
        MContext content(trackContext, part);
        part->setLength(content.toLocalTime(right) - content.toLocalTime(left));
    }
    part->retain(); // past the insert command, for the rendering below
    preparer.addCommand(new MInsertCommand(part, destination->getChildNode()));

    {
        MMidiExportHandler handler(includeInserts, includeSends, true, includeChase);
        // The active renderer is one global setting. The earlier one is remembered and put back
        // right after the rendering, because the handler lives only in this block and must not
        // stay installed.
        IMidiOfflineRenderer* previous = activeOfflineRenderer();
        setActiveOfflineRenderer(&handler);
        CmLinkedList rendered;
        // The list owns the events it receives and lets go of them when the block ends.
        rendered.ownership = 1;
        const bool played = handler.renderForMerge(&rendered, part->getDomain(), 1);
        setActiveOfflineRenderer(previous);
        // Nothing could play (no MIDI playback to render with): an empty
        // "Merged" part would pass for a merge that never happened.
        if (!played)
        {
            // Gives back the reference taken above. Without a commit, neither the part nor a new
            // destination track reaches the project.
            part->releaseRef();
            return 0;
        }
        // The events are written straight into the new part. They need no commands of their own,
        // since the command that inserts the part brings them along.
        MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; accessor && i < rendered.count(); ++i)
        {
            auto* event = static_cast<MEvent*>(rendered.at(i));
            // The node needs a reference besides the one the list will drop. If the insert is
            // refused, that extra reference is returned at once.
            event->retain();
            if (!accessor->insert(event)) event->releaseRef();
        }
        if (accessor) accessor->release();
    }
    if (eraseDestination)
    {
        // A context of the destination's own is preferred; if none can be made, a copy of
        // trackContext takes its place. Either way the local reference is released once the post
        // command has been given the context.
        MContext* destinationContext = MContext::createContext(destination->getChildNode());
        if (!destinationContext) destinationContext = new MContext(trackContext);
        // The new part is passed along so that the overlaps are judged against it.
        preparer.addPostCommand(new MRemoveOverlapsPostCommand(destinationContext, part));
        destinationContext->releaseRef();
    }
    // The rendering and the post command were the last to need the part here.
    part->releaseRef();
    const char16* title = MMidiFunctionTexts::get(u"Merge MIDI in Loop");
    if (action)
        preparer.commitWithAction(action, title);
    else
        preparer.commit(title);
    return 1;
}

namespace
{

// A snapshot of the node's events, without references. freezeRebuild removes events from the node
// it lists, which must not happen under a running accessor.
std::vector<MEvent*> freezeChildren(MDataNode* node)
{
    std::vector<MEvent*> out;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return out;
    while (MEvent* event = accessor->next())
        out.push_back(event);
    accessor->release();
    return out;
}

// Event sources are compared by address. Taking each object through CmObject gives the same
// FUnknown address for the same object, whichever of its base classes the caller held.
Veltraxon::FUnknown* freezeSourceOf(CmObject* object)
{
    return object;
}

// The collected output of one track: engine events in seconds, each taken
// by the first part it belongs to.
struct FreezeCollected
{
    // The references come from the rendered queue and are released here, also for events that no
    // part took.
    ~FreezeCollected()
    {
        for (PMidiEvent* event : events)
            event->releaseRef();
    }
    std::vector<PMidiEvent*> events;
    // Runs parallel to events: entry i tells whether a part already has event i. Parts of one
    // track share it, so overlapping parts don't both receive the same event.
    std::vector<bool> taken;
};

// Renders the track through its inserts (no sends, automation or chase)
// up to `end` (project seconds); false when nothing could play.
bool freezeRender(MMidiTrackEvent* track, MContext& rootContext, double end, FreezeCollected& out)
{
    MMidiExportHandler handler(true, false, false, false);
    // Limits the handler to this one track, so that the output of other tracks does not end up in
    // its parts.
    handler.setRenderedTrack(track->getMidiTrack());
    IMidiOfflineRenderer* previous = activeOfflineRenderer();
    setActiveOfflineRenderer(&handler);
    PEventQueue rendered;
    const bool played = handler.renderForExport(rendered, rootContext.getDomain(), 1, end, true, false);
    setActiveOfflineRenderer(previous);
    // Emptying the queue passes its references on: MIDI events go to the collected list, other
    // events are released at once.
    while (CmIDLink* link = rendered.removeFirst())
    {
        auto* event = static_cast<PEvent*>(link);
        if (event->isA("PMidiEvent"))
            out.events.push_back(static_cast<PMidiEvent*>(event));
        else
            event->releaseRef();
    }
    // Sized after the queue is empty, so that both lists have the same length even when nothing
    // played.
    out.taken.assign(out.events.size(), false);
    return played;
}

// A copy of the part's node whose channel and system exclusive events are
// the collected ones that belong to the part.
MDataNode* freezeRebuild(MMidiPartEvent* part, MContext& trackContext, MMidiTrack* data, FreezeCollected& collected,
                         bool& fromTrack)
{
    // Works on a clone; the part keeps its node until the caller's command replaces it. The result
    // comes with a reference the caller has to release, and null means the part is left out.
    // fromTrack is only ever set to true here, so it gathers over all parts of the track.
    CmObject* cloned = part->getChildNode() ? part->getChildNode()->clone() : nullptr;
    if (!cloned) return nullptr;
    auto* copy = static_cast<MDataNode*>(cloned);
    MAccessor* accessor = copy->createAccessor(MAccessor::kWrite);
    if (!accessor)
    {
        copy->releaseRef();
        return nullptr;
    }
    for (MEvent* event : freezeChildren(copy))
    {
        // Events of other types stay in the copy, because the rendering does not replace them.
        if (!event->isA("MMidiEvent")) continue;
        const int32 status = static_cast<MMidiEvent*>(event)->getStatus();
        // Both limits are included: an event with status 144 is removed, one with 254 stays.
        if (status >= 129 && status <= 253) accessor->remove(event);
    }
    MContext content(trackContext, part);
    // The part's borders in project seconds, the same time the collected events use.
    const double start = trackContext.getEventStart(part);
    const double end = trackContext.getEventEnd(part);
    Veltraxon::FUnknown* trackSource = data ? freezeSourceOf(static_cast<MTrack*>(data)) : nullptr;
    Veltraxon::FUnknown* partSource = freezeSourceOf(static_cast<MEvent*>(part));
    for (size_t i = 0; i < collected.events.size(); ++i)
    {
        if (collected.taken[i]) continue;
        PMidiEvent* event = collected.events[i];
        Veltraxon::FUnknown* source = event->getSource();
        const double time = event->getTime();
        // A known source decides alone, whatever the time. Only events without one are placed by
        // time, with the end left out: with parts from 4 to 8 and 8 to 12, an event at 8 goes to
        // the second. Events that come from the track itself fall to the first part that is
        // rebuilt.
        const bool belongs = (source && source == trackSource) || (source && source == partSource) ||
                             (!source && time >= start && time < end);
        if (!belongs) continue;
        // Marked before the conversion, so an event that can't be converted is not offered to the
        // next part either.
        collected.taken[i] = true;
        // Remembered for the caller, which resets the track's patch settings only if their events
        // were written into a part.
        if (source && source == trackSource) fromTrack = true;
        MMidiEvent* made = MMidiEvent::createFromEngineEvent(*event);
        if (!made) continue;
        // The handler hands times and lengths in seconds.
        const double localStart = content.toLocalTime(time);
        // The end is converted as a time of its own: an event at 2.0 with length 0.5 converts 2.0
        // and 2.5 and keeps the difference, which holds across a tempo change. A negative length
        // counts as zero.
        const double localEnd = content.toLocalTime(time + std::max(0.0, event->getLength()));
        made->setStart(localStart);
        made->setLength(localEnd - localStart);
        if (!accessor->insert(made)) made->releaseRef();
    }
    accessor->release();
    return copy;
}

} // namespace

// Goes through the selected MIDI tracks one by one: lifts the mutes, renders, prepares rebuilt
// nodes for the parts, puts the mutes back, then prepares the resets of what has been rendered in.
// A single commit covers all tracks.
int32 MMidiActionInterpreter::freezeMidiModifiers(CmObject* editUnit, GAction* action, bool checkOnly)
{
    MRoot* root = mergeRootOf(editUnit);
    std::vector<MEvent*> tracks;
    mergeCollectTracks(root ? root->getChildNode() : nullptr, tracks);
    std::vector<MMidiTrackEvent*> selected;
    bool anyMidi = false;
    for (MEvent* track : tracks)
    {
        if (!track->isA("MMidiTrackEvent")) continue;
        anyMidi = true;
        if (track->isSelected()) selected.push_back(static_cast<MMidiTrackEvent*>(track));
    }
    if (!anyMidi) return 0;
    if (checkOnly) return 1;
    MCommandPreparer preparer(root, nullptr, false);
    MContext rootContext(root);
    for (MMidiTrackEvent* track : selected)
    {
        MMidiTrack* data = track->getMidiTrack();
        MContext trackContext(rootContext, track);
        // Rendered as heard unmuted; the mutes come back untouched.
        const bool trackMuted = data && data->isTrackMuted();
        if (trackMuted) data->setMute(false);
        std::vector<MMidiPartEvent*> parts;
        std::vector<MMidiPartEvent*> mutedParts;
        for (MEvent* child : freezeChildren(track->getChildNode()))
        {
            if (!child->isA("MMidiPartEvent")) continue;
            auto* part = static_cast<MMidiPartEvent*>(child);
            parts.push_back(part);
            if (part->isMuted())
            {
                // Only parts that were muted are noted, so that the others are not muted
                // afterwards.
                mutedParts.push_back(part);
                part->setMuted(false);
            }
        }
        // The track's end, or its last part's when that reaches further.
        double end = rootContext.getEventEnd(track);
        for (MMidiPartEvent* part : parts)
            end = std::max(end, trackContext.getEventEnd(part));
        // One collection per track, shared by all its parts and released at the end of the turn.
        FreezeCollected collected;
        const bool played = freezeRender(track, rootContext, end, collected);
        const bool editable = !track->isLocked() && !parts.empty();
        bool fromTrack = false;
        // Without a rendering the parts would lose their MIDI: the track
        // stays as it is.
        if (played && editable)
            for (MMidiPartEvent* part : parts)
                if (MDataNode* copy = freezeRebuild(part, trackContext, data, collected, fromTrack))
                {
                    // The rebuilt node is exchanged by a command, not directly, so the part
                    // changes only with the commit. The local reference is given up right after.
                    preparer.addCommand(new MSetNodeCommand(part, track->getChildNode(), copy));
                    copy->releaseRef();
                }
        // The mutes were lifted on the model itself and not through commands, so they have to be
        // restored by hand. Nothing between lifting and restoring may leave the loop's turn early.
        if (trackMuted) data->setMute(true);
        for (MMidiPartEvent* part : mutedParts)
            part->setMuted(true);
        // Comes after the mutes are back and before the resets. Resetting a track whose output was
        // not written would lose its processing.
        if (!played) continue;
        if (PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr)
        {
            // What was rendered into the events must not act again: a modifier that raised notes
            // by 12 would otherwise raise the frozen notes by another 12. A missing effect or one
            // of another type gives null and is passed over.
            if (auto* modifier = dynamic_cast<PMidiEffectBase*>(channel->getTrackParaEffect()))
                preparer.addCommand(new MMidiEffectResetCommand(modifier));
            // Only inserts that are on took part in the sound and get the command; those switched
            // off are left alone.
            for (int32 i = 0; i < PMidiChannel::kInsertCount; ++i)
                if (auto* effect = dynamic_cast<PMidiEffectBase*>(channel->getInsert(i)))
                    if (channel->isInsertOn(i)) preparer.addCommand(new MMidiEffectSetActiveCommand(effect));
        }
        // The parts' own parameters are now contained in their events and would count twice if
        // they stayed.
        if (editable)
            for (MMidiPartEvent* part : parts)
                preparer.addCommand(new MMidiPartParameterResetCommand(part));
        // Needed only when events of the track itself went into a part. Otherwise its patch
        // settings exist nowhere else and have to stay.
        if (fromTrack && data) preparer.addCommand(new MMidiPatchResetCommand(data));
        // A track without a delay gets no command.
        if (track->getDelay() != 0.0) preparer.addCommand(new MDelayResetCommand(track));
    }
    // The title names the commit; with an action at hand the commit is tied to it.
    const char16* title = MMidiFunctionTexts::get(u"Freeze MIDI Modifiers");
    if (action)
        preparer.commitWithAction(action, title);
    else
        preparer.commit(title);
    return 1;
}
