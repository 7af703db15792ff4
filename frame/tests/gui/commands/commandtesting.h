#pragma once
// Fixtures of the command tests: a handler in the global manager's chain that
// records what it is asked and answers as told, and a scope that removes the
// categories a test registered.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace CommandTesting
{

struct Asked
{
    std::string message;
    std::string category;
    std::string name;
    int64 keyCommand = 0;
    CmObject* menuItem = nullptr;
};

// Answers "Interpret" and "CanInterpret" of its category with `answer`
// (0: not handled); everything else 0.
class RecordingHandler : public CmObject
{
public:
    explicit RecordingHandler(const char8* category, int32 answer = 1) : category(category), answer(answer)
    {
        GCommandManager::instance().addHandler(this);
    }
    ~RecordingHandler() override { GCommandManager::instance().removeHandler(this); }

    bool notify(FMessage& message) override
    {
        const bool interpret = message.isMessage("Interpret");
        if (!interpret && !message.isMessage("CanInterpret")) return false;
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        if (!(action->getCategory() == category.c_str())) return false;
        Asked entry{message.getName(), action->getCategory().text8(), action->getName().text8()};
        action->getInt("KeyCommand", entry.keyCommand);
        entry.menuItem = action->getObject("CommandMenuItem");
        asked.push_back(entry);
        return GCommandManager::answer(message, answer);
    }

    int32 countInterpreted() const
    {
        int32 count = 0;
        for (const Asked& entry : asked)
            if (entry.message == "Interpret") count++;
        return count;
    }

    std::string category;
    int32 answer;
    std::vector<Asked> asked;
};

// Removes the categories (with their commands and keys) when it goes.
class CategoryScope
{
public:
    CategoryScope(std::initializer_list<const char8*> names) : names(names.begin(), names.end()) {}
    ~CategoryScope()
    {
        for (const std::string& name : names)
            GCommandManager::instance().removeCommands(name.c_str());
    }

private:
    std::vector<std::string> names;
};

} // namespace CommandTesting
