#pragma once

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"

// Interprets one menu action for a window or dialog that lives above the
// device model: "CanInterpret" asks `enabled`, "Interpret" calls `run`. The
// handler is added to the command manager at start-up and taken out again
// at shut-down.
class PSingleActionCommand : public CmObject
{
public:
    using Test = bool (*)();
    using Run = void (*)();

    // Makes the handler into `slot` and adds it, once.
    static void add(PSingleActionCommand*& slot, const char8* category, const char8* command, Test enabled,
                    Run run)
    {
        if (slot) return;
        slot = new PSingleActionCommand(category, command, enabled, run);
        GCommandManager::instance().addInterpreter(slot);
    }
    // Takes the handler of `slot` out and lets it go.
    static void take(PSingleActionCommand*& slot)
    {
        PSingleActionCommand* handler = slot;
        if (!handler) return;
        slot = nullptr;
        GCommandManager::instance().removeInterpreter(handler);
        handler->releaseRef();
    }

    bool notify(FMessage& message) override
    {
        const bool asking = message.isMessage("CanInterpret");
        if (!asking && !message.isMessage("Interpret")) return false;
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        if (!static_cast<GAction*>(object)->isAction(category, command)) return false;
        if (asking) return enabled();
        run();
        return true;
    }

private:
    PSingleActionCommand(const char8* categoryText, const char8* commandText, Test enabledTest, Run runAction)
        : category(categoryText), command(commandText), enabled(enabledTest), run(runAction)
    {
    }

    const char8* category;
    const char8* command;
    Test enabled;
    Run run;
};
