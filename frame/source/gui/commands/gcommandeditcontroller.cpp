#include "gui/commands/gcommandeditcontroller.h"

#include <utility>

namespace
{

GCommandEditController::DialogRunner& dialogRunner()
{
    static GCommandEditController::DialogRunner runner;
    return runner;
}

GCommandEditController::SetSwitcher& setSwitcher()
{
    static GCommandEditController::SetSwitcher switcher;
    return switcher;
}

} // namespace

GCommandEditController::GCommandEditController(CmObject* owner, const char8* name)
    : owner(owner), templateName(name ? name : "")
{
}

void GCommandEditController::runDialog(int32 options, const char16* title)
{
    DialogRunner runner = dialogRunner();
    if (runner) runner(*this, options, title);
}

GCommandEditController::DialogRunner GCommandEditController::setDialogRunner(DialogRunner runner)
{
    return std::exchange(dialogRunner(), std::move(runner));
}

bool GCommandEditController::toggleAlternateKeyCommands()
{
    SetSwitcher switcher = setSwitcher();
    return switcher && switcher();
}

GCommandEditController::SetSwitcher GCommandEditController::setSetSwitcher(SetSwitcher switcher)
{
    return std::exchange(setSwitcher(), std::move(switcher));
}
