/*
 * Each constructor takes a snapshot of its target's present values, doIt writes the neutral ones
 * and undoIt writes the snapshot back. The snapshot is taken only at construction, so build the
 * command before anything changes the target; do and undo can then alternate any number of times.
 * With a null target all three steps do nothing.
 */
#include "midi/commands/mmidiresetcommands.h"

#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrack.h"
#include "model/tracks/mtrackevent.h"

CM_IMPLEMENT_CLASS(MMidiPartParameterResetCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPatchResetCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MDelayResetCommand, MCommand, 1);

MMidiPartParameterResetCommand::MMidiPartParameterResetCommand(MMidiPartEvent* part) : part(part)
{
    if (!part) return;
    transpose = int16(part->getTranspose());
    velocity = part->getVelocityShift();
}

void MMidiPartParameterResetCommand::doIt()
{
    if (!part) return;
    part->setTransposeValue(0);
    part->setVelocityValue(0);
}

void MMidiPartParameterResetCommand::undoIt()
{
    if (!part) return;
    part->setTransposeValue(transpose);
    part->setVelocityValue(velocity);
}

MMidiPatchResetCommand::MMidiPatchResetCommand(MMidiTrack* track) : track(track)
{
    if (!track) return;
    bank = track->getBank();
    patch = track->getPatch();
}

void MMidiPatchResetCommand::doIt()
{
    if (!track) return;
    track->setBank(-1);
    track->setPatch(-1);
}

void MMidiPatchResetCommand::undoIt()
{
    if (!track) return;
    track->setBank(bank);
    track->setPatch(patch);
}

// The delay lives on the track event itself (seconds).
MDelayResetCommand::MDelayResetCommand(MTrackEvent* track) : track(track)
{
    // Kept in milliseconds while the track counts in seconds: 0.25 is stored as 250.0, and undo
    // divides by 1000.0 again.
    if (track) delay = track->getDelay() * 1000.0;
}

void MDelayResetCommand::doIt()
{
    if (track) track->setDelay(0.0);
}

void MDelayResetCommand::undoIt()
{
    if (track) track->setDelay(delay / 1000.0);
}
