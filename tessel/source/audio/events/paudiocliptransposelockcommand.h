#pragma once
// Locks a clip against the project's transpose (its "TransposeLock"
// attribute), or follows the transpose again. The command holds the clip and
// one stored state: the new one before the first run, the one it replaced
// after each; every run is its own inverse, so undo runs it again. A run that
// changes nothing, or finds the clip locked against writing, is not undoable
// and the history drops it.

#include "model/commands/mcommand.h"

class PAudioClip;

class PAudioClipTransposeLockCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioClipTransposeLockCommand, MCommand)

    static constexpr const char8* kAttribute = "TransposeLock";

    // Takes a reference to the clip.
    PAudioClipTransposeLockCommand(PAudioClip* clip, bool lock);
    PAudioClipTransposeLockCommand(const PAudioClipTransposeLockCommand& other);
    PAudioClipTransposeLockCommand& operator=(const PAudioClipTransposeLockCommand&) = delete;
    ~PAudioClipTransposeLockCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // A later switch of the same clip.
    bool uniteWith(MCommand* newer) override;

    PAudioClip* getClip() const { return clip; }
    bool getStoredState() const { return lock; }

    static bool isLocked(const PAudioClip& clip);

private:
    PAudioClip* clip;
    bool lock;
};
