#pragma once
// The undoable change of a project's offsets, the last command of the action
// that shifts the project's content when its time-code offset or its bar
// offset changed. Both are exchange commands: performing one puts the values
// it holds into effect and keeps the ones that were in effect, so undoing
// (the same exchange again) restores them and redoing repeats it.
//
// While the project is the active one the transport device holds the offsets
// in effect and the setup follows it; otherwise only the setup changes. The
// command keeps its times in their own domains: what it takes back is
// converted into them, so that an undo puts back the same instants.

#include "model/commands/mcommand.h"
#include "transport/time/ttime.h"

class MRoot;
class PArrangeSetup;
class TransportDevice;

// What both commands change: the project (by its root, to tell whether it
// is the active one) and its setup, which they hold with a reference. It has
// no class identity of its own: the commands answer their own names and
// those of MCommand.
class MProjectOffsetCommand : public MCommand
{
public:
    MProjectOffsetCommand(MRoot* root, PArrangeSetup* setup);
    MProjectOffsetCommand(const MProjectOffsetCommand& other);
    MProjectOffsetCommand& operator=(const MProjectOffsetCommand&) = delete;
    ~MProjectOffsetCommand() override;

    void undoIt() override { doIt(); }

    MRoot* getRoot() const { return root; }
    PArrangeSetup* getSetup() const { return setup; }

protected:
    // The transport device when the project is the active one; else null.
    TransportDevice* activeTransport() const;

    MRoot* root;
    PArrangeSetup* setup;
};

class MDisplayOffsetCommand : public MProjectOffsetCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MDisplayOffsetCommand, MProjectOffsetCommand)

    // Copies both times with their domains.
    MDisplayOffsetCommand(MRoot* root, PArrangeSetup* setup, const TTime& start, const TTime& displayOffset);
    MDisplayOffsetCommand(const MDisplayOffsetCommand& other) = default;

    void doIt() override;

    const TTime& getStart() const { return start; }
    const TTime& getDisplayOffset() const { return displayOffset; }

private:
    TTime start;
    TTime displayOffset;
};

class MBarOffsetCommand : public MProjectOffsetCommand
{
    CM_DECLARE_CLASS_NO_RECORD(MBarOffsetCommand, MProjectOffsetCommand)

    MBarOffsetCommand(MRoot* root, PArrangeSetup* setup, int32 barOffset);
    MBarOffsetCommand(const MBarOffsetCommand& other) = default;

    void doIt() override;

    int32 getBarOffset() const { return barOffset; }

private:
    int32 barOffset;
};
