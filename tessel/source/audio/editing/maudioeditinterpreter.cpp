/*
 * Turns menu and key actions on audio events into edits, and supplies the audio-specific answers
 * that general editing asks for. An action enters through interpretCommand, is routed by its
 * category and then its name, and ends in an operation whose result is folded into a done, refused
 * or not handled code; with checkOnly set the same path tells whether the command applies.
 * Operations draw their targets from the edit unit's selection, paired with the context that gives
 * each event its position in seconds. After an edit has been executed, enforceFadeConstraints
 * inspects the node and adds follow-up fade and crossfade repairs to the same undo step. The
 * preferences are process-wide values that install sets up together with the singleton.
 */
#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/maudioeventcontroller.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiomusicalcommands.h"
#include "audio/events/pregionclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackconstructor.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "transport/time/ttime.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cstring>

namespace
{

FPostInitializer gAudioEditInterpreterInstall(&MAudioEditInterpreter::install, "MAudioEditMethods");

// Zero and minus one differ on purpose: zero says the command was not recognised here, minus one
// says it was recognised but cannot be carried out on this selection.
enum AudioEditAnswer : int32
{
    kAudioEditNotHandled = 0,
    kAudioEditDone = 1,
    kAudioEditRefused = -1,
};

// A false result becomes -1 and not 0, so a recognised command that does not apply is kept apart
// from an unknown one.
int32 audioEditAnswerOf(bool done)
{
    return done ? kAudioEditDone : kAudioEditRefused;
}

// The offline processes of the menus, dispatched by category and name.
int32 audioEditOfflineDispatch(MEditUnit* unit, GAction* action, bool checkOnly)
{
    return MAudioEditInterpreter::interpretProcessCommand(unit, action, checkOnly);
}

bool audioEditIsOneOf(const FString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

// Names are compared in order and the first match answers. A name that matches nothing falls
// through to the offline processes, so a new command needs its own test above the last line.
int32 audioEditAudioCategory(MEditUnit* unit, GAction* action, bool checkOnly)
{
    const FString& name = action->getName();
    if (audioEditIsOneOf(name, {"Update Origin", "Stretch to Project Tempo", "Close Gaps"})) return kAudioEditRefused;
    if (audioEditIsOneOf(name, {"Open Process History", "Sync Point To Cursor"})) return kAudioEditDone;
    if (audioEditIsOneOf(name, {"Dissolve Part", "Events to Part"})) return kAudioEditNotHandled;
    if (audioEditIsOneOf(name, {"Strip Silence", "Events+Regions from Detect Silence"}))
    {
        // They act only when executed with the detection's attributes.
        if (checkOnly) return kAudioEditRefused;
        return audioEditAnswerOf(MAudioEditInterpreter::applySilenceRegions(unit, action, checkOnly));
    }
    // One row ties a command name to the parameter and the signed number of steps handed to
    // stepEventValue. "Decrement Event Volume", for instance, calls it with "volume" and -10. The
    // parameter text must be one that stepEventValue knows, since an unknown one is answered with
    // true and changes nothing.
    struct Step
    {
        const char* name;
        const char* parameter;
        int32 steps;
    };
    static constexpr Step kSteps[] = {
        {"Increment Event Volume", "volume", 10},      {"Decrement Event Volume", "volume", -10},
        {"Increment Fade In Length", "fadeIn", 1},     {"Decrement Fade In Length", "fadeIn", -1},
        {"Increment Fade Out Length", "fadeOut", 1},   {"Decrement Fade Out Length", "fadeOut", -1},
    };
    for (const Step& step : kSteps)
        if (name == step.name)
            return audioEditAnswerOf(MAudioEditInterpreter::stepEventValue(unit, checkOnly, step.parameter, step.steps));
    if (name == "Crossfade") return audioEditAnswerOf(MAudioEditInterpreter::crossfade(unit, action, checkOnly));
    if (audioEditIsOneOf(name, {"Fade In to Cursor", "Fade Out to Cursor"}))
        return audioEditAnswerOf(MAudioEditInterpreter::fadeToCursor(unit, action, checkOnly));
    if (name == "Adjust Fades to Range")
        return audioEditAnswerOf(MAudioEditInterpreter::adjustFadesToRange(unit, action, checkOnly));
    if (name == "Apply Fade Curve")
        return audioEditAnswerOf(MAudioEditInterpreter::applyFadeCurve(unit, action, checkOnly));
    if (name == "Remove Fades") return audioEditAnswerOf(MAudioEditInterpreter::removeFades(unit, action, checkOnly));
    if (name == "Open Fade Editors")
        return audioEditAnswerOf(MAudioEditInterpreter::openFadeEditors(unit, action, checkOnly));
    if (name == "To Origin") return audioEditAnswerOf(MAudioEditInterpreter::moveToOrigin(unit, action, checkOnly));
    if (name == "Freeze Edits")
        return audioEditAnswerOf(MAudioEditInterpreter::freezeClipEdits(unit, action, checkOnly));
    // Only a result of exactly 1 counts as done; any other number is reported as refused.
    if (name == "Bounce")
        return audioEditAnswerOf(MAudioEditInterpreter::bounceSelection(unit, action, checkOnly) == 1);
    if (name == "Set Tempo From Event")
        return audioEditAnswerOf(MAudioEditInterpreter::setTempoFromEvents(unit, action, checkOnly));
    return audioEditOfflineDispatch(unit, action, checkOnly);
}

int32 audioEditHitpointsCategory(MEditUnit* unit, GAction* action, bool checkOnly)
{
    const FString& name = action->getName();
    if (audioEditIsOneOf(name, {"Create Audio Slices from Hitpoints", "Create Markers from Hitpoints"}))
        return kAudioEditRefused;
    if (name == "Divide Audio Events at Hitpoints")
        return audioEditAnswerOf(MAudioEditInterpreter::divideAtHitPoints(unit, action, checkOnly));
    if (name == "Remove Hitpoints")
        return audioEditAnswerOf(MAudioEditInterpreter::removeHitPoints(unit, action, checkOnly));
    // Unlike the audio and realtime categories, this one has no fallback to the offline processes.
    return kAudioEditNotHandled;
}

int32 audioEditRealtimeCategory(MEditUnit* unit, GAction* action, bool checkOnly)
{
    const FString& name = action->getName();
    // The realtime operations return numbers. For the first three commands any positive result is
    // success, while the freeze command below must return exactly 1.
    if (name == "Unstretch Audio")
        return audioEditAnswerOf(MAudioEditInterpreter::unstretchAudio(unit, action, checkOnly) > 0);
    if (name == "Create Warp Tabs from Hitpoints")
        return audioEditAnswerOf(MAudioEditInterpreter::createWarpTabsFromHitPoints(unit, action, checkOnly) > 0);
    if (name == "Quantize Audio")
        return audioEditAnswerOf(MAudioEditInterpreter::quantizeAudio(unit, action, checkOnly) > 0);
    if (name == "Freeze Timestretch and Transpose")
        return audioEditAnswerOf(MAudioEditInterpreter::freezeTimeStretch(unit, action, checkOnly) == 1);
    return audioEditOfflineDispatch(unit, action, checkOnly);
}

int32 audioEditMidiCategory(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // Quantizing the event positions answers 0, not -1, when it does not apply.
    if (action->getName() == "Quantize")
        return MAudioEditInterpreter::quantizeEventPositions(unit, action, checkOnly) ? 1 : 0;
    return kAudioEditNotHandled;
}

// A null event counts as not locked, so callers have to test for null themselves.
bool audioEditIsLocked(const MEvent* event)
{
    return event && (event->getFlags() & MEvent::kLocked) != 0;
}

} // namespace

// The instance is built on the first call, so it does not matter in which order the static objects
// of other source files are initialised.
MAudioEditInterpreter& MAudioEditInterpreter::getInstance()
{
    static MAudioEditInterpreter instance;
    return instance;
}

// The singleton is published as the operations object first; the result is that of the preference
// registration.
bool MAudioEditInterpreter::install()
{
    MAudioEditMethods::setOperations(&getInstance());
    return registerPreferences();
}

namespace
{

// Null until audioEditNewVersionValue runs. Readers must allow for that, as getNewVersionMode does
// by answering 0.
UStringListValue* gNewVersionMode = nullptr;
bool gLocalPreviewToggle = false;

// Made on first use, also without a preference manager, so that the answer
// "do not ask again" holds for the run. Lives for the whole run.
UStringListValue* audioEditNewVersionValue()
{
    if (!gNewVersionMode)
    {
        // The null pointer ends the list. registerPreferences copies the first three strings by
        // index, so an added mode also needs a higher loop bound there.
        static const char16* const kModes[] = {u"Open Options Dialog", u"Assume New Versions", u"Assume Skipping",
                                               nullptr};
        gNewVersionMode = new UStringListValue(kModes);
    }
    return gNewVersionMode;
}

// The choice preference hands its value to the list value and shows it.
void audioEditNewVersionChosen(UValue* value, int32 direction)
{
    // With kWriteState the value travels from the preference into the list value; with any other
    // direction it travels back for display. Nothing is copied while the list value does not
    // exist.
    if (!value || !gNewVersionMode) return;
    if (direction == GPreferenceValue::kWriteState)
        gNewVersionMode->setValue(value->getValue());
    else
        value->setValue(gNewVersionMode->getValue());
}

} // namespace

int32 MAudioEditInterpreter::getNewVersionMode()
{
    // Reading does not create the value. Before first use the answer is 0, the position of "Open
    // Options Dialog" in the mode list.
    return gNewVersionMode ? gNewVersionMode->getValue() : 0;
}

void MAudioEditInterpreter::setNewVersionMode(int32 mode)
{
    audioEditNewVersionValue()->setValue(mode);
}

bool MAudioEditInterpreter::isLocalPreviewToggle()
{
    return gLocalPreviewToggle;
}

bool MAudioEditInterpreter::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Having no preference manager is not an error: the function still answers true, and the new
    // version value is then made on demand by setNewVersionMode.
    if (!manager) return true;
    // Must come before the loop, which reads its strings from gNewVersionMode, and before the
    // callback is of use, because the callback returns at once while that pointer is null.
    audioEditNewVersionValue();
    // The preference gets a list of its own for its labels. The chosen mode stays in
    // gNewVersionMode, and the callback keeps the two in step.
    auto* modes = new UStringListValue;
    for (int32 i = 0; i < 3; ++i)
        modes->appendString(gNewVersionMode->getString(i));
    auto* choice = new GPreferenceValue(GPreferenceValue::kChoice, u"On Processing Shared Clips",
                                        &audioEditNewVersionChosen, 0, modes);
    choice->setDefaultsLocation("Audio", "New Version Mode");
    const char16* editing[] = {u"Editing", u"Audio", nullptr};
    manager->addPreference(choice, editing);

    // The preference works directly on the address of the flag, so the flag needs static lifetime.
    // The defaults location is set before load, which depends on it to find the stored value.
    auto* preview = new GPrefBoolValue(u"Playback Toggle triggers Local Preview", &gLocalPreviewToggle);
    preview->setDefaultsLocation("Transport", "Local Preview Start/Stop");
    preview->load();
    const char16* transport[] = {u"Transport", nullptr};
    manager->addPreference(preview, transport);
    return true;
}

int32 MAudioEditInterpreter::interpretCommand(CmObject* editor, GAction* action, bool checkOnly)
{
    if (!action) return kAudioEditNotHandled;
    // An editor that is not an edit unit is not turned away here; collectAudioEvents and
    // stepEventValue answer false for a null unit.
    auto* unit = MEditUnit::fromObject(editor);
    const FString& category = action->getCategory();
    if (category == "Audio") return audioEditAudioCategory(unit, action, checkOnly);
    if (category == "Hitpoints") return audioEditHitpointsCategory(unit, action, checkOnly);
    if (category == "Audio Realtime Processing") return audioEditRealtimeCategory(unit, action, checkOnly);
    if (category == "MIDI") return audioEditMidiCategory(unit, action, checkOnly);
    // Every category not named above is tried as an offline process, so one that nobody knows is
    // answered by interpretProcessCommand and not by a zero from here.
    return audioEditOfflineDispatch(unit, action, checkOnly);
}

MCommand* MAudioEditInterpreter::createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                                        bool& outOfRange)
{
    // Other events get the general behaviour. The call names the base class explicitly, which
    // bypasses virtual dispatch and so cannot come back into this method.
    if (!event || !event->isA("MAudioEvent"))
        return MAudioEditMethods::getInstance().MEditMethods::createTransposeCommand(event, node, semitones,
                                                                                     outOfRange);
    // Both limits are allowed: 24 yields a command, 25 yields null with outOfRange set. The flag
    // is only ever raised on this path, so the caller has to clear it beforehand.
    if (semitones < -24 || semitones > 24)
    {
        outOfRange = true;
        return nullptr;
    }
    auto* audio = static_cast<MAudioEvent*>(event);
    // A new transposition replaces the semitones and keeps the fine tune.
    const int32 cents = MAudioEventController::pitchFactorToCents(audio->getPitchFactor());
    // The semitones are absolute and not added to the old ones. An event at 3 semitones and 20
    // cents that is given 5 ends at 5 semitones and 20 cents, not at 8.
    return new PAudioPitchCommand(audio, node, MAudioEventController::semitonesCentsToFactor(semitones, cents));
}

// The root key belongs to the clip and not to the event, so events sharing a clip need just one
// command. The result is true on every path, also when there is nothing to change.
bool MAudioEditInterpreter::setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* /*context*/,
                                       int16 rootKey)
{
    if (!preparer || !event || !event->isA("MAudioEvent")) return true;
    PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
    if (!clip || static_cast<int16>(clip->getRootKey()) == rootKey) return true;
    // Looks for a root key command already queued for this clip. With three selected events on one
    // clip the first adds the command and the other two stop here. The match is by clip alone, so
    // the key queued first stays.
    if (MMacroCommand* macro = preparer->getMacro())
        for (int32 i = 0; i < macro->countCommands(); ++i)
        {
            MCommand* command = macro->commandAt(i);
            if (command->isTypeOf("PAudioRootKeyCommand") &&
                static_cast<PAudioRootKeyCommand*>(command)->getClip() == clip)
                return true;
        }
    preparer->addCommand(new PAudioRootKeyCommand(clip, static_cast<uint16>(rootKey)));
    return true;
}

// Appends pairs of event and context to out and reports whether out holds any. It does not clear
// out, so callers should pass an empty one or the answer will include earlier pairs. With
// stopAtFirst one match is enough, which suits a mere check.
bool MAudioEditInterpreter::collectAudioEvents(MEditUnit* unit, Candidates& out, bool stopAtFirst, int32 flags)
{
    if (!unit) return false;
    if ((flags & kEventSelectionOnly) && unit->getSelectionKind() != MEditUnit::kEventSelection) return false;
    out.hasRange = unit->getRangeSelection(out.rangeStart, out.rangeEnd);
    std::vector<MEvent*> selection;
    unit->getSelectedEvents(selection, nullptr);

    // Locked events are dropped whatever the flags say. kAnyMediaEvent widens the choice to events
    // whose child node is a media descriptor; without it only audio events that have a clip pass.
    const auto accept = [flags](MEvent* event)
    {
        if (!event || audioEditIsLocked(event)) return false;
        if (flags & kAnyMediaEvent)
        {
            MDataNode* content = event->getChildNode();
            return (content && content->isA("PMediaDescriptor")) ||
                   (event->isA("MAudioEvent") && static_cast<MAudioEvent*>(event)->getAudioClip());
        }
        return event->isA("MAudioEvent") && static_cast<MAudioEvent*>(event)->getAudioClip() != nullptr;
    };

    // With an empty event selection and kFirstContextWhenEmpty, the audio events in the content of
    // the first context stand in for the selection. This branch returns its own answer, so the
    // selection loop below is not reached.
    MContext* first = unit->getFirstContext();
    if ((flags & kFirstContextWhenEmpty) && unit->getSelectionKind() == MEditUnit::kEventSelection &&
        selection.empty() && first && first->getOwner() && first->getContentNode())
    {
        if (MAccessor* accessor = first->getContentNode()->createAccessor(MAccessor::kRead))
        {
            while (MEvent* event = accessor->next())
            {
                if (!event->isA("MAudioEvent") || !static_cast<MAudioEvent*>(event)->getAudioClip()) continue;
                out.pairs.emplace_back(event, first);
                if (stopAtFirst) break;
            }
            // Leaving the loop early also passes through here, so the accessor is given back in
            // both cases.
            accessor->release();
        }
        return !out.pairs.empty();
    }

    for (MEvent* event : selection)
    {
        if (!accept(event)) continue;
        MContext* context = unit->getEventContext(event);
        if (!context) continue;
        // Events of a locked track stay as they are.
        if (context->getTrack() && context->getTrack()->isLocked()) continue;
        if (out.hasRange)
        {
            const double start = context->getEventStart(event);
            const double end = context->getEventEnd(event);
            // Both comparisons are strict, so events that merely touch the range are left out. For
            // a range from 4 to 6, an event from 2 to 4 is skipped and one from 2 to 4.5 is taken.
            if (!(end > out.rangeStart && out.rangeEnd > start)) continue;
        }
        out.pairs.emplace_back(event, context);
        if (stopAtFirst) break;
    }
    return !out.pairs.empty();
}

// Applicability is judged by the first selected event alone, and that is all checkOnly looks at.
// When executing, the audio events of the whole selection are stepped through one controller.
bool MAudioEditInterpreter::stepEventValue(MEditUnit* unit, bool checkOnly, const char* parameter, int32 steps)
{
    if (!unit || !parameter) return false;
    std::vector<MEvent*> selection;
    unit->getSelectedEvents(selection, nullptr);
    if (selection.empty() || !selection.front() || !selection.front()->isA("MAudioEvent")) return false;
    if (checkOnly) return true;
    int32 tag = 0;
    if (std::strcmp(parameter, "volume") == 0)
        tag = MAudioEventController::kVolumeTag;
    else if (std::strcmp(parameter, "fadeIn") == 0)
        tag = MAudioEventController::kFadeInTag;
    else if (std::strcmp(parameter, "fadeOut") == 0)
        tag = MAudioEventController::kFadeOutTag;
    else
        return true;
    std::vector<MEvent*> audio;
    for (MEvent* event : selection)
        if (event && event->isA("MAudioEvent")) audio.push_back(event);
    // The list cannot be empty, since the first selected event was found to be an audio event
    // above. The context of its first entry serves the controller for all events.
    MContext* context = unit->getEventContext(audio.front());
    if (!context) return true;
    auto* controller = new MAudioEventController(audio, context);
    if (controller->getValue(parameter))
    {
        // The step only changes the controller's value; the commit that follows completes the
        // edit. Afterwards the reference obtained with new is given up, whether or not a value was
        // found.
        controller->stepValue(tag, steps);
        controller->commitValue(tag, true);
    }
    controller->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// Fade and crossfade constraints

namespace
{

// Among the audio events that replaced the given one, the one that overlaps
// [start, end] and starts first (or last); null without one.
MAudioEvent* audioEditReplacementOf(MEvent* replaced, MContext& context, double start, double end, bool earliest)
{
    CmLinkedList replacements;
    if (!MReplaceCommand::findReplacement(replaced, &replacements)) return nullptr;
    MAudioEvent* chosen = nullptr;
    double chosenStart = 0.0;
    for (int32 i = 0; i < replacements.count(); ++i)
    {
        CmObject* object = replacements.at(i);
        if (!object || !object->isA("MAudioEvent")) continue;
        auto* candidate = static_cast<MAudioEvent*>(object);
        const double candidateStart = context.getEventStart(candidate);
        const double candidateEnd = context.getEventEnd(candidate);
        // Touching counts as overlapping here. For a window from 2 to 5, a candidate starting at
        // exactly 5 stays in play and one starting at 5.1 is skipped.
        if (candidateStart > end || candidateEnd < start) continue;
        // The comparisons are strict, so of several candidates with the same start the first one
        // in the list is kept.
        if (!chosen || (earliest ? candidateStart < chosenStart : candidateStart > chosenStart))
        {
            chosen = candidate;
            chosenStart = candidateStart;
        }
    }
    return chosen;
}

// Takes over the command in either case: it goes into a macro that has already been executed, or
// its reference is released. Callers must not use the command afterwards.
void audioEditAppend(MMacroCommand* macro, MCommand* command)
{
    if (macro && macro->getState() == MCommand::kCommandDone)
        macro->addPerformed(command);
    else
        command->releaseRef();
}

} // namespace

// Runs after the edit, whose command is found in the action. The loop only collects repairs and
// broken links, and they are applied at the end, so each event is judged by the state the edit
// left and not by half-finished repairs. The result is true on every path.
bool MAudioEditInterpreter::enforceFadeConstraints(MDataNode* node, GAction* action, MEvent* /*trackEvent*/)
{
    CmObject* held = action ? action->getObject(MCommand::kCommandKey) : nullptr;
    if (!node || !held || !held->isA("MCommand")) return true;
    auto* executed = static_cast<MCommand*>(held);
    const bool fadeOutEdited =
        executed->containsKind("MFadeOutLengthCommand") || executed->containsKind("MSizeEndCommand");

    // This snapshot serves twice: it is the list to walk, and it tells whether a crossfade partner
    // is still in the node. A partner missing from it was removed or replaced by the edit.
    std::vector<MAudioEvent*> events;
    if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
    {
        while (MEvent* event = accessor->next())
            if (event->isA("MAudioEvent")) events.push_back(static_cast<MAudioEvent*>(event));
        accessor->release();
    }
    const auto inNode = [&events](MEvent* event)
    { return std::find(events.begin(), events.end(), event) != events.end(); };

    MContext* context = nullptr;
    // A crossfade link is recorded by its left event, whichever side finds the problem. That lets
    // isBroken keep the other side from handling the same link again. relinked names the links
    // that found a new partner.
    std::vector<MAudioEvent*> broken;
    std::vector<MAudioEvent*> relinked;
    std::vector<MCommand*> repairs;
    const auto isBroken = [&broken](MAudioEvent* event)
    { return std::find(broken.begin(), broken.end(), event) != broken.end(); };

    for (MAudioEvent* event : events)
    {
        const double length = event->getLength();
        const double fadeIn = event->getFadeInLength();
        const double fadeOut = event->getFadeOutLength();
        double newIn = fadeIn;
        double newOut = fadeOut;
        // The fade the edit just changed keeps its length; the other gives way.
        const auto clampIn = [&]
        {
            if (event->getFadeIn()) newIn = std::min(newIn, std::max(0.0, length - newOut));
        };
        const auto clampOut = [&]
        {
            if (event->getFadeOut()) newOut = std::min(newOut, std::max(0.0, length - newIn));
        };
        // For a length of 4 with fade in 3 and fade out 2, an edited fade out gives 2 and 2,
        // otherwise the result is 3 and 1. The second clamp matters when the favoured fade alone
        // exceeds the event: a fade in of 6 and a fade out of 1 first reduce the fade out to 0,
        // then the fade in to 4.
        if (event->getFadeOut() && fadeOutEdited)
        {
            clampIn();
            clampOut();
        }
        else
        {
            clampOut();
            clampIn();
        }

        MAudioEvent* right = event->getNextPartner();
        MAudioEvent* left = event->getPrevPartner();
        // The context is made only when the first linked event turns up. Without one, start and
        // end stay 0 and are not used, because both partner blocks need a partner.
        if ((right || left) && !context) context = new MContext(node->getRoot(), node);
        const double start = context ? context->getEventStart(event) : 0.0;
        const double end = context ? context->getEventEnd(event) : 0.0;

        if (right && !isBroken(event))
        {
            const double rightStart = context->getEventStart(right);
            const double rightEnd = context->getEventEnd(right);
            // The right event must start inside this one and must not end before it. An event from
            // 0 to 5 with a partner from 4 to 9 holds; a partner from 1 to 3 lies wholly inside
            // and breaks the link.
            const bool holds = start <= rightStart && rightStart <= end && end <= rightEnd;
            if (holds && inNode(right))
            {
                // The fade in may not run into the crossfade. With the event starting at 0 and the
                // partner at 4, a fade in reaching 4.5 is cut back to end at 4.
                if (event->getFadeIn() && context->headPositionToSeconds(event, newIn) > rightStart)
                    newIn = std::min(newIn, context->headLengthTo(event, rightStart));
            }
            else if (holds)
            {
                // The partner left the node although its position still fits, so it was probably
                // split or exchanged. The earliest overlapping replacement takes over the link.
                // The event is noted as broken even then, which stops a second treatment; the
                // erase after the loop takes it off again.
                if (MAudioEvent* replacement = audioEditReplacementOf(right, *context, start, end, true))
                {
                    repairs.push_back(new MCrossFadeLinkCommand(event, replacement, node));
                    relinked.push_back(event);
                }
                broken.push_back(event);
            }
            else
            {
                broken.push_back(event);
            }
        }

        if (left && !isBroken(left))
        {
            if (inNode(left))
            {
                const double leftStart = context->getEventStart(left);
                const double leftEnd = context->getEventEnd(left);
                // The mirror image of the test above, seen from the right event. If left ends at 5
                // and this event runs from 4 to 9, a fade out of 4.5 would begin at 4.5, inside
                // the crossfade, and is shortened to 4 so that it begins at 5.
                if (leftStart <= start && start <= leftEnd && leftEnd <= end)
                {
                    if (event->getFadeOut() && leftEnd > context->tailPositionToSeconds(event, newOut))
                        newOut = std::min(newOut, context->tailLengthFrom(event, leftEnd));
                }
                else
                {
                    broken.push_back(left);
                }
            }
            else
            {
                // Among the pieces that replaced the left event, the one starting last is chosen,
                // as it is the one that should meet this event. The link then passes from the old
                // left event to that piece.
                if (MAudioEvent* replacement = audioEditReplacementOf(left, *context, start, end, false))
                {
                    repairs.push_back(new MCrossFadePassCommand(left, replacement, node));
                    relinked.push_back(left);
                }
                broken.push_back(left);
            }
        }

        if (newIn != fadeIn) repairs.push_back(new MFadeInLengthCommand(event, node, newIn));
        if (newOut != fadeOut) repairs.push_back(new MFadeOutLengthCommand(event, node, newOut));
    }
    if (context) context->releaseRef();

    // Links that got a new partner must not reach the removal loop below, which would cut them
    // again.
    std::erase_if(broken, [&relinked](MAudioEvent* event)
                  { return std::find(relinked.begin(), relinked.end(), event) != relinked.end(); });
    if (repairs.empty() && broken.empty()) return true;

    MMacroCommand* macro = nullptr;
    if (executed->isTypeOf("MMacroCommand"))
        macro = static_cast<MMacroCommand*>(executed);
    else
    {
        // The macro takes the command's place in the action, which keeps it.
        auto* wrapper = new MMacroCommand(action);
        // The wrapper is usable only if it really took the command's place, because then the
        // action holds it. Otherwise it is released, macro stays null, and audioEditAppend
        // releases each repair it is given.
        if (action->getObject(MCommand::kCommandKey) == wrapper)
            macro = wrapper;
        else
            wrapper->releaseRef();
    }
    for (MCommand* repair : repairs)
        audioEditAppend(macro, repair);
    for (MAudioEvent* event : broken)
    {
        MAudioEvent* partner = event->getNextPartner();
        if (!partner) continue;
        // A partner that something else still holds may come back with an
        // undo; the removal is then part of the step.
        if (partner->getRefCount() > 1)
            audioEditAppend(macro, new MCrossFadeRemoveCommand(event, node));
        else
            event->setCrossfadePartner(nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frozen events

void MAudioEditInterpreter::rebaseFrozenEvent(MCommandPreparer* preparer, PAudioClip* newClip, MAudioEvent* event,
                                              MContext* context)
{
    // Queues the commands that bring an event in line with a newly rendered clip: offset and snap
    // point to zero, pitch and stretch factor to 1, and length and fades in the clip's time
    // domain. Assigning the clip itself is not done here.
    if (!preparer || !newClip || !event || !context) return;
    MDataNode* node = audioEventNodeOf(context);
    // Offset and length share one size command, made by whichever needs it first and queued once
    // further down. If neither changes, none is queued.
    MSizeCommand* size = nullptr;
    if (event->getOffset() != 0.0)
    {
        size = new MSizeCommand(event, node);
        size->applyOffset(0.0);
    }
    const TTimeDomain& target = newClip->getDomain();
    const TTimeDomain& current = context->getEventDomain(event);
    if (target.getType() != current.getType() || target.getPeriod() != current.getPeriod())
    {
        // Everything is measured in seconds before converting. Each new length is the difference
        // of two converted positions: from 2 to 5 seconds in a domain of 48000 frames per second
        // gives 240000 minus 96000, that is 144000 frames.
        const double start = context->getEventStart(event);
        const double end = start + context->getEventLength(event);
        const double fadeIn = context->headPositionToSeconds(event, event->getFadeInLength()) - start;
        const double fadeOut = end - context->tailPositionToSeconds(event, event->getFadeOutLength());
        const auto into = [&target](double seconds)
        { return TTimeDomain::convert(TTimeDomain::secondsDomain, target, seconds); };
        if (!size) size = new MSizeCommand(event, node);
        size->applyLength(into(end) - into(start));
        if (fadeIn > 0.0) preparer->addCommand(new MFadeInLengthCommand(event, node, into(start + fadeIn) - into(start)));
        if (fadeOut > 0.0) preparer->addCommand(new MFadeOutLengthCommand(event, node, into(end) - into(end - fadeOut)));
    }
    // Only a snap point above zero needs a command; a negative one is clamped to zero and left
    // alone.
    const double snap = std::clamp(event->getSnapPosition(), 0.0, event->getLength());
    if (snap > 0.0) preparer->addCommand(new MSnapPointCommand(event, node, 0.0));
    if (size) preparer->addCommand(size);
    if (event->getPitchFactor() != 1.0) preparer->addCommand(new PAudioPitchCommand(event, node, 1.0));
    if (event->getStretchFactor() != 1.0) preparer->addCommand(new PAudioStretchCommand(event, node, 1.0));
}

// ---------------------------------------------------------------------------
// Domain and content

const TTimeDomain* MAudioEditInterpreter::getEventDomain(MContext* context, MEvent* event)
{
    // Answers only for audio events that have no clip yet, measuring them in frames at the
    // project's sample rate, or at 44100 without a root. Null means that this method has no domain
    // to offer.
    if (!event || !event->isA("MAudioEvent") || static_cast<MAudioEvent*>(event)->getAudioClip()) return nullptr;
    // One static object serves all calls, and the next call may give it another rate. Callers that
    // need the domain for longer should copy it.
    static TTimeDomain frames;
    MRoot* root = context ? context->getRoot() : nullptr;
    frames.setType(TTimeDomain::kSamples, root ? root->getSampleRate() : 44100.0);
    return &frames;
}

bool MAudioEditInterpreter::canAccept(CmObject* object, MContext* /*context*/)
{
    // A clip or region is taken even when its pool holds it already: the
    // constructor's pool test refuses those, and the pool is where clips are
    // dragged from.
    if (object && (object->isA("PAudioClip") || object->isA("PRegionClip")))
    {
        // A region stands for the clip it points to, and a region without one is refused.
        PAudioClip* clip = object->isA("PAudioClip") ? static_cast<PAudioClip*>(object)
                                                     : static_cast<PRegionClip*>(object)->getClip();
        return clip != nullptr;
    }
    MAudioTrackConstructor constructor;
    return constructor.canConstruct(object);
}

void MAudioEditInterpreter::applyClipToTrack(MTrackEvent* track, CmObject* clip)
{
    // Lets an audio track adopt the media attributes of the clip's file. It quietly does nothing
    // when the track or clip is of another kind, or when the file or its attributes are missing.
    if (!track || !clip || !track->isA("MAudioTrackEvent") || !clip->isA("PAudioClip")) return;
    AudioFile* file = static_cast<PAudioClip*>(clip)->getAudioFile();
    if (WzMedia::IAttributes* attributes = file ? file->getInfo() : nullptr)
        static_cast<MAudioTrackEvent*>(track)->adoptMediaAttributes(attributes);
}

bool MAudioEditInterpreter::getLengthInContext(MContext* /*context*/, MEvent* event, const CmContainer* eventSet,
                                               double& length)
{
    // When an event and its crossfade partner are handled together, the event counts only up to
    // the partner's start, so the overlap is not counted twice. Starts at 0 and 4 give a length of
    // 4 even if the event lasts until 5. On false, length is left untouched.
    if (!event || !eventSet || !event->isA("MAudioEvent")) return false;
    MAudioEvent* partner = static_cast<MAudioEvent*>(event)->getNextPartner();
    if (!partner || !eventSet->containsIdentical(partner)) return false;
    length = partner->getStart() - event->getStart();
    return true;
}

bool MAudioEditInterpreter::hasEditableContent(MEvent* event)
{
    // The general test comes first and can only be narrowed here: an audio event also needs a clip
    // that is available. The explicit base class keeps the call from returning to this override.
    if (!MAudioEditMethods::getInstance().MEditMethods::hasEditableContent(event)) return false;
    if (!event->isA("MAudioEvent")) return true;
    PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
    return clip && clip->isAvailable();
}
