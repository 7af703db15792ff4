#pragma once
// PNudgeController, the one controller behind every editor's nudge buttons:
// toolbar controls bind to its ten on/off values under the controller name
// "nudge", and a press (a value edited to non-zero) fires the matching
// command of category "Nudge", which whichever editor has the focus performs.
// A release fires nothing. The ten commands and their default keys are
// registered at start-up.

#include "gui/values/uvaluecontainer.h"

struct GCommandEntry;

class PNudgeController : public UValueContainer
{
    CM_DECLARE_CLASS_NO_RECORD(PNudgeController, UValueContainer)

    // The values' tags run from 0 to kValueCount - 1, in table order.
    static constexpr int32 kValueCount = 10;

    PNudgeController();
    // The values' clones report to the copy.
    PNudgeController(const PNudgeController& other);
    PNudgeController& operator=(const PNudgeController&) = delete;

    // The single instance, made on first use; not held for the caller.
    static PNudgeController* getInstance();
    // Releases the instance when there is one (the terminator's work).
    static void releaseInstance();

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The value name (binding key) and the command a tag stands for; null
    // outside 0..kValueCount - 1.
    static const char8* getValueName(int32 tag);
    static const char8* getCommandName(int32 tag);
    // The "Nudge" commands with their default keys, in registration order.
    static const GCommandEntry* getCommandTable();
    static int32 countCommands();
    // The table with the command manager; once.
    static void registerCommands();
};
