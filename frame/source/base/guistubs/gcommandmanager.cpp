/*
 * Passes actions to a list of handlers until one takes them, and keeps a separate table of
 * registered commands. A command object wraps its category and name in a temporary action and
 * gives it to the one manager. Commands need no row in the table to run, since interpreting never
 * looks there.
 */
#include "base/guistubs/gcommandmanager.h"

#include "base/guistubs/gaction.h"
#include "base/messages/fmessage.h"

#include <algorithm>

GCommandManager& GCommandManager::instance()
{
    static GCommandManager manager;
    return manager;
}

void GCommandManager::addInterpreter(CmObject* object)
{
    if (!object || isInterpreter(object)) return;
    interpreters.push_back(object);
}

void GCommandManager::removeInterpreter(CmObject* object)
{
    auto found = std::find(interpreters.begin(), interpreters.end(), object);
    if (found != interpreters.end()) interpreters.erase(found);
}

bool GCommandManager::isInterpreter(const CmObject* object) const
{
    return std::find(interpreters.begin(), interpreters.end(), object) != interpreters.end();
}

// False for null or when no handler took the action. The caller keeps its reference.
bool GCommandManager::interpret(GAction* action)
{
    if (!action) return false;
    // A handler may enter or leave the list while it runs: each one still in
    // it when its turn comes is asked once.
    std::vector<CmObject*> handlers = interpreters;
    for (CmObject* handler : handlers)
    {
        // The copied pointer may belong to a handler that has left and been destroyed, so it is
        // looked up before it is used. Handlers added during the loop are not in the copy and wait
        // for the next action.
        if (!isInterpreter(handler)) continue;
        FMessage message("Interpret");
        message.setObject("Action", action, 2);
        if (handler->notify(message)) return true;
    }
    return false;
}

void GCommandManager::registerCommands(const GCommandEntry* table, int32 count)
{
    if (loading || !table) return;
    for (int32 i = 0; i < count; ++i)
    {
        const GCommandEntry& entry = table[i];
        // Rows are not checked for duplicates; a lookup by category and name finds the earliest
        // one.
        commands.push_back({entry.category ? entry.category : "", entry.name ? entry.name : "",
                            entry.character, entry.virtualKey, entry.modifiers, entry.flags});
    }
}

// The pointer leads into the vector, so it holds only until rows are added or removed.
const GCommandManager::Command* GCommandManager::getCommand(int32 index) const
{
    if (index < 0 || index >= countCommands()) return nullptr;
    return &commands[static_cast<size_t>(index)];
}

const GCommandManager::Command* GCommandManager::findCommand(const char8* category, const char8* name) const
{
    if (!category || !name) return nullptr;
    for (const Command& command : commands)
        if (command.category == category && command.name == name) return &command;
    return nullptr;
}

void GCommandManager::removeCommands(const char8* category)
{
    // A copy of the text keeps the comparison valid even if the argument points into a row being
    // erased.
    const std::string key = category ? category : "";
    commands.erase(std::remove_if(commands.begin(), commands.end(),
                                  [&key](const Command& command) { return command.category == key; }),
                   commands.end());
}

GCommand::GCommand(const char8* categoryText, const char8* nameText)
    : category(categoryText ? categoryText : ""), name(nameText ? nameText : "")
{
}

bool GCommand::execute()
{
    auto* action = new GAction(category.c_str(), name.c_str());
    const bool handled = GCommandManager::instance().interpret(action);
    // Drops the creating reference, so a handler that keeps the action must retain it.
    action->releaseRef();
    return handled;
}
