// The fade commands of the "Audio" menu: fades to the cursor and to the
// range, a curve from the fade editor, removing fades, opening the editors.
// Each builds its commands in one preparer, committed as one undo step.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>

namespace
{

using AudioFadeCandidates = MAudioEditInterpreter::Candidates;

// The cast is unchecked, so only pairs known to hold audio events may be passed in.
MAudioEvent* fadeCommandsEvent(const std::pair<MEvent*, MContext*>& pair)
{
    return static_cast<MAudioEvent*>(pair.first);
}

// The root of the edit unit goes first; the context of the first candidate is only the fallback,
// and with no candidates the result is null.
MRoot* fadeCommandsRoot(MEditUnit* unit, const AudioFadeCandidates& candidates)
{
    if (MRoot* root = unit ? unit->getFirstRoot() : nullptr) return root;
    return candidates.pairs.empty() ? nullptr : candidates.pairs.front().second->getRoot();
}

} // namespace

bool MAudioEditInterpreter::fadeToCursor(MEditUnit* unit, GAction* action, bool checkOnly)
{
    AudioFadeCandidates candidates;
    if (!collectAudioEvents(unit, candidates, false, 0)) return false;
    // Only this exact name selects the fade-in. Another name, or no action at all, gives the
    // fade-out.
    const bool fadeIn = action && action->getName() == "Fade In to Cursor";
    const double cursor = unit->getCursor();
    MCommandPreparer preparer(fadeCommandsRoot(unit, candidates), nullptr, false);
    for (const auto& pair : candidates.pairs)
    {
        MAudioEvent* event = fadeCommandsEvent(pair);
        MContext* context = pair.second;
        // Both edges count as inside. An event the cursor does not touch keeps its fades.
        if (!(context->getEventStart(event) <= cursor && cursor <= context->getEventEnd(event))) continue;
        if (checkOnly) return true;
        MDataNode* node = audioEventNodeOf(context);
        if (fadeIn)
        {
            // For an event from 2 to 10 and the cursor at 5, the fade-in covers the 3 seconds
            // before the cursor, and the fade-out below would cover the 5 seconds after it.
            const double length = context->headLengthTo(event, cursor);
            if (length != event->getFadeInLength()) preparer.addCommand(new MFadeInLengthCommand(event, node, length));
        }
        else
        {
            const double length = context->tailLengthFrom(event, cursor);
            if (length != event->getFadeOutLength())
                preparer.addCommand(new MFadeOutLengthCommand(event, node, length));
        }
    }
    // Reached in a check only when the cursor meets none of the events. The command itself returns
    // true even if all lengths were already right and nothing was committed.
    if (checkOnly) return false;
    if (!preparer.isEmpty()) preparer.commit(fadeIn ? u"Fade In to Cursor" : u"Fade Out to Cursor");
    return true;
}

// Derives a fade for each event from the way the range lies across it. A crossfade touched on both
// sides is fitted to the range instead, and a fade that already has the resulting length opens its
// editor.
bool MAudioEditInterpreter::adjustFadesToRange(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    double rangeStart = 0.0, rangeEnd = 0.0;
    if (!unit || !unit->getRangeSelection(rangeStart, rangeEnd) || unit->countRangeElements() < 1) return false;
    AudioFadeCandidates candidates;
    if (!collectAudioEvents(unit, candidates, false, 0)) return false;
    if (checkOnly) return true;
    const int32 elements = unit->countRangeElements();
    MCommandPreparer preparer(fadeCommandsRoot(unit, candidates), nullptr, false);
    bool opened = false;

    for (const auto& pair : candidates.pairs)
    {
        MAudioEvent* event = fadeCommandsEvent(pair);
        MContext* context = pair.second;
        MDataNode* node = audioEventNodeOf(context);
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        // Skips events outside the range; touching an edge is enough to take part.
        if (!(end >= rangeStart && rangeEnd >= start)) continue;
        MAudioEvent* right = event->getNextPartner();
        // Needs more than one range element and both partners touched. The pair is recognised from
        // its left event, and handling it ends the loop, so later candidates are left alone.
        if (right && elements > 1 && context->getEventEnd(right) >= rangeStart &&
            rangeEnd >= context->getEventStart(right))
        {
            // The crossfade of the pair follows the range.
            double leftMin = 0.0, leftLatest = 0.0, leftEarliest = 0.0, leftMax = 0.0;
            double rightMin = 0.0, rightLatest = 0.0, rightEarliest = 0.0, rightMax = 0.0;
            if (event->getSizeLimits(context, 1, leftMin, leftLatest, leftEarliest, leftMax) &&
                right->getSizeLimits(context, 1, rightMin, rightLatest, rightEarliest, rightMax))
            {
                // The range is cut back to what the material allows. For a range from 4 to 8, with
                // the right event reaching back to 5 and the left one lasting until 7, both fades
                // run from 5 to 7.
                const double newStart = std::max(rangeStart, rightMin);
                const double newEnd = std::min(rangeEnd, leftMax);
                if (newStart != context->getEventStart(right))
                    preparer.addCommand(new MSizeStartCommand(right, context, context->toLocalTime(newStart)));
                const double rightFade = context->secondsToEventLength(right, newEnd - newStart);
                if (rightFade != right->getFadeInLength())
                    preparer.addCommand(new MFadeInLengthCommand(right, node, rightFade));
                if (newEnd != end)
                    preparer.addCommand(
                        new MLengthCommand(event, node, context->secondsToEventLength(event, newEnd - start)));
                // The difference of two tail lengths gives the fade independently of the present
                // end, which is about to change. With the end at 10, a new start at 7 and a new
                // end at 9 it is 3 - 1 = 2.
                const double leftFade = context->tailLengthFrom(event, newStart) - context->tailLengthFrom(event, newEnd);
                if (leftFade != event->getFadeOutLength())
                    preparer.addCommand(new MFadeOutLengthCommand(event, node, leftFade));
            }
            break;
        }
        // Stays -1 when no fade follows from the range, for instance when the event lies wholly
        // inside it or the edge concerned belongs to a crossfade.
        int32 kind = -1;
        double length = 0.0;
        if (rangeStart > start && end > rangeEnd)
        {
            // With a range strictly inside the event and one element, the edge nearer to the range
            // start gets the fade. For an event from 0 to 10, a range from 3 to 4 gives a fade-in
            // of 3 seconds, and one from 7 to 8 a fade-out of 2 seconds from 8 on. With several
            // elements it is the fade-out in either case.
            if (elements == 1 && std::fabs(start - rangeStart) <= std::fabs(end - rangeStart))
            {
                if (!event->getPrevPartner())
                {
                    kind = kFadeInKind;
                    length = context->headLengthTo(event, rangeStart);
                }
            }
            else if (!right)
            {
                kind = kFadeOutKind;
                length = context->tailLengthFrom(event, rangeEnd);
            }
        }
        else if (rangeStart <= start && start <= rangeEnd)
        {
            if (!(rangeStart <= end && end <= rangeEnd) && !event->getPrevPartner())
            {
                kind = kFadeInKind;
                length = context->headLengthTo(event, rangeEnd);
            }
        }
        else if (rangeStart <= end && end <= rangeEnd)
        {
            if (!right)
            {
                kind = kFadeOutKind;
                length = context->tailLengthFrom(event, rangeStart);
            }
        }
        if (kind < 0) continue;
        const double current = kind == kFadeInKind ? event->getFadeInLength() : event->getFadeOutLength();
        // Repeating the command with an unchanged range therefore brings up the editor. The call
        // stands before the || so that it runs for each such event, even if an editor has been
        // opened already.
        if (length == current)
            opened = openFadeEditor(event, context, kind) || opened;
        else if (kind == kFadeInKind)
            preparer.addCommand(new MFadeInLengthCommand(event, node, length));
        else
            preparer.addCommand(new MFadeOutLengthCommand(event, node, length));
    }
    // With nothing to commit, the command counts as done only if an editor was opened.
    if (preparer.isEmpty()) return opened;
    preparer.commit(u"Adjust Fades to Range");
    return true;
}

bool MAudioEditInterpreter::applyFadeCurve(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (!action) return false;
    int64 flag = 0;
    int32 kind = -1;
    // Only the presence of the entry matters, as the value read is not used. If both entries are
    // there, the fade-out wins.
    if (action->getInt("Fade Out", flag))
        kind = kFadeOutKind;
    else if (action->getInt("Fade In", flag))
        kind = kFadeInKind;
    if (kind < 0) return false;
    AudioFadeCandidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, 0)) return false;
    if (checkOnly) return true;
    const bool fadeIn = kind == kFadeInKind;

    MInterpolator* curve = nullptr;
    bool hasLength = false;
    double seconds = 0.0;
    // A curve supplied with the action is cloned, so the copy can be released at the end like the
    // default one. If no length comes with it, the fades keep theirs.
    if (CmObject* given = action->getObject("Curve"); given && given->isA("MInterpolator"))
    {
        curve = static_cast<MInterpolator*>(given->clone());
        if (CmObject* length = action->getObject("Length"); length && length->isA("TTime"))
        {
            seconds = static_cast<TTime*>(length)->seconds();
            hasLength = true;
        }
    }
    else
    {
        curve = MFade::getDefaultCurve(fadeIn);
        seconds = MFade::getDefaultLength(fadeIn);
        hasLength = true;
        if (seconds == 0.0)
        {
            // One unit of time: a frame of the project.
            MRoot* root = fadeCommandsRoot(unit, candidates);
            // At 44100 Hz this is about 0.023 ms.
            seconds = 1.0 / (root && root->getSampleRate() > 0.0 ? root->getSampleRate() : 44100.0);
        }
    }
    if (!curve) return false;

    std::vector<std::pair<MEvent*, MContext*>> targets;
    for (const auto& pair : candidates.pairs)
        if (!(pair.first->getFlags() & MEvent::kLocked)) targets.push_back(pair);
    if (CmObject* named = action->getObject("Event"); named && named->isA("MAudioEvent"))
    {
        const bool among = std::any_of(targets.begin(), targets.end(), [named](const auto& pair)
                                       { return pair.first == named; });
        // A named event that is not among the targets replaces them all, and without a context
        // nothing remains to be done. If it is among them, the curve goes to the whole selection.
        if (!among)
        {
            auto* event = static_cast<MEvent*>(named);
            MContext* context = unit->getEventContext(event);
            targets.clear();
            if (context) targets.emplace_back(event, context);
        }
    }

    MCommandPreparer preparer(fadeCommandsRoot(unit, candidates), nullptr, false);
    for (const auto& pair : targets)
    {
        MAudioEvent* event = fadeCommandsEvent(pair);
        MContext* context = pair.second;
        MDataNode* node = audioEventNodeOf(context);
        if (hasLength)
        {
            const double length = fadeIn ? context->headLengthTo(event, context->getEventStart(event) + seconds)
                                         : context->tailLengthFrom(event, context->getEventEnd(event) - seconds);
            const double current = fadeIn ? event->getFadeInLength() : event->getFadeOutLength();
            if (length != current)
                preparer.addCommand(fadeIn ? static_cast<MCommand*>(new MFadeInLengthCommand(event, node, length))
                                           : new MFadeOutLengthCommand(event, node, length));
        }
        MFade* fade = fadeIn ? static_cast<MFade*>(event->getFadeIn()) : event->getFadeOut();
        // With neither a fade nor a length to set there is nothing the curve could apply to.
        if (!fade && !hasLength) continue;
        // Each event gets its own clone, which goes to the command; the common curve is released
        // after the loop.
        auto* copy = static_cast<MInterpolator*>(curve->clone());
        if (MInterpolator* present = fade ? fade->getCurve() : nullptr)
        {
            // The range is taken over before the comparison, so that a curve differing from the
            // present one in its range alone does not produce a command.
            copy->setRangeFrom(*present);
            if (present->isEqual(copy))
            {
                copy->releaseRef();
                continue;
            }
        }
        copy->recalculate();
        preparer.addCommand(fadeIn ? static_cast<MCommand*>(new MFadeInCurveCommand(event, node, copy))
                                   : new MFadeOutCurveCommand(event, node, copy));
    }
    curve->releaseRef();
    if (!preparer.isEmpty())
    {
        const FString& title = action->getTitle();
        // The undo step carries the action's title if there is one.
        preparer.commit(title.text16() && *title.text16() ? title.text16() : u"Apply Fade Curve");
    }
    return true;
}

// Removes plain fades directly but collects crossfades first, because both partners of one may be
// selected and it must be removed only once.
bool MAudioEditInterpreter::removeFades(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    AudioFadeCandidates candidates;
    if (!collectAudioEvents(unit, candidates, false, 0)) return false;
    // Without a range each fade qualifies. With one, the fade's own span has to meet it, edges
    // included, and not merely the event.
    const auto meets = [&candidates](double from, double to)
    { return !candidates.hasRange || (to >= candidates.rangeStart && candidates.rangeEnd >= from); };
    MCommandPreparer preparer(fadeCommandsRoot(unit, candidates), nullptr, false);
    std::vector<std::pair<MAudioEvent*, MContext*>> crossfades;
    const auto gather = [&crossfades](MAudioEvent* event, MContext* context)
    {
        // Crossfades are identified by their left event, so a second mention through the right
        // partner is dropped.
        for (const auto& known : crossfades)
            if (known.first == event) return;
        crossfades.emplace_back(event, context);
    };
    for (const auto& pair : candidates.pairs)
    {
        MAudioEvent* event = fadeCommandsEvent(pair);
        MContext* context = pair.second;
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        // A fade-in with a previous partner is half of a crossfade and is left to the second loop;
        // the same holds for a fade-out with a next partner.
        if (event->getFadeIn() && !event->getPrevPartner() &&
            meets(start, context->headPositionToSeconds(event, event->getFadeInLength())))
        {
            if (checkOnly) return true;
            preparer.addCommand(new MFadeInRemoveCommand(event));
        }
        if (event->getFadeOut() && !event->getNextPartner() &&
            meets(context->tailPositionToSeconds(event, event->getFadeOutLength()), end))
        {
            if (checkOnly) return true;
            preparer.addCommand(new MFadeOutRemoveCommand(event));
        }
        if (event->getNextPartner()) gather(event, context);
        if (MAudioEvent* left = event->getPrevPartner()) gather(left, context);
    }
    for (const auto& [event, context] : crossfades)
    {
        MAudioEvent* right = event->getNextPartner();
        // The span of a crossfade is the overlap, from the start of the right event to the end of
        // the left one.
        if (!right || !meets(context->getEventStart(right), context->getEventEnd(event))) continue;
        if (checkOnly) return true;
        preparer.addCommand(new MCrossFadeRemoveCommand(event, audioEventNodeOf(context)));
    }
    if (checkOnly) return false;
    if (!preparer.isEmpty()) preparer.commit(u"Remove Fades");
    return true;
}

bool MAudioEditInterpreter::openFadeEditors(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    AudioFadeCandidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, 0)) return false;
    if (checkOnly) return true;
    // Fade editors that were not open before the command are arranged together.
    CmLinkedList opened;
    // At most one editor of each kind is opened, however many events are selected.
    bool fadeInOpened = false, fadeOutOpened = false, crossfadeOpened = false;
    for (const auto& pair : candidates.pairs)
    {
        if (fadeInOpened && fadeOutOpened && crossfadeOpened) break;
        MAudioEvent* event = fadeCommandsEvent(pair);
        MContext* context = pair.second;
        if (event->getFadeInLength() > 0.0)
        {
            // The crossfade editor is addressed through the left event, so a right one passes its
            // partner.
            if (MAudioEvent* left = event->getPrevPartner())
            {
                if (!crossfadeOpened) crossfadeOpened = openCrossfadeEditor(left, context, nullptr);
            }
            else if (!fadeInOpened)
                fadeInOpened = openFadeEditor(event, context, kFadeInKind, &opened);
        }
        if (event->getFadeOutLength() > 0.0)
        {
            if (event->getNextPartner())
            {
                // If this crossfade editor or another one has been opened already, for example
                // through the fade-in above, nothing more is opened.
                if (!crossfadeOpened) crossfadeOpened = openCrossfadeEditor(event, context, nullptr);
            }
            else if (!fadeOutOpened)
                fadeOutOpened = openFadeEditor(event, context, kFadeOutKind, &opened);
        }
    }
    if (!fadeInOpened && !fadeOutOpened && !crossfadeOpened)
        UAlert::showMessage(u"Please select audio events with fade times > 0!");
    else if (opened.count() > 1)
        UDesktop::tileWindows(true, nullptr, &opened);
    return true;
}

bool MAudioEditInterpreter::openFadeEditor(MAudioEvent* event, MContext* context, int32 kind, CmContainer* opened)
{
    UWindowManager* manager = UWindowManager::instance();
    UWindowFactory* factory = manager ? manager->findFactory("PFadeEditor") : nullptr;
    if (!event || !factory) return false;
    // The factory's windows before: one of them brought back is no new editor.
    CmLinkedList before;
    // The windows are recorded before the factory is called; afterwards a new window could not be
    // told from one that was merely brought back. Without a list to fill, this work is skipped.
    if (opened)
    {
        CmLinkedList windows;
        UDesktop::collectWindows("UWindow", windows);
        for (int32 i = 0; i < windows.count(); ++i)
            if (CmObject* window = windows.at(i); window && factory->ownsWindow(static_cast<UWindow*>(window)))
                before.add(window);
    }
    auto* target = new MFadeEditorTarget(event, context, kind);
    UWindow* window = factory->openWindow(nullptr, target);
    // Only the reference held here is given up, and only after the factory has received the
    // target.
    target->releaseRef();
    // Compared by identity, so that each new window enters the list once.
    if (opened && window && !before.containsIdentical(window) && !opened->containsIdentical(window))
        opened->add(window);
    return true;
}
