/*
 * Runs undo and redo of a clip's musical settings as exchanges: a doIt reads what the clip has,
 * writes what the command holds and keeps the old value in the same fields for the next run. Paths
 * that change nothing clear kCommandUndoable before they return. When edits unite, the older
 * command stays, with the value from before the first edit; the redo value is read from the clip
 * during undo. The quantize command must also hold its scales.
 */
#include "audio/events/paudiomusicalcommands.h"

#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"

#include <utility>

CM_IMPLEMENT_ABSTRACT_CLASS(PAudioClipValueCommand, MCommand, 0);
// The class records name MCommand as the base.
CM_IMPLEMENT_CLASS(PAudioSignatureCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioBeatsCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioLoopPointsCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioStretchPresetCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioSetQuantizeCommand, MCommand, 0);

void PAudioClipValueCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    if (nodes && clip) nodes->add(clip);
}

// The newer value is not copied. With bars going 4, 5, 6 in two commands, this one holds 4; its
// undo writes 4 and picks up 6 from the clip for redo.
bool PAudioClipValueCommand::uniteWith(MCommand* newer)
{
    return newer && newer->isTypeOf(className()) && static_cast<PAudioClipValueCommand*>(newer)->clip == clip;
}

void PAudioSignatureCommand::doIt()
{
    int32 oldNumerator = 4, oldDenominator = 4;
    if (clip) clip->getMusicalSignature(oldNumerator, oldDenominator);
    const int32 newNumerator = numerator == 0 ? 4 : numerator;
    const int32 newDenominator = denominator == 0 ? 4 : denominator;
    // Equal values count as no change only if the clip has a grid definition; without one, even
    // 4/4 over 4/4 is written.
    if (!clip || (clip->getGridDefinition() && oldNumerator == newNumerator && oldDenominator == newDenominator))
    {
        clearFlags(kCommandUndoable);
        return;
    }
    clip->setMusicalSignature(newNumerator, newDenominator);
    numerator = oldNumerator;
    denominator = oldDenominator;
}

void PAudioBeatsCommand::doIt()
{
    int32 oldBars = 0, oldBeats = 0;
    if (clip) clip->getLengthInBars(oldBars, oldBeats);
    if (!clip || (clip->getGridDefinition() && oldBars == bars && oldBeats == beats))
    {
        clearFlags(kCommandUndoable);
        return;
    }
    clip->setLengthInBars(bars, beats);
    bars = oldBars;
    beats = oldBeats;
}

void PAudioLoopPointsCommand::doIt()
{
    int64 oldLeft = 0, oldRight = 0;
    if (clip) clip->getLoopRange(oldLeft, oldRight);
    // The order of the tests matters: setLoopRange runs only for a clip whose range differs. If it
    // refuses, left and right stay as they were.
    if (!clip || (oldLeft == left && oldRight == right) || !clip->setLoopRange(left, right))
    {
        clearFlags(kCommandUndoable);
        return;
    }
    left = oldLeft;
    right = oldRight;
}

void PAudioRootKeyCommand::doIt()
{
    // Cleared first, so that each early return leaves the command not undoable; the flag comes
    // back only after the key was written.
    clearFlags(kCommandUndoable);
    if (!clip) return;
    MWriteAccess access(clip);
    if (!access) return;
    const int32 current = clip->getRootKey();
    if (current == static_cast<int32>(key)) return;
    // A stored -1 sits in the unsigned key as 65535, and this cast makes it -1 again.
    clip->setRootKey(static_cast<int16>(key));
    // A clip without a key answers -1, which undo stores back as such.
    key = static_cast<uint16>(current);
    setFlags(kCommandUndoable);
    clip->setFlags(0x3);
    clip->changed(1);
    clip->updateMediaEntry();
}

PAudioStretchSettings PAudioStretchPresetCommand::settingsOf(const PAudioClip& clip)
{
    return {clip.getStretchPreset(), clip.getGrainSize(), clip.getWarpOverlap(), clip.getWarpVariance()};
}

void PAudioStretchPresetCommand::doIt()
{
    if (!clip || settingsOf(*clip) == settings)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // Taken before the setters below change the clip, since this is what undo writes back.
    const PAudioStretchSettings current = settingsOf(*clip);
    // A negative preset means none, so the attribute is removed instead of stored.
    if (settings.preset < 0)
        clip->removeAttribute("Stretch Preset");
    else
        clip->setInt("Stretch Preset", settings.preset);
    clip->setGrainSize(settings.grainSize);
    clip->setWarpOverlap(settings.overlap);
    clip->setWarpVariance(settings.variance);
    settings = current;
    clip->setFlags(0x3 | PAudioClip::kClipStretchChanged);
    clip->changed(1);
}

PAudioSetQuantizeCommand::PAudioSetQuantizeCommand(const PAudioSetQuantizeCommand& other)
    : PAudioClipValueCommand(other), grid(other.grid), swing(other.swing), continuous(other.continuous),
      scale(other.scale), previous(other.previous)
{
    // The copy shares both scales and needs its own references, because each destructor releases
    // them.
    if (scale) scale->retain();
    if (previous) previous->retain();
}

PAudioSetQuantizeCommand::~PAudioSetQuantizeCommand()
{
    if (scale) scale->releaseRef();
    if (previous) previous->releaseRef();
}

void PAudioSetQuantizeCommand::doIt()
{
    if (!clip)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (!scale)
    {
        // The first run: quantize the scale the clip has.
        if (previous)
        {
            previous->releaseRef();
            previous = nullptr;
            clearFlags(kCommandUndoable);
            return;
        }
        // Retained because the clip's attribute is about to be replaced, while undo still needs
        // this scale.
        previous = clip->getAudioWarpScale();
        if (previous) previous->retain();
        scale = previous ? clip->buildQuantizeWarpScale(grid, swing) : nullptr;
        if (!scale)
        {
            if (previous) previous->releaseRef();
            previous = nullptr;
            clearFlags(kCommandUndoable);
            return;
        }
    }
    if (!previous)
    {
        scale->releaseRef();
        scale = nullptr;
        clearFlags(kCommandUndoable);
        return;
    }
    int32 oldGrid = 0;
    double oldSwing = 0.0;
    clip->getQuantizeSettings(oldGrid, oldSwing);
    clip->setQuantizeSettings(grid, swing);
    // This reference is for the attribute; the command's own one stays with the pointer through
    // the swap.
    scale->retain();
    clip->setObjectAttribute(scale, "Warpscale");
    grid = oldGrid;
    swing = oldSwing;
    // After the swap, scale is the one just replaced, which the next run puts in, and previous is
    // the one the clip now has.
    std::swap(scale, previous);
    clip->setFlags(0x10000 | 0x200000 | 0x3);
    clip->changed(1);
}

bool PAudioSetQuantizeCommand::uniteWith(MCommand* newer)
{
    if (!newer || !newer->isA("PAudioSetQuantizeCommand")) return false;
    auto* later = static_cast<PAudioSetQuantizeCommand*>(newer);
    if (later->clip != clip || !continuous || !later->continuous) return false;
    // After both ran, the later one's replaced scale is the clip's present
    // scale, the one a redo must bring back.
    if (later->previous)
    {
        // Retain before release, in case both commands hold the same scale. This command's scale,
        // grid and swing stay untouched: they are the state before the first edit, where one undo
        // of the united step must lead.
        later->previous->retain();
        if (previous) previous->releaseRef();
        previous = later->previous;
    }
    return true;
}
