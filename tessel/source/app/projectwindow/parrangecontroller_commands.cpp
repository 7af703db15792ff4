// The project window's messages, commands, key table and menus.

#include "app/projectwindow/parrangecontroller.h"

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"

bool PArrangeController::notify(FMessage& message)
{
    return MEditUnitController::notify(message);
}

int32 PArrangeController::interpretCommand(GAction& /*action*/, FMessage& /*message*/, bool /*asking*/, bool& handled)
{
    handled = false;
    return 0;
}

UMenuBar* PArrangeController::createMenuBar()
{
    return nullptr;
}

const GCommandEntry* PArrangeController::getKeyCommands(int32& count)
{
    count = 0;
    return nullptr;
}

void PArrangeController::registerKeyCommands()
{
}
