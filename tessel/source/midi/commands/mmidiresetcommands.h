#pragma once
// The undoable resets of what Freeze MIDI Modifiers writes into the parts:
// a part's transposition and velocity shift, a MIDI track's bank and patch,
// and a track's delay. Each keeps the values it found for undo; redo resets
// again.

#include "model/commands/mcommand.h"

class MMidiPartEvent;
class MMidiTrack;
class MTrackEvent;

class MMidiPartParameterResetCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiPartParameterResetCommand, MCommand)

    explicit MMidiPartParameterResetCommand(MMidiPartEvent* part = nullptr);
    MMidiPartParameterResetCommand(const MMidiPartParameterResetCommand& other) = default;

    void doIt() override;
    void undoIt() override;

private:
    MMidiPartEvent* part;
    int16 transpose = 0;
    int16 velocity = 0;
};

class MMidiPatchResetCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiPatchResetCommand, MCommand)

    explicit MMidiPatchResetCommand(MMidiTrack* track = nullptr);
    MMidiPatchResetCommand(const MMidiPatchResetCommand& other) = default;

    // Through the track's setters, which send the patch again.
    void doIt() override;
    void undoIt() override;

private:
    MMidiTrack* track;
    int32 bank = -1;
    int32 patch = -1;
};

class MDelayResetCommand : public MCommand
{
    CM_DECLARE_CLASS(MDelayResetCommand, MCommand)

    explicit MDelayResetCommand(MTrackEvent* track = nullptr);
    MDelayResetCommand(const MDelayResetCommand& other) = default;

    void doIt() override;
    void undoIt() override;
    // Milliseconds.
    double getSavedDelay() const { return delay; }

private:
    MTrackEvent* track;
    double delay = 0.0;
};
