#pragma once
// MFolderOpenCommand: opens, closes or toggles a folder track as a track
// operation of the project logical editor, telling a listener about the
// track after each change. Redo is the base's: it carries the change out
// again.

#include "model/commands/mcommand.h"

class MFolderOpenCommand : public MCommand
{
    CM_DECLARE_CLASS(MFolderOpenCommand, MCommand)

    enum State : uint16
    {
        kClose = 0,
        kOpen = 1,
        kToggle = 2,
    };

    // Made by name: no track, no listener, state 0.
    MFolderOpenCommand() = default;
    // Neither the track nor the listener is owned.
    MFolderOpenCommand(CmObject* track, CmObject* listener, uint16 state)
        : track(track), listener(listener), state(state)
    {
    }
    MFolderOpenCommand(const MFolderOpenCommand& other) = default;

    // The listener to the first collection, the track to the second; either
    // may be absent.
    void collectObjects(CmContainer* first, CmContainer* second) override;
    // Sets the track controller's "folderOpen" to the state (a toggle flips
    // it) and tells a listening node; a track without that value makes the
    // command one that cannot be undone, and nothing changes.
    void doIt() override;
    // Close becomes open and anything else close (a toggle reverts to
    // close), then the change is carried out again.
    void undoIt() override;

    CmObject* getTrack() const { return track; }
    CmObject* getListener() const { return listener; }
    uint16 getOpenState() const { return state; }

private:
    CmObject* track = nullptr;
    CmObject* listener = nullptr;
    uint16 state = kClose;
};
