// PAudioClip: the constraint check of an audio command. When a command has
// changed the clip's audio, what refers to positions in that audio follows in
// the same undoable action: the events that play the clip, the clip's own
// regions, hit points and markers, its rhythm information and its warp tabs.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/pwarpcommands.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/process/paudioprocess.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/markers/mmarkerevent.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <vector>

namespace
{

// The first audio command of the action that edits the clip: the command
// itself, or one inside its macros.
PAudioCommand* findClipCommand(MCommand* command, PAudioClip* clip)
{
    // An audio command ends the descent whether it matches or not, since it has no children to
    // look into. In a macro the children are tried in order, so with two matching commands the
    // first one decides the positions handleConstraints works with.
    if (!command) return nullptr;
    if (command->isA("PAudioCommand"))
        return static_cast<PAudioCommand*>(command)->getClip() == clip ? static_cast<PAudioCommand*>(command)
                                                                       : nullptr;
    if (!command->isA("MMacroCommand")) return nullptr;
    auto* macro = static_cast<MMacroCommand*>(command);
    for (int32 i = 0; i < macro->countCommands(); ++i)
        if (PAudioCommand* found = findClipCommand(macro->commandAt(i), clip)) return found;
    return nullptr;
}

void collectMarkerMove(std::vector<MCommand*>& work, MMarkerEvent* marker, MDataNode* node, double position)
{
    // A missing marker, or one already at the wanted position, gives no command, so the undoable
    // action gains no moves without effect.
    if (marker && marker->getStart() != position)
        work.push_back(new MSimpleMoveCommand(marker, node, position));
}

} // namespace

// False means that the message holds no action, or that the action holds no audio command for this
// clip. True means that the command was handled, even when nothing had to follow it. The method
// first collects its follow-up commands in `work` and attaches them at the end, so the positions
// read on the way are those from before any follow-up.
bool PAudioClip::handleConstraints(FMessage& message)
{
    CmObject* actionObject = message.getObject("Action");
    if (!actionObject || !actionObject->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(actionObject);
    CmObject* held = action->getObject(MCommand::kCommandKey);
    PAudioCommand* command =
        held && held->isA("MCommand") ? findClipCommand(static_cast<MCommand*>(held), this) : nullptr;
    if (!command) return false;

    // P is where the change starts, R the length of the old range, D the change in length and E
    // the old end. Replacing 100 frames at 1000 by 150 gives P = 1000, R = 100, D = 50, E = 1100,
    // and the new end is E + D = 1150. With kWriteAcross D counts as 0, so nothing behind the
    // range moves.
    const int64 P = command->getPosition();
    const int64 R = command->getRangeLength();
    const int64 D = (command->getAudioFlags() & PAudioCommand::kWriteAcross) ? 0 : command->getLengthChange();
    const int64 E = P + R;
    std::vector<MCommand*> work;
    PAudioWarpScale* scale = getAudioWarpScale();

    // A reversed range turns the warp inside out: only the ends stay.
    if (command->isA("PAudioProcessCommand") && scale)
        if (PAudioProcess* process = static_cast<PAudioProcessCommand*>(command)->getProcess();
            process && process->reversesAudio())
            for (int32 i = 1; i + 1 < scale->getTabCount(); ++i)
                work.push_back(new PWarpRemoveTabCommand(this, scale->getTab(i)));

    // The events that play the clip.
    MRoot* project = getRoot();
    const double projectRate = project ? project->getSampleRate() : getWorkingRate();
    if (action->getInt("Time Stretched") == 0 && project && D != 0 && getUsers().count() > 0)
    {
        std::vector<EventPlace> places;
        collectEventPlaces(places, true);
        for (EventPlace& place : places)
        {
            MAudioEvent* event = place.event;
            MContext* context = place.context;
            // Frames of the clip become project seconds through the project's rate and the event's
            // stretch factor. At rate 48000 with factor 2, P = 48000 lies 2 seconds behind the
            // content start. A factor of zero or less counts as 1.
            const double factor = event->getStretchFactor() > 0.0 ? event->getStretchFactor() : 1.0;
            const double at =
                context->getEventContentStart(event) + static_cast<double>(P) / projectRate * factor;
            const double start = context->getEventStart(event);
            const double end = context->getEventEnd(event);
            // An event that ends before the change or right at it keeps its length. Others have
            // their end shifted by D in seconds: with D = -24000 at rate 48000 and factor 1, an
            // end at 20 s becomes 19.5 s.
            if (end <= at) continue;
            const double newEnd = end + static_cast<double>(D) / projectRate * factor;
            MDataNode* node = event->getParentNode();
            // The start stays where it is, so a new end at or before it leaves no length, and the
            // event is removed instead of sized.
            if (start >= newEnd)
                work.push_back(new MRemoveCommand(event, node));
            else
            {
                auto* size = new MSizeCommand(event, node);
                size->applyLength(context->secondsToEventLength(event, newEnd - start));
                work.push_back(size);
            }
        }
        // Places collected by collectEventPlaces are handed back here, after the last use of their
        // events and contexts.
        releasePlaces(places);
    }

    if ((D != 0 || R != 0) && count() > 0)
    {
        // The clip's own events, in order of position.
        std::vector<MEvent*> own;
        {
            // The reader lives in a block of its own, so it is gone before the collected events
            // are looked at.
            MAudioClipAccessor reader(this, MAccessor::kRead, nullptr);
            while (MEvent* event = reader.next())
                own.push_back(event);
        }
        std::size_t next = 0;
        for (; next < own.size() && own[next]->getStart() <= static_cast<double>(P); ++next)
        {
            MEvent* event = own[next];
            if (event->isA("MHitPointEvent") || event->isPointEvent()) continue;
            const auto end = static_cast<int64>(event->getStart() + event->getLength());
            if (end >= P - D)
                work.push_back(new MLengthCommand(event, this, event->getLength() + static_cast<double>(D)));
            else if (end > P)
                work.push_back(new MRemoveCommand(event, this));
        }
        // `next` now stands at the first event behind P. Events that start before E lay in the
        // replaced range and go; those from E on shift by D. For a plain insertion E equals P, so
        // nothing is removed here. Markers are passed over in both loops, as the loop and snap
        // markers have rules of their own below.
        if (D != 0)
        {
            for (; next < own.size() && own[next]->getStart() < static_cast<double>(E); ++next)
                if (!own[next]->isA("MMarkerEvent")) work.push_back(new MRemoveCommand(own[next], this));
            for (; next < own.size(); ++next)
                if (!own[next]->isA("MMarkerEvent"))
                    work.push_back(new MSimpleMoveCommand(own[next], this,
                                                          own[next]->getStart() + static_cast<double>(D)));
        }
        if (D != 0)
        {
            int64 L = 0, Rt = 0;
            getLoopRange(L, Rt);
            if (PRhythmInfo* rhythm = getRhythmInfo(false))
            {
                const bool counted = rhythm->bars > 0 || rhythm->beats > 0;
                // `inside` means that one end of the changed range falls into the loop. The bars
                // are worked out again in that case if bars or beats were set, and in any case
                // when the range covers the whole loop.
                const bool inside = (P >= L && P < Rt) || (E >= L && E < Rt);
                if ((counted && inside) || (P <= L && E >= Rt)) rhythm->barsFromTempo(projectRate, Rt - L);
            }
            MMarkerEvent* loopStart = findMarker(kLoopStartMarker);
            MMarkerEvent* loopEnd = findMarker(kLoopEndMarker);
            if (loopStart && loopEnd)
            {
                // The change starts inside or behind the loop, so the loop start stays. With a
                // loop from 1000 to 5000, removing 2000 to 2500 puts the end at 4500. Removing
                // 4500 to 5500 reaches past the end, which then lands on E + D = 4500.
                if (P > L)
                {
                    if (E < Rt)
                        collectMarkerMove(work, loopEnd, this, static_cast<double>(Rt + D));
                    else if (P < Rt)
                        collectMarkerMove(work, loopEnd, this, static_cast<double>(E + D));
                }
                else if (E <= L)
                {
                    collectMarkerMove(work, loopStart, this, static_cast<double>(L + D));
                    collectMarkerMove(work, loopEnd, this, static_cast<double>(Rt + D));
                }
                else
                {
                    // The range starts at or before the loop start and reaches into the loop, so
                    // the loop now starts at P. If the range covers the loop and is deleted, both
                    // markers meet at P.
                    collectMarkerMove(work, loopStart, this, static_cast<double>(P));
                    collectMarkerMove(work, loopEnd, this, static_cast<double>(E <= Rt ? Rt + D : E + D));
                }
            }
            if (MMarkerEvent* snap = findMarker(kSnapMarker))
            {
                const auto S = static_cast<int64>(snap->getStart());
                // A snap marker inside the range or at its end falls back to P, and one further
                // behind shifts by D. One at or before P stays.
                if (P < S) collectMarkerMove(work, snap, this, static_cast<double>(S <= E ? P : S + D));
            }
        }
    }

    // Warp tabs: a scale of more than its two end tabs follows the change.
    if (scale && scale->getTabCount() > 2 && D != 0)
    {
        // Tab positions are compared in stretched frames, so the clip's positions are multiplied
        // by the stretch factor of the first event found, or by 1 if there is none.
        double factor = 1.0;
        std::vector<EventPlace> places;
        collectEventPlaces(places, true);
        if (!places.empty() && places.front().event->getStretchFactor() > 0.0)
            factor = places.front().event->getStretchFactor();
        releasePlaces(places);
        const double fP = factor * static_cast<double>(P);
        const double fA = factor * static_cast<double>(P + R);
        const double fB = factor * static_cast<double>(P + R + D);
        const double musP = scale->mapPosition(fP);
        const double musA = scale->mapPosition(fA);
        const double musB = scale->mapPosition(fB);
        // How far the warped side moves, read from the scale as it is before the tab commands run.
        // If the old end maps to 500 and the new end to 750, the tabs behind the range move by
        // 250.
        const double diff = musB - musA;
        // Tabs inside the replaced range go; a tab at its end moves with the
        // audio behind it, onto the new end, so each border keeps one tab.
        for (int32 i = scale->getTabCount() - 1; i >= 0; --i)
        {
            PWarpTab* tab = scale->getTab(i);
            if (tab->position > fP && tab->position < fA)
                work.push_back(new PWarpRemoveTabCommand(this, tab));
        }
        bool endTab = false;
        for (int32 i = 0; i < scale->getTabCount(); ++i)
        {
            PWarpTab* tab = scale->getTab(i);
            // The second test matters for an insertion, where fA equals fP: a tab right at P then
            // stays as the border in front of the new audio.
            if (tab->position < fA || tab->position <= fP) continue;
            endTab = endTab || tab->position == fA;
            work.push_back(new PWarpMoveTabCommand(this, tab, tab->position + factor * static_cast<double>(D),
                                                   tab->warped + diff));
        }
        // A tab at the range's end lands on its new end: that border has one.
        if (scale->tabIndexAt(fP) < 0 && !(endTab && fB == fP))
            work.push_back(new PWarpInsertTabCommand(this, new PWarpTab(fP, musP)));
        // After a deletion fB equals fP, so both borders are one place and a second tab there
        // would be a duplicate.
        if (!endTab && fB != fP) work.push_back(new PWarpInsertTabCommand(this, new PWarpTab(fB, musB)));
    }

    if (work.empty()) return true;
    MMacroCommand* macro = nullptr;
    if (held->isA("MMacroCommand"))
        macro = static_cast<MMacroCommand*>(held);
    else
    {
        // The macro takes the command's place in the action, which keeps it.
        auto* wrapper = new MMacroCommand(action);
        // The action is asked whether it really took the wrapper. If not, the wrapper is released
        // and `macro` stays null, and the follow-up commands are released in the loop below.
        if (action->getObject(MCommand::kCommandKey) == wrapper)
            macro = wrapper;
        else
            wrapper->releaseRef();
    }
    // Read once before the loop, so the commands are added in one and the same way. Those joining
    // a macro that is already done go through addPerformed.
    const bool performed = macro && macro->getState() == MCommand::kCommandDone;
    for (MCommand* follow : work)
    {
        if (performed)
            macro->addPerformed(follow);
        else if (macro)
            macro->add(follow);
        else
            follow->releaseRef();
    }
    return true;
}
