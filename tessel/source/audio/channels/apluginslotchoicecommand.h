#pragma once
// APluginSlotChoiceCommand, the undo of a plug-in chosen in a slot's menu:
// it keeps the slot's stored state from before and after the choice (the
// plug-in's class and its state, or the empty slot) and puts the one or the
// other back by emptying the slot and restoring it, as a project restores
// its slots. Each undo and redo first keeps what the slot holds then in
// place of the state it puts back, so undo gives back the plug-in the
// choice replaced with the settings it had, and redo the chosen one with
// the settings it had when it was undone.

#include "model/commands/mcommand.h"

class APluginSlot;
class FAttributes;

class APluginSlotChoiceCommand : public MCommand
{
    CM_DECLARE_CLASS(APluginSlotChoiceCommand, MCommand)

    // Holds the slot and takes over both attribute lists.
    APluginSlotChoiceCommand(APluginSlot* slot = nullptr, FAttributes* before = nullptr,
                             FAttributes* after = nullptr);
    APluginSlotChoiceCommand(const APluginSlotChoiceCommand& other);
    ~APluginSlotChoiceCommand() override;

    // Nothing once the slot has left the folder it was in (its channel went).
    void doIt() override;
    void undoIt() override;

    // Records a choice the slot has made as one step of the active project's
    // history; without a project nothing is recorded. Takes over both lists.
    static void record(APluginSlot* slot, FAttributes* before, FAttributes* after);
    // Whether a choice would be recorded now.
    static bool isRecording();

private:
    void exchange(FAttributes*& away, FAttributes* state);

    APluginSlot* slot = nullptr;
    bool hadFolder = false;
    FAttributes* before = nullptr;
    FAttributes* after = nullptr;
};
