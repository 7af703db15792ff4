/*
 * Binds a value to a command by making that command its controller, either given directly or
 * looked up by category and name.
 */
#include "gui/values/gcommandvalue.h"

#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"

CM_IMPLEMENT_CLASS(GCommandValue, UValue, 1);

GCommandValue::GCommandValue(GCommand* command)
{
    if (command) setController(command, 0, false);
}

GCommandValue::GCommandValue(const char8* category, const char8* name)
{
    if (GCommand* command = GCommandManager::instance().findCommand(category, name))
        setController(command, 0, false);
}

GCommand* GCommandValue::getCommand() const
{
    CmObject* controller = getController();
    // The controller may be another kind of object, so its class is tested before the cast.
    return controller && controller->isA("GCommand") ? static_cast<GCommand*>(controller) : nullptr;
}
