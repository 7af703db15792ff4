/*
 * Registers the MIDI menu's commands at start-up and answers the messages that ask whether an
 * action can run or tell it to. The action goes, with the edit unit from the installed lookup,
 * first to the part edit methods and, if they answer 0, to the project's action interpreters. The
 * lookup and the one handler are shared by the whole program.
 */
#include "midi/functions/mmidimenu.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "gui/commands/gcommandmanager.h"
#include "midi/functions/mmidieditfunctions.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"

#include <vector>

namespace
{

FPostInitializer gMidiMenuInstall(&MMidiMenu::install, "MMidiMenu");

MMidiMenu::EditUnitLookup gMidiMenuUnitLookup = nullptr;

} // namespace

MMidiMenu* MMidiMenu::getInstance()
{
    static MMidiMenu* menu = new MMidiMenu; // lives for the whole run
    return menu;
}

bool MMidiMenu::install()
{
    GCommandManager& commands = GCommandManager::instance();
    int32 count = 0;
    const MMidiEditFunctions::MenuEntry* entries = MMidiEditFunctions::getMenuEntries(count);
    // The table is registered as a whole, so finding its first entry is enough to know it is
    // there. A second call adds nothing.
    if (count > 0 && !commands.findCommand(entries[0].category, entries[0].name))
    {
        std::vector<GCommandEntry> table;
        for (int32 i = 0; i < count; ++i)
            table.push_back({entries[i].category, entries[i].name, 0, 0, 0, 0});
        commands.registerCommands(table.data(), count);
    }
    if (!commands.isInterpreter(getInstance())) commands.addInterpreter(getInstance());
    return true;
}

QUIVRA_SEAM(mMidiMenuSetEditUnitLookupSeam, "MMidiMenu::setEditUnitLookup", "tessel_editors");

MMidiMenu::EditUnitLookup MMidiMenu::setEditUnitLookup(EditUnitLookup lookup)
{
    mMidiMenuSetEditUnitLookupSeam.setInstalled(lookup != nullptr);
    EditUnitLookup previous = gMidiMenuUnitLookup;
    gMidiMenuUnitLookup = lookup;
    return previous;
}

bool MMidiMenu::notify(FMessage& message)
{
    const bool checking = message.isMessage("CanInterpret");
    if (!checking && !message.isMessage("Interpret")) return CmObject::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(object);
    if (!(action->getCategory() == "MIDI")) return false;
    // Without a lookup the unit is null, and the action is still passed on.
    CmObject* unit = MEditUnit::toObject(gMidiMenuUnitLookup ? gMidiMenuUnitLookup() : nullptr);
    int32 answer = MMidiPartEditMethods::getInstance().interpretCommand(unit, action, checking);
    // The project-wide entries ("Merge Midi") belong to the action interpreters.
    if (answer == 0) answer = MProjectActionInterpreter::interpretAll(unit, action, checking);
    if (answer == 0) return false;
    // A negative answer is stored too, although the message then returns false; 0 leaves the
    // message without one.
    message.setInt("Answer", answer);
    return answer > 0;
}
