#pragma once
// The command manager's list of command handlers, standing in until the
// values and commands layer exists. Objects that carry out actions enter the
// list (once) while they can; an action to be carried out goes to them as the
// message "Interpret" with the action under "Action", in the order they
// entered, until one handles it. Handlers are not held: each leaves the list
// before it goes. GUI thread only.

#include "base/object/ftypes.h"

#include <vector>

class CmObject;
class GAction;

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

private:
    GCommandManager() = default;

    std::vector<CmObject*> interpreters;
};
