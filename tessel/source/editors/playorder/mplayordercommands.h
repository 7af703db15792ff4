#pragma once
// The commands that exist only for the play order: a chain's name, an item's
// repeats and the project's length. Each is a swap: do and undo exchange the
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
