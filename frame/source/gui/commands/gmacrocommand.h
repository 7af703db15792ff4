#pragma once
// A macro: a command made of a sequence of other commands, its steps. Running
// it fires the steps one after another and gathers the actions they record
// into one group action, so that one Undo takes back the whole macro; a macro
// run inside another's adds to the outer group. Macros live in the category
// "Macro" of the command manager and are kept in the key command settings.
//
// The steps are the registry's commands, borrowed: the manager takes a
// command out of every macro before it removes it, so no step outlives its
// command.

#include "gui/commands/gcommand.h"

#include <vector>

class GMacroCommand : public GCommand
{
    CM_DECLARE_CLASS(GMacroCommand, GCommand)

    GMacroCommand() = default;
    GMacroCommand(const char8* category, const char8* name, const char16* title = nullptr);
    GMacroCommand(const char8* category, const char8* name, const UKeyCode& key);
    // The same steps (the same commands).
    GMacroCommand(const GMacroCommand& other) : GCommand(other), steps(other.steps) {}
    GMacroCommand& operator=(const GMacroCommand&) = delete;
    ~GMacroCommand() override = default;

    // With a modal dialog open, without steps, or inside its own run (a macro
    // that holds itself, directly or through another), nothing runs: 0.
    // Otherwise
    // the steps' answers: the last one, or 1 when the outer run recorded its
    // group. A step answering -1 ends the run.
    int32 execute(int32 keyCode = 0) override;
    // The first step decides; false without steps (and for a macro asked
    // again while its first step answers).
    bool canExecute(FMessage* message) override;

    // The manager's command of that name, made there when missing (no key,
    // that title); null when there is none. Appended.
    GCommand* addCommand(const char8* category, const char8* name, const char16* title = nullptr);
    bool addCommandObject(GCommand* command);
    // 0 is first, the count appends; other indices are refused.
    bool insertCommand(GCommand* command, int32 index);
    bool removeCommand(const char8* category, const char8* name);
    // The first step that is that very command goes.
    bool removeCommandObject(GCommand* command);
    bool removeCommandAt(int32 index);

    int32 countSteps() const { return static_cast<int32>(steps.size()); }
    // Null outside the steps.
    GCommand* getStep(int32 index) const;

private:
    std::vector<GCommand*> steps; // not held
    bool running = false;
    bool asking = false;
};
