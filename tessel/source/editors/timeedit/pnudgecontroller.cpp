/*
 * Turns presses of ten on/off values into executed "Nudge" commands. The constructor adds one
 * value per row of a binding table, with the row's index as its tag; when a value is edited,
 * update() looks the tag up in that table and executes the command named there. A second table
 * gives the command manager the same names with their default keys. The instance is shared, made
 * on first use and released by a terminator, while an initializer registers the commands.
 */
#include "editors/timeedit/pnudgecontroller.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"

namespace
{

struct NudgeBinding
{
    const char8* valueName;
    const char8* command;
};

// By tag.
constexpr NudgeBinding kNudgeBindings[PNudgeController::kValueCount] = {
    {"trimStartLeft", "Start Left"},
    {"trimStartRight", "Start Right"},
    {"moveLeft", "Left"},
    {"moveRight", "Right"},
    {"trimEndLeft", "End Left"},
    {"trimEndRight", "End Right"},
    {"moveUp", "Up"},
    {"moveDown", "Down"},
    {"moveUpMore", "Up More"},
    {"moveDownMore", "Down More"},
};

constexpr int32 kNudgeOption = UKeyCode::kOption;
constexpr int32 kNudgeShiftOption = UKeyCode::kShift | UKeyCode::kOption;
constexpr int32 kNudgeCommand = UKeyCode::kCommand;

// Ordered differently from kNudgeBindings ("End Left" is tag 4 there but row 2 here), so the two
// tables are joined by command name and never by index; a name changed in one must be changed in
// the other.
const GCommandEntry kNudgeCommands[] = {
    {"Nudge", "Start Left", 0, UKeyCode::kLeft, kNudgeOption, 0},
    {"Nudge", "Start Right", 0, UKeyCode::kRight, kNudgeOption, 0},
    {"Nudge", "End Left", 0, UKeyCode::kLeft, kNudgeShiftOption, 0},
    {"Nudge", "End Right", 0, UKeyCode::kRight, kNudgeShiftOption, 0},
    {"Nudge", "Left", 0, UKeyCode::kLeft, kNudgeCommand, 0},
    {"Nudge", "Right", 0, UKeyCode::kRight, kNudgeCommand, 0},
    {"Nudge", "Up", 0, 0, 0, 0},
    {"Nudge", "Down", 0, 0, 0, 0},
    {"Nudge", "Up More", 0, 0, 0, 0},
    {"Nudge", "Down More", 0, 0, 0, 0},
};

PNudgeController* gNudgeController = nullptr;

FInitializer nudgeCommandsInitializer(&PNudgeController::registerCommands, "PNudgeController");
FTerminator nudgeControllerTerminator(&PNudgeController::releaseInstance, "PNudgeController");

} // namespace

PNudgeController::PNudgeController()
{
    for (int32 tag = 0; tag < kValueCount; ++tag)
        addBoolValue(this, tag, kNudgeBindings[tag].valueName);
}

PNudgeController::PNudgeController(const PNudgeController& other) : UValueContainer(other)
{
    // The copied values are pointed at the copy and keep their tags, so that an edit reaches the
    // copy's own update() and passes its indexOfValue test.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(this, value->getTag(), false);
}

PNudgeController* PNudgeController::getInstance()
{
    if (!gNudgeController) gNudgeController = new PNudgeController;
    return gNudgeController;
}

void PNudgeController::releaseInstance()
{
    if (!gNudgeController) return;
    PNudgeController* instance = gNudgeController;
    // Cleared before the release, so that code run by the destructor finds no instance instead of
    // one being destroyed.
    gNudgeController = nullptr;
    instance->releaseRef();
}

const char8* PNudgeController::getValueName(int32 tag)
{
    return tag >= 0 && tag < kValueCount ? kNudgeBindings[tag].valueName : nullptr;
}

const char8* PNudgeController::getCommandName(int32 tag)
{
    return tag >= 0 && tag < kValueCount ? kNudgeBindings[tag].command : nullptr;
}

const GCommandEntry* PNudgeController::getCommandTable()
{
    return kNudgeCommands;
}

int32 PNudgeController::countCommands()
{
    return static_cast<int32>(sizeof kNudgeCommands / sizeof kNudgeCommands[0]);
}

void PNudgeController::registerCommands()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    GCommandManager::instance().registerCommands(kNudgeCommands, countCommands());
}

void PNudgeController::update(CmObject* sender, int32 code)
{
    if (!sender || !sender->isA("UValue"))
    {
        UValueContainer::update(sender, code);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    // Tags are plain small numbers that another container's value may carry too, so membership is
    // tested before the tag is looked up.
    if (indexOfValue(value) < 0) return;
    // A press only: the release (0) must not fire a second command.
    if (value->getValue() == 0) return;
    const char8* command = getCommandName(value->getTag());
    if (!command) return;
    auto* nudge = new GCommand("Nudge", command);
    nudge->execute();
    nudge->releaseRef();
}
