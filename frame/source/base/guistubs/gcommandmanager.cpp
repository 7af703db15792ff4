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

bool GCommandManager::interpret(GAction* action)
{
    if (!action) return false;
    // A handler may enter or leave the list while it runs: each one still in
    // it when its turn comes is asked once.
    std::vector<CmObject*> handlers = interpreters;
    for (CmObject* handler : handlers)
    {
        if (!isInterpreter(handler)) continue;
        FMessage message("Interpret");
        message.setObject("Action", action, 2);
        if (handler->notify(message)) return true;
    }
    return false;
}
