// The program's commands of the audio edit methods: registered with the
// command manager at start-up (so that menus and key commands can name
// them), and carried out for the editor that fires them. An editor fires a
// command as an action whose executor is its edit unit; the handler hands
// such actions to the audio edit methods, which answer whether they apply.

#include "audio/editing/maudioeditinterpreter.h"

#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "model/editing/meditunit.h"

#include <iterator>

namespace
{

const GCommandEntry kAudioEditCommands[] = {
    {"Audio", "To Origin", 0, 0, 0, 0},
    {"Audio", "Freeze Edits", 0, 0, 0, 0},
    {"Audio", "Bounce", 0, 0, 0, 0},
    {"Audio", "Set Tempo From Event", 0, 0, 0, 0},
    {"Hitpoints", "Divide Audio Events at Hitpoints", 0, 0, 0, 0},
    {"Hitpoints", "Remove Hitpoints", 0, 0, 0, 0},
    {"Audio Realtime Processing", "Create Warp Tabs from Hitpoints", 0, 0, 0, 0},
    {"Audio Realtime Processing", "Unstretch Audio", 0, 0, 0, 0},
    {"Audio Realtime Processing", "Quantize Audio", 0, 0, 0, 0},
    {"Audio Realtime Processing", "Freeze Timestretch and Transpose", 0, 0, 0, 0},
};

// The categories whose actions the audio edit methods interpret.
bool audioEditCommandCategory(const FString& category)
{
    return category == "Audio" || category == "Hitpoints" || category == "Audio Realtime Processing" ||
           category == "MIDI" || category == "Process" || category == "Process Plugin" ||
           category == "Analyze";
}

MEditUnit* audioEditCommandUnit(GAction* action)
{
    CmObject* executor = action ? action->getExecutor() : nullptr;
    return MEditUnit::fromObject(executor);
}

class MAudioEditCommandHandler : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        const bool asking = message.isMessage("CanInterpret") || message.isMessage("EditorCanInterpret");
        if (!asking && !message.isMessage("Interpret")) return false;
        CmObject* held = message.getObject("Action");
        auto* action = held && held->isA("GAction") ? static_cast<GAction*>(held) : nullptr;
        if (!action || !audioEditCommandCategory(action->getCategory())) return false;
        MEditUnit* unit = audioEditCommandUnit(action);
        if (!unit) return false;
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(action->getExecutor(), action, asking);
        if (answer == 0) return false;
        return GCommandManager::answer(message, answer);
    }
};

void audioEditRegisterCommands()
{
    GCommandManager& commands = GCommandManager::instance();
    if (!commands.findCommand(kAudioEditCommands[0].category, kAudioEditCommands[0].name))
        commands.registerCommands(kAudioEditCommands, static_cast<int32>(std::size(kAudioEditCommands)));
    // Each offline process the program knows is a command of "Process".
    FComponentRegistry* registry = FComponentRegistry::instance();
    for (int32 i = 0; i < registry->countComponents("Audio Process"); ++i)
        if (const char* name = registry->getComponentName("Audio Process", i))
            if (!commands.findCommand("Process", name)) commands.addCommand("Process", name);
    // Lives for the whole run, in the handler chain.
    static auto* handler = new MAudioEditCommandHandler;
    commands.addHandler(handler);
}

FPostInitializer gAudioEditCommands(&audioEditRegisterCommands, "MAudioEditCommands");

} // namespace
