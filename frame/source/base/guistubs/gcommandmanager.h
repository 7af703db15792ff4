#pragma once
// The command manager's list of command handlers and its command table,
// standing in until the values and commands layer exists. Objects that carry
// out actions enter the list (once) while they can; an action to be carried
// out goes to them as the message "Interpret" with the action under "Action",
// in the order they entered, until one handles it. Handlers are not held: each
// leaves the list before it goes. Components register their commands (category,
// name and key) in tables; the table only records them for the key and menu
// layers to come. GUI thread only.

#include "base/object/ftypes.h"

#include <string>
#include <vector>

class CmObject;
class GAction;

// One row of a command table: the key is a character, else a virtual key
// number (0 for none), with the modifier bits of UController.
struct GCommandEntry
{
    const char8* category;
    const char8* name;
    char16 character;
    int32 virtualKey;
    int32 modifiers;
    int32 flags;
};

class GCommandManager
{
public:
    // The one manager, made on first use.
    static GCommandManager& instance();

    // Adds the object once; null is ignored.
    void addInterpreter(CmObject* object);
    void removeInterpreter(CmObject* object);
    bool isInterpreter(const CmObject* object) const;
    int32 countInterpreters() const { return static_cast<int32>(interpreters.size()); }

    // Sends "Interpret" with the action to the handlers until one handles it;
    // true when one did.
    bool interpret(GAction* action);

    // Appends the rows in order, unless the manager is loading its key set.
    void registerCommands(const GCommandEntry* table, int32 count);
    void setLoading(bool state) { loading = state; }
    bool isLoading() const { return loading; }

    struct Command
    {
        std::string category;
        std::string name;
        char16 character;
        int32 virtualKey;
        int32 modifiers;
        int32 flags;
    };
    int32 countCommands() const { return static_cast<int32>(commands.size()); }
    // Null outside 0..count - 1.
    const Command* getCommand(int32 index) const;
    // The first row of that category and name; null when none.
    const Command* findCommand(const char8* category, const char8* name) const;
    // Forgets every registered row (a component that leaves, or a test).
    void removeCommands(const char8* category);

private:
    GCommandManager() = default;

    std::vector<CmObject*> interpreters;
    std::vector<Command> commands;
    bool loading = false;
};

// A command named by category and name, run through the handlers.
class GCommand
{
public:
    GCommand(const char8* category, const char8* name);

    // True when a handler carried it out.
    bool execute();

private:
    std::string category;
    std::string name;
};
