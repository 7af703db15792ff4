#pragma once
// The commands that exist only for the play order: a chain's name, an item's
// repeats and repeat mode, and the project's length. Each is a swap: do and undo exchange the
// stored value with the model's, so one operation serves both.

#include "base/strings/fstring.h"
#include "model/commands/mcommand.h"

class MPlayOrderList;
class MPlayRangeListItem;
class MRoot;

class MPlayOrderNameChangeCommand : public MCommand
{
    CM_DECLARE_CLASS(MPlayOrderNameChangeCommand, MCommand)

    MPlayOrderNameChangeCommand() = default;
    MPlayOrderNameChangeCommand(MPlayOrderList* chain, const char16* name);
    MPlayOrderNameChangeCommand(const MPlayOrderNameChangeCommand& other) = default;

    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MPlayOrderList* chain = nullptr;
    FString name;
};

class MPlayOrderRepeatChangeCommand : public MCommand
{
    CM_DECLARE_CLASS(MPlayOrderRepeatChangeCommand, MCommand)

    MPlayOrderRepeatChangeCommand() = default;
    MPlayOrderRepeatChangeCommand(MPlayOrderList* chain, MPlayRangeListItem* item, int32 repeats)
        : chain(chain), item(item), repeats(repeats)
    {
    }
    MPlayOrderRepeatChangeCommand(const MPlayOrderRepeatChangeCommand& other) = default;

    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MPlayOrderList* chain = nullptr;
    MPlayRangeListItem* item = nullptr;
    int32 repeats = 0;
};

// An item's repeat mode (its forever and pause flags), so that a mode
// change is undone like any edit and marks the project changed.
class MPlayOrderRepeatModeCommand : public MCommand
{
    CM_DECLARE_CLASS(MPlayOrderRepeatModeCommand, MCommand)

    MPlayOrderRepeatModeCommand() = default;
    MPlayOrderRepeatModeCommand(MPlayOrderList* chain, MPlayRangeListItem* item, int32 flags)
        : chain(chain), item(item), flags(flags)
    {
    }
    MPlayOrderRepeatModeCommand(const MPlayOrderRepeatModeCommand& other) = default;

    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MPlayOrderList* chain = nullptr;
    MPlayRangeListItem* item = nullptr;
    int32 flags = 0;
};

class MProjectLengthCommand : public MCommand
{
    CM_DECLARE_CLASS(MProjectLengthCommand, MCommand)

    MProjectLengthCommand() = default;
    MProjectLengthCommand(MRoot* root, double length) : root(root), length(length) {}
    MProjectLengthCommand(const MProjectLengthCommand& other) = default;

    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MRoot* root = nullptr;
    double length = 0.0;
};
