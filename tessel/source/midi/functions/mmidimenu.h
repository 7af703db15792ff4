#pragma once
// The "MIDI" menu of the program: its commands are registered with the
// command manager at start-up, and this handler hands each one, with the
// edit unit that has the focus, to the MIDI edit methods. The editors install
// the focus lookup; without a unit that shows MIDI parts every entry is
// unavailable.

#include "base/object/cmobject.h"

class MEditUnit;

class MMidiMenu : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MMidiMenu, CmObject)

    using EditUnitLookup = MEditUnit* (*)();

    MMidiMenu() = default;
    MMidiMenu(const MMidiMenu&) = delete;
    CmObject* clone() const override { return nullptr; }

    // "Interpret" and "CanInterpret" of the menu's actions.
    bool notify(FMessage& message) override;

    // Start-up: the commands and the handler.
    static bool install();
    static MMidiMenu* getInstance();
    // The edit unit with the focus (no reference); answers the one before.
    static EditUnitLookup setEditUnitLookup(EditUnitLookup lookup);
};
