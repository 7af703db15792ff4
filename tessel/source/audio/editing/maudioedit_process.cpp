// Offline processes, plug-ins rendered offline and analyses over the audio
// that the selected events play; freezing processed edits; the range
// selection of a command.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/eventplaybackstream.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/process/pafxprocess.h"
#include "audio/process/paudioprocess.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "base/containers/cmlinkedlist.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Process and plug-in work ends in an undoable PAudioProcessCommand. Analysis runs directly and
// makes no command, so it leaves no undo step from here. For kProcessWorkNone both entry points
// return 0, meaning the action is not theirs.
enum ProcessWorkKind : int32
{
    kProcessWorkNone = 0,
    kProcessWorkProcess = 1,
    kProcessWorkPlugin = 2,
    kProcessWorkAnalyze = 3,
};

ProcessWorkKind processWorkKindOf(const FString& category)
{
    if (category == "Process") return kProcessWorkProcess;
    if (category == "Process Plugin") return kProcessWorkPlugin;
    if (category == "Analyze") return kProcessWorkAnalyze;
    return kProcessWorkNone;
}

// Gives null for a null event, for an event of another class and for an audio event without a
// clip, so callers test a single pointer.
PAudioClip* processClipOf(MEvent* event)
{
    return event && event->isA("MAudioEvent") ? static_cast<MAudioEvent*>(event)->getAudioClip() : nullptr;
}

// Audio events that play the clip.
int32 processCountClipUsers(PAudioClip* clip)
{
    return clip ? clip->countEventUsers() : 0;
}

// The result can be null, and callers check for that. They cast it to the class named by the third
// argument, so that string and the cast must stay in step. The caller releases the reference it
// gets.
PAudioWork* processCreateWork(const char* category, const FString& name, const char* kind)
{
    return PAudioWork::create(category, name.text8(), kind);
}

// The published new-version decision lives only while one operation runs.
class ProcessNewVersionPublication
{
public:
    // Covers the early returns of interpretProcessCommand. The published pointer refers to a local
    // bool there, so it must be gone from PAudioWorkState before that local is.
    ~ProcessNewVersionPublication() { withdraw(); }
    void publish(bool* flag)
    {
        PAudioWorkState::setCreateNewVersionFlag(flag);
        published = true;
    }
    void withdraw()
    {
        // The check keeps a withdraw without a publish, or a second one, from clearing a flag that
        // this object did not set.
        if (published) PAudioWorkState::setCreateNewVersionFlag(nullptr);
        published = false;
    }
    bool isPublished() const { return published; }

private:
    bool published = false;
};

void processRelease(CmObject* object)
{
    if (object) object->releaseRef();
}

} // namespace

// Without a range only hasRange is reset. The two bounds keep whatever they held, so readers must
// test hasRange before using them.
void MAudioEditInterpreter::takeRangeSelection(MEditUnit* unit, Candidates& list)
{
    double start = 0.0;
    double end = 0.0;
    if (unit && unit->getRangeSelection(start, end))
    {
        list.hasRange = true;
        list.rangeStart = start;
        list.rangeEnd = end;
        return;
    }
    list.hasRange = false;
}

// Works out the span in played frames first, trims it to the range selection, then takes it back
// through the warp into the clip's own frames. The result comes back in the two reference
// arguments, and a count of zero or less means there is nothing to process.
void MAudioEditInterpreter::eventFrameSpan(const Candidates& list, MAudioEvent* event, MContext* context,
                                           int32& firstFrame, int32& frameCount)
{
    // Set before the first exit, so a missing event or context leaves an empty span rather than
    // the caller's old values.
    firstFrame = 0;
    frameCount = 0;
    if (!event || !context) return;
    MRoot* root = context->getRoot();
    const double rate = root ? root->getSampleRate() : 44100.0;
    TTimeDomain frames;
    frames.setType(TTimeDomain::kSamples, rate);
    const auto toFrames = [rate](double seconds) { return seconds * rate; };

    // At 44100 Hz, an event with offset 1 s and length 2 s gives start 44100 and end 132300.
    double start = toFrames(context->getEventOffset(event));
    double end = start + toFrames(context->getEventLength(event));
    if (list.hasRange)
    {
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        // This branch takes a range that begins inside the event. With the event at 10 s to 12 s
        // and a range of 10.5 s to 11 s, start grows by 22050 to 66150 and end shrinks by 44100 to
        // 88200. That leaves 22050 played frames.
        if (list.rangeStart > eventStart && eventEnd > list.rangeStart)
        {
            start += toFrames(list.rangeStart - eventStart);
            if (eventEnd > list.rangeEnd) end -= toFrames(eventEnd - list.rangeEnd);
        }
        else if (list.rangeEnd > eventStart && eventEnd > list.rangeEnd)
            end -= toFrames(eventEnd - list.rangeEnd);
    }

    // Without a warp to prepare, played frames and clip frames are taken as the same and the span
    // stays as computed above.
    TWarpScale scale;
    if (EventPlayback::prepareEventWarp(*event, *context, scale))
    {
        // Played frames back into the clip's own frames.
        auto* warp = new TWarpContext;
        PAudioClip* clip = event->getAudioClip();
        // The clip's scale goes in before the event's stretch factor, and unwarp then runs through
        // the whole chain. The clip's scale is borrowed, so unlike the factor made below it is not
        // released here.
        if (PAudioWarpScale* clipScale = clip ? clip->getAudioWarpScale() : nullptr)
            warp->addScale(clipScale);
        if (event->getStretchFactor() != 1.0)
        {
            auto* factor = new PWarpFactor(event->getStretchFactor());
            warp->addScale(factor);
            factor->releaseRef();
        }
        // The domain has to be set before unwarp, because start and end are counted in frames at
        // the project's rate.
        warp->setDomain(frames);
        start = warp->unwarp(start);
        end = warp->unwarp(end);
        warp->releaseRef();
    }

    // Both casts cut off the fraction. A start of 10.6 and an end of 20.4 give first frame 10 and
    // count 9.
    firstFrame = static_cast<int32>(start);
    frameCount = static_cast<int32>(end - start);
    PAudioClip* clip = event->getAudioClip();
    const int64 clipFrames = clip ? clip->getFrameCount() : 0;
    // The sum is made in 64 bits so that it cannot overflow. For a clip of 100000 frames, first
    // frame 90000 with count 20000 is cut to 10000, while first frame 110000 gives -10000. Callers
    // must therefore test for counts below zero as well as for zero.
    if (static_cast<int64>(firstFrame) + frameCount > clipFrames)
        frameCount = static_cast<int32>(clipFrames - firstFrame);
}

// Returns 0 when the action is not audio work or nothing was done, -1 when refused or cancelled,
// and 1 when done or, for a check, possible. Commands are performed one by one inside the loop and
// collected in a macro, which is recorded at the end as one undo step.
int32 MAudioEditInterpreter::interpretProcessCommand(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (!action) return 0;
    const ProcessWorkKind kind = processWorkKindOf(action->getCategory());
    if (kind == kProcessWorkNone) return 0;

    Candidates candidates;
    if (!collectAudioEvents(unit, candidates, checkOnly, 0)) return -1;

    if (checkOnly)
    {
        // The check looks at the first event alone; the real run filters the whole list instead.
        // It relies on collectAudioEvents having delivered at least one pair when it succeeds.
        PAudioClip* clip = processClipOf(candidates.pairs.front().first);
        if (clip && !clip->isEditable()) return -1;
        if (kind == kProcessWorkPlugin && !PAFxProcess::isInstalled(action->getName().text16())) return -1;
        return 1;
    }

    // Events whose clip cannot be edited drop out silently and the rest go on. Events without a
    // clip stay in the list and are skipped in the loops below.
    std::erase_if(candidates.pairs,
                  [](const std::pair<MEvent*, MContext*>& pair)
                  {
                      PAudioClip* clip = processClipOf(pair.first);
                      return clip && !clip->isEditable();
                  });

    bool hasShared = false;
    bool selectedDoubles = false;
    // Analysis is left out because it makes no new version, so sharing does not matter to it.
    if (kind != kProcessWorkAnalyze)
    {
        std::vector<PAudioClip*> seen;
        for (const auto& pair : candidates.pairs)
        {
            PAudioClip* clip = processClipOf(pair.first);
            if (!clip) continue;
            // hasShared means that a clip has more than one event user anywhere, and
            // selectedDoubles that two selected events play the same clip. The search ends at the
            // first double, since that answer takes precedence when the question is chosen.
            if (processCountClipUsers(clip) > 1) hasShared = true;
            if (std::find(seen.begin(), seen.end(), clip) != seen.end())
            {
                selectedDoubles = true;
                break;
            }
            seen.push_back(clip);
        }
    }

    // Declared before the publication, so the publication is destroyed first and the published
    // pointer does not outlive this variable.
    bool newVersion = false;
    ProcessNewVersionPublication publication;
    // Mode 0 asks the user, 1 makes a new version and 2 works on the shared clip in place.
    const int32 preference = getNewVersionMode();
    if (preference != 0 && (selectedDoubles || hasShared))
    {
        // The flag is published by address, so code that runs during the operation can change the
        // decision. That is why newVersion is read again after the loop.
        newVersion = preference == 1;
        publication.publish(&newVersion);
    }

    FString currentName(action->getName());
    MRoot* root = unit ? unit->getFirstRoot() : nullptr;
    MMacroCommand* macro = nullptr;
    MMacroCommand* replacements = nullptr;
    std::vector<PAudioClip*> handled;
    int32 result = 0;
    bool failure = false;
    bool first = true;
    // Each call of this comes while no command has gone into the macro, so releasing is enough and
    // nothing has to be undone. Keep that true when adding an exit: once commands have been
    // performed, they must be recorded as in the plug-in branch.
    const auto endRefused = [&]()
    {
        processRelease(macro);
        processRelease(replacements);
        return -1;
    };

    for (const auto& pair : candidates.pairs)
    {
        auto* event = static_cast<MAudioEvent*>(pair.first);
        MContext* context = pair.second;
        PAudioClip* clip = event->getAudioClip();
        if (!clip) continue;
        if (kind != kProcessWorkAnalyze)
        {
            // In place, a clip is processed once even if several selected events play it. With new
            // versions the events count separately, because each gets a copy of its own.
            if (!newVersion && std::find(handled.begin(), handled.end(), clip) != handled.end()) continue;
            handled.push_back(clip);
        }

        int32 firstFrame = 0;
        int32 frameCount = 0;
        eventFrameSpan(candidates, event, context, firstFrame, frameCount);

        PAudioProcessCommand* command = nullptr;
        if (kind == kProcessWorkProcess)
        {
            if (frameCount <= 0)
            {
                first = false;
                continue;
            }
            auto* process =
                static_cast<PAudioProcess*>(processCreateWork("Audio Process", currentName, "PAudioProcess"));
            if (!process)
            {
                first = false;
                continue;
            }
            if (first)
            {
                // The process is tried on the clips of all candidates before the dialog opens, so
                // one unsuitable clip refuses the operation before any audio has changed. The
                // empty target used here is replaced by the real one right after.
                for (const auto& other : candidates.pairs)
                {
                    PAudioClip* otherClip = processClipOf(other.first);
                    if (!otherClip) continue;
                    process->setTarget(otherClip, 0, 0);
                    FString error;
                    if (!process->canProcess(&error))
                    {
                        if (!error.isEmpty()) UAlert::showMessage(error.text16());
                        process->releaseRef();
                        return endRefused();
                    }
                }
            }
            process->setTarget(clip, firstFrame, frameCount);
            // The dialog belongs to the first event; later events create their process from
            // currentName without asking again.
            if (first && !process->runDialog(0))
            {
                process->releaseRef();
                return endRefused();
            }
            command = new PAudioProcessCommand(process);
            // The command goes on using the process, so only the local reference is dropped here.
            process->releaseRef();
        }
        else if (kind == kProcessWorkPlugin)
        {
            if (frameCount <= 0)
            {
                first = false;
                continue;
            }
            auto* process = new PAFxProcess(currentName.text16());
            process->setTarget(clip, firstFrame, frameCount);
            FString error;
            // Unlike the branch above, a plug-in is checked for one event at a time with its real
            // target. A refusal can therefore come after earlier events have already been
            // processed.
            if (!process->canProcess(&error))
            {
                process->releaseRef();
                if (!error.isEmpty()) UAlert::showMessage(error.text16());
                if (!macro) return endRefused();
                // What was performed for earlier events stays as one undo step.
                if (replacements)
                {
                    // The earlier events must still be switched to their processed copies, or the
                    // recorded step would hold work on clips that those events do not play.
                    MCommand::perform(replacements);
                    macro->add(replacements);
                    replacements = nullptr;
                }
                MCommand::pushPerformedWithAction(macro, action, action->getTitle().text16(), root, true);
                macro->releaseRef();
                return -1;
            }
            if (first)
            {
                if (!process->runDialog(0))
                {
                    process->releaseRef();
                    return endRefused();
                }
                // The dialog may leave the process with another name, and the plug-ins for the
                // following events are created from that one.
                currentName.assign(process->getName().text16());
            }
            command = new PAudioProcessCommand(process);
            process->releaseRef();
        }
        else
        {
            // A span of one frame or less is too short to analyse, so the clip's frame count is
            // used, capped at the largest int32. A clip of 3000000000 frames gives 2147483647.
            if (frameCount <= 1)
                frameCount = static_cast<int32>(std::min<int64>(clip->getFrameCount(), 0x7fffffff));
            auto* analysis =
                static_cast<PAudioAnalyze*>(processCreateWork("Audio Analyze", currentName, "PAudioAnalyze"));
            if (!analysis) return endRefused();
            analysis->setTarget(clip, firstFrame, frameCount);
            if (first && !analysis->runDialog(0))
            {
                analysis->releaseRef();
                result = 1;
                first = false;
                continue;
            }
            const bool analysed = analysis->run();
            analysis->releaseRef();
            if (!analysed) return endRefused();
            result = 1;
            first = false;
            continue;
        }

        FString description;
        if (command->getDescription(description)) action->setDescription(description.text16());
        // Asked after the process dialog but before the first command is performed, so Cancel can
        // still leave everything untouched.
        if (preference == 0 && first && (selectedDoubles || hasShared))
        {
            bool checked = false;
            const int32 answer =
                selectedDoubles
                    ? UAlert::ask(
                          u"You have selected events for processing that refer to the same audio material!",
                          u"Skip Doubles", u"New Version", u"Cancel", &checked)
                    : UAlert::ask(
                          u"The project contains events that use the same audio material as the "
                          u"selected!\nPress \"New version\" if processing should apply\nonly to selected "
                          u"events!",
                          u"Continue", u"New Version", u"Cancel", &checked);
            if (answer == 2)
                newVersion = true;
            else if (answer != 1)
            {
                // The command has not been performed or added to the macro yet, so it has to be
                // released separately.
                command->releaseRef();
                return endRefused();
            }
            // Stores the answer as the standing mode, after which later operations skip the
            // question.
            if (checked) setNewVersionMode(newVersion ? 1 : 2);
        }

        PAudioClip* newClip = nullptr;
        // Replacements wait until after the loop, so the user count does not fall in between. If
        // two selected events are the only users of a clip, the second still sees two users and
        // gets its own copy as well.
        if (newVersion && processCountClipUsers(clip) > 1)
        {
            newClip = clip->makeCopyInPool();
            // The process was set up with the shared clip. The command has to be pointed at the
            // copy before it is performed, or the shared audio would be changed.
            command->setClip(newClip);
        }

        MCommand::perform(command);
        // One failed event does not stop the others. Its command and its copy, if one was made,
        // are dropped, and the failure decides the result only if no other event succeeds.
        if (command->hasFailed() || !command->isUndoable())
        {
            command->releaseRef();
            PAudioClip::discardCopy(newClip);
            failure = true;
            first = false;
            continue;
        }
        // Performed already: the macro only collects it for the one undo step.
        if (!macro) macro = new MMacroCommand;
        macro->add(command);
        if (newClip)
        {
            auto* replace = new MAudioClipReplaceCommand(event, audioEventNodeOf(context), newClip);
            replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
            // The replace command needs the copy from here on, so the local reference can go.
            newClip->releaseRef();
            if (!replacements) replacements = new MMacroCommand;
            replacements->add(replace);
        }
        result = 1;
        first = false;
    }

    // Saves the decision as it stands now, including a change made through the published pointer.
    // It has to come before the withdrawal, which clears isPublished.
    if (publication.isPublished()) setNewVersionMode(newVersion ? 1 : 2);
    publication.withdraw();

    if (result == 0 && failure) return endRefused();
    if (!macro)
    {
        processRelease(replacements);
        return result;
    }
    if (replacements)
    {
        // Performed after all the processing and added last, so undo can give the events their old
        // clips back before it takes back the processing.
        MCommand::perform(replacements);
        macro->add(replacements);
    }
    if (!macro->isEmpty())
    {
        MCommand::pushPerformedWithAction(macro, action, action->getTitle().text16(), root, true);
        result = 1;
    }
    macro->releaseRef();
    return result;
}

// Handles one clip and an explicit frame range, without events, sharing or new versions. Returns 1
// when done or possible, 0 when the work is unknown or cannot be created, and -1 when refused or
// cancelled.
int32 MAudioEditInterpreter::processClipRange(PAudioClip* clip, GAction* action, int32 firstFrame,
                                              int32 frameCount, bool checkOnly, bool quiet)
{
    if (!clip || !action || !clip->isEditable()) return -1;
    const ProcessWorkKind kind = processWorkKindOf(action->getCategory());
    PAudioProcess* process = nullptr;
    if (kind == kProcessWorkProcess)
    {
        // Tested before checkOnly, so an empty range is already refused by the check. The analysis
        // branch has no such test, because it widens an empty range to the clip's length.
        if (frameCount <= 0) return -1;
        if (checkOnly) return 1;
        process = static_cast<PAudioProcess*>(
            processCreateWork("Audio Process", action->getName(), "PAudioProcess"));
        if (!process) return 0;
        process->setTarget(clip, firstFrame, frameCount);
        FString error;
        if (!process->canProcess(&error))
        {
            if (!error.isEmpty()) UAlert::showMessage(error.text16());
            process->releaseRef();
            return -1;
        }
        if (!quiet && !process->runDialog(0))
        {
            process->releaseRef();
            return -1;
        }
    }
    else if (kind == kProcessWorkPlugin)
    {
        if (frameCount <= 0) return -1;
        if (checkOnly) return PAFxProcess::isInstalled(action->getName().text16()) ? 1 : -1;
        auto* plugin = new PAFxProcess(action->getName().text16());
        plugin->setTarget(clip, firstFrame, frameCount);
        if (!plugin->canProcess(nullptr))
        {
            plugin->releaseRef();
            return -1;
        }
        if (!quiet)
        {
            if (!plugin->runDialog(0))
            {
                plugin->releaseRef();
                return -1;
            }
            // Keeps the name that the dialog left on the plug-in with the action, which otherwise
            // holds just the name it was called with.
            action->setString("Parameter", plugin->getName().text16());
        }
        // From here plug-ins and processes share the code below, which wraps either in a command.
        process = plugin;
    }
    else if (kind == kProcessWorkAnalyze)
    {
        if (checkOnly) return 1;
        if (frameCount <= 1)
            frameCount = static_cast<int32>(std::min<int64>(clip->getFrameCount(), 0x7fffffff));
        auto* analysis = static_cast<PAudioAnalyze*>(
            processCreateWork("Audio Analyze", action->getName(), "PAudioAnalyze"));
        if (!analysis) return 0;
        analysis->setTarget(clip, firstFrame, frameCount);
        if (!quiet && !analysis->runDialog(0))
        {
            analysis->releaseRef();
            return -1;
        }
        const bool analysed = analysis->run();
        analysis->releaseRef();
        return analysed ? 1 : -1;
    }
    else
        return 0;

    // Analyses have already returned, so process is set here. The command is handed to the action
    // together with the clip's root, not collected in a macro as for events.
    auto* command = new PAudioProcessCommand(process);
    process->releaseRef();
    FString description;
    if (command->getDescription(description)) action->setDescription(description.text16());
    MCommand::attachToAction(command, action, action->getTitle().text16(), clip->getRoot());
    command->releaseRef();
    return 1;
}

namespace
{

// Whether another clip of the pool plays the clip's audio file.
bool processHasOtherVersions(PAudioClip* clip, PPool* pool)
{
    // Versions are recognised by the same AudioFile object, not by name or path. Without a file or
    // a pool the clip counts as having no other version.
    AudioFile* file = clip ? clip->getAudioFile() : nullptr;
    if (!file || !pool) return false;
    const std::vector<PMediaDescriptor*> clips = pool->getMedia("PAudioClip");
    for (std::size_t i = 0; i < clips.size(); ++i)
    {
        PMediaDescriptor* item = clips[i];
        if (item == clip) continue;
        if (static_cast<PAudioClip*>(item)->getAudioFile() == file) return true;
    }
    return false;
}

bool processHasEdits(PAudioClip* clip)
{
    // Both parts are needed: a clip without a cluster object, or one with an empty history, has
    // nothing to freeze.
    return clip && clip->getClusterObject() && clip->getHistory().count() > 0;
}

} // namespace

// Returns false only when the user cancels, and then no clip has been touched. An empty list
// counts as done.
bool MAudioEditInterpreter::freezeEdits(const std::vector<PAudioClip*>& clips)
{
    if (clips.empty()) return true;
    const char16* question = clips.size() == 1 ? u"Replace original or create new file?"
                                               : u"Replace originals or create new files?";
    PPool* pool = nullptr;
    bool forcedNewFiles = false;
    for (PAudioClip* clip : clips)
    {
        if (!processHasEdits(clip)) continue;
        if (!pool) pool = clip->getPool();
        // One edited clip with another version settles the question for the whole list, since
        // replacing its file would also change what the other version plays. Clips without edits
        // are passed over because they are not written.
        if (processHasOtherVersions(clip, pool))
        {
            forcedNewFiles = true;
            break;
        }
    }
    bool newFiles = true;
    if (forcedNewFiles)
    {
        // Button 1 is New File here but Replace in the other question, so the two answers must not
        // be read alike.
        if (UAlert::ask(
                u"You selected clips that have more than one version!\nThose files can not be replaced, "
                u"but new files will be created!",
                u"New File", u"Cancel") != 1)
            return false;
    }
    else
    {
        const int32 answer = UAlert::ask(question, u"Replace", u"New File", u"Cancel");
        if (answer == 1)
            newFiles = false;
        else if (answer != 2)
            return false;
    }
    // Clips without edits are skipped again here, so they keep their files whichever answer was
    // given.
    for (PAudioClip* clip : clips)
        if (processHasEdits(clip))
            clip->flattenEdits(newFiles ? PAudioClip::kFlattenNewFile : 0, nullptr, nullptr);
    if (pool) pool->refresh();
    return true;
}
