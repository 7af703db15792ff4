// What the sample editor's values do to the clip: each change becomes
// undoable commands on the clips the editor acts on, executed as one step.

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocliptransposelockcommand.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudiomusicalcommands.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/process/paudioprocess.h"
#include "audio/warp/pstretchsetup.h"
#include "base/actions/gaction.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "gui/commands/gcommandmanager.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/root/mroot.h"

#include <cmath>
#include <vector>

// Hands out borrowed pointers with no reference added. With no clip open the vector stays as it
// was, which applyToClips reads as nothing to do.
void PSampleEditController::collectClips(std::vector<PAudioClip*>& out) const
{
    if (clip) out.push_back(clip);
}

// Returns true once a tag is handled, even if no command came of it, and false for an unknown tag
// or when there is no clip. Unstretch and reverse leave early because they run commands of their
// own; the other tags gather theirs in one preparer.
bool PSampleEditController::applyToClips(UValue* value)
{
    const int32 tag = value->getTag();
    const int32 on = value->getValue();
    if (tag == kSyncTempoTag)
    {
        // Done before the clips are looked at, so the two controls follow the sync switch even
        // when no clip is there.
        values.setEnabledOf(kQuantizeModeTag, on != 0);
        values.setEnabledOf(kSwingTag, on != 0);
    }
    if (tag == kQuantizeTag && viewer) viewer->invalidate();
    if (tag == kUnStretchTag)
    {
        // Fired once, whatever the number of clips: the command works on the
        // selection of its own.
        const bool enabled = value->isEnabled();
        if (enabled && on != 0)
        {
            GAction action("Audio Realtime Processing", "Unstretch Audio");
            GCommandManager::instance().interpret(&action);
            values.setEnabledOf(kUnStretchTag, false);
            values.setIntValueOf(kIsStretchedTag, 0);
        }
        std::vector<PAudioClip*> clips;
        collectClips(clips);
        // The value is asked again instead of using the saved flag, since the block above may just
        // have disabled it.
        for (PAudioClip* each : clips)
            each->setInt("unStretch", value->isEnabled() ? 1 : 0);
        return true;
    }

    if (tag == kReverseAudioTag)
    {
        // The editor's own clip, once: only its event can take the result.
        if (on >= 1) reverseAudio();
        return true;
    }

    std::vector<PAudioClip*> clips;
    collectClips(clips);
    // The preparer below calls front(), which needs at least one clip.
    if (clips.empty()) return false;
    MCommandPreparer preparer(clips.front()->getRoot() ? clips.front()->getRoot() : getRoot(), nullptr,
                              false);
    const char16* title = nullptr;
    // Read once before the loop, so each clip gets the same grid, swing and mode.
    const int32 grid = quantizeGrid();
    const double swing = values.getFloatValueOf(kSwingTag);
    const bool quantizing = values.getIntValueOf(kQuantizeModeTag) != 0;
    for (PAudioClip* each : clips)
        switch (tag)
        {
        case kSyncTempoTag:
            if (each->getRoot())
            {
                if (on != 0)
                {
                    int32 bars = 0;
                    int32 beats = 0;
                    each->getLengthInBars(bars, beats);
                    if (values.getIntValueOf(kBarsTag) != bars) each->setLengthInBars(bars, 0);
                }
                auto* macro = new MMacroCommand;
                // On success the preparer takes the macro over; otherwise nobody else holds it and
                // it is released here.
                if (each->setMusicalMode(macro, on != 0))
                    preparer.addCommand(macro);
                else
                    macro->releaseRef();
                title = AudioViewTexts::toggleSyncTempoMode.getText();
            }
            break;
        case kQuantizeTag:
        case kSwingTag:
            // With quantize mode off, a new grid or swing stays in the values only. It reaches the
            // clip when the mode is switched on, as that case reads the same grid and swing.
            if (quantizing)
            {
                preparer.addCommand(new PAudioSetQuantizeCommand(each, grid, swing, tag == kSwingTag));
                title = AudioViewTexts::audioQuantize.getText();
            }
            break;
        case kQuantizeModeTag:
            if (on == 0)
            {
                each->setQuantizeUsed(false);
                // Switching off uses the same command with kNoQuantizeGrid in place of a grid.
                preparer.addCommand(new PAudioSetQuantizeCommand(each, kNoQuantizeGrid, swing, false));
                title = AudioViewTexts::removeAudioQuantize.getText();
            }
            else
            {
                each->setQuantizeUsed(true);
                preparer.addCommand(new PAudioSetQuantizeCommand(each, grid, swing, false));
                title = AudioViewTexts::audioQuantize.getText();
            }
            values.setEnabledOf(kUnStretchTag, false);
            values.setIntValueOf(kIsStretchedTag, 0);
            break;
        case kWarpPresetTag:
        {
            // The list leaves out "Advanced" (5): its last entry is "Solo" (6).
            const int32 preset = on >= 5 ? 6 : on;
            // Entries up to 4 stand for themselves, while 5 becomes 6. Choosing the preset the
            // clip already has adds no command, so no undo step without effect arises.
            if (preset == each->getStretchPreset()) break;
            // Filled with the clip's present values first, so whatever applyStretchPreset leaves
            // alone carries over into the command.
            StretchPresetValues setup;
            setup.preset = each->getStretchPreset();
            setup.grainSize = each->getGrainSize();
            setup.overlap = each->getWarpOverlap();
            setup.variance = each->getWarpVariance();
            if (!applyStretchPreset(setup, preset)) break;
            PAudioStretchSettings settings;
            settings.preset = setup.preset;
            settings.grainSize = setup.grainSize;
            settings.overlap = setup.overlap;
            settings.variance = setup.variance;
            preparer.addCommand(new PAudioStretchPresetCommand(each, settings));
            title = AudioViewTexts::setStretchPreset.getText();
            break;
        }
        case kTransposeLockTag:
            preparer.addCommand(new PAudioClipTransposeLockCommand(each, on >= 1));
            title = AudioViewTexts::setTransposeLock.getText();
            break;
        default:
            // Leaves before the commit; no command has been added by then, because the tag is the
            // same for each clip.
            return false;
        }
    // The title is still null when no case added a command, so an empty preparer must not be
    // committed.
    if (!preparer.isEmpty()) preparer.commit(title);
    return true;
}

// Works out the tempo at which the clip's frames fill the given bars, then changes bars, event
// sizes and quantizing as one undoable step. For example, two 4/4 bars over four seconds of audio
// are eight beats, which gives a tempo of 120.
void PSampleEditController::applyBars(int32 bars)
{
    if (!clip) return;
    int32 numerator = 4;
    int32 denominator = 4;
    clip->getMusicalSignature(numerator, denominator);
    PRhythmInfo rhythm;
    rhythm.numerator = numerator;
    rhythm.denominator = denominator;
    rhythm.bars = bars;
    rhythm.beats = 0;
    MRoot* root = clip->getRoot() ? clip->getRoot() : getRoot();
    // The project's rate goes first; the clip's own serves only when no root is found.
    const double rate = root ? root->getSampleRate() : clip->getSampleRate();
    rhythm.tempoFromLength(rate, clip->getFrameCount());
    const double tempo = rhythm.tempo;
    // Written as a negated range test so that a tempo that is not a number is refused too.
    if (!(tempo >= 10.0 && tempo <= 1000.0))
    {
        // Refused quietly: the value shows the clip's bars again.
        int32 current = 0;
        int32 beats = 0;
        clip->getLengthInBars(current, beats);
        values.setIntValueOf(kBarsTag, current);
        return;
    }
    auto* macro = new MMacroCommand;
    macro->add(new PAudioBeatsCommand(clip, bars, 0));
    const double old = clip->getMusicalTempo();
    // The old tempo is a divisor below, so it must be above zero. Differences under 0.0001 count
    // as rounding and resize nothing.
    if (old > 0.0 && std::fabs(tempo - old) >= 0.0001 && clip->isMusical())
    {
        // The events keep their start; what they play stretches with the
        // tempo.
        const double ratio = tempo / old;
        std::vector<PAudioClip::EventPlace> places;
        clip->collectEventPlaces(places, false);
        for (const PAudioClip::EventPlace& place : places)
        {
            auto* size = new MSizeCommand(place.event, place.event->getParentNode());
            size->applyOffset(place.event->getOffset() * ratio);
            size->applyLength(place.event->getLength() * ratio);
            macro->add(size);
        }
        // Must follow the loop, which still uses the events in these places.
        PAudioClip::releasePlaces(places);
    }
    if (values.getIntValueOf(kQuantizeModeTag) != 0)
        macro->add(
            new PAudioSetQuantizeCommand(clip, quantizeGrid(), values.getFloatValueOf(kSwingTag), false));
    MCommand::execute(macro, AudioViewTexts::setAudioLoopBars.getText(), root);
    macro->releaseRef();
}

// Reverses the selected range, or the whole clip, in a pool copy and makes the event play that
// copy. The process runs first, the event is switched only if that worked, and both then enter the
// history as one step.
void PSampleEditController::reverseAudio()
{
    if (!clip || !audioEvent || !clip->getRoot()) return;
    auto* process =
        static_cast<PAudioProcess*>(PAudioWork::create("Audio Process", "Reverse", "PAudioProcess"));
    if (!process) return;
    int64 start = 0;
    int64 length = 0;
    // The range is asked for unwarped because the process counts in the clip's own frames. No
    // viewer, no selection or a mere cursor position means the whole clip.
    if (!viewer || !viewer->getSelectionInSamples(start, length, false) || length <= 0)
    {
        start = 0;
        length = clip->getFrameCount();
    }
    // The target takes 32-bit positions, so larger values are turned away before the casts could
    // cut them.
    if (length <= 0 || start > INT32_MAX || length > INT32_MAX)
    {
        process->releaseRef();
        return;
    }
    process->setTarget(clip, static_cast<int32>(start), static_cast<int32>(length));

    // The copy takes the reversed range; the clip itself stays as it is for
    // every other event that plays it.
    PAudioClip* reversed = clip->makeCopyInPool();
    auto* work = new PAudioProcessCommand(process);
    process->releaseRef();
    work->setClip(reversed);
    // Run first: a failed process (no pool folder, unreadable clip) must not
    // leave the event on an unreversed copy under a "Reverse Audio" step.
    MCommand::perform(work);
    if (work->hasFailed() || !work->isUndoable())
    {
        work->releaseRef();
        PAudioClip::discardCopy(reversed);
        return;
    }
    // Copied before the replacement, so that the rename can give the event its old name again once
    // it plays the copy.
    const FString oldName(clip->getName());
    MDataNode* node = audioEvent->getParentNode();
    auto* replace = new MAudioClipReplaceCommand(audioEvent, node, reversed);
    replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
    reversed->releaseRef();
    auto* rename = new MRenameCommand(audioEvent, oldName.text16(), node);
    auto* rest = new MMacroCommand;
    rest->add(replace);
    rest->add(rename);
    MCommand::perform(rest);
    auto* macro = new MMacroCommand;
    macro->add(work);
    macro->add(rest);
    // Both parts have already run, so the macro is pushed and not executed; executing it would run
    // the process a second time.
    MCommand::pushPerformed(macro, AudioViewTexts::reverseAudio.getText(), clip->getRoot(), true);
    macro->releaseRef();
}
