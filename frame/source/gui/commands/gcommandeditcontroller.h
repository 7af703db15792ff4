#pragma once
// The key command editor's controller, as far as the command manager reaches
// it before the editing layer exists: it is made for an owner with the GUI
// description template "KeyCommands" and run as a modal dialog, and it holds
// the switch between the two sets of key commands. The editing layer fills
// both in; until then no dialog runner is installed (every dialog counts as
// cancelled) and there is no second set to switch to.

#include "base/strings/vstring.h"
#include "gui/guistubs/fcontroller.h"

#include <functional>

class GCommandEditController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(GCommandEditController, FController)

    // Shows the controller's dialog with the option bits and title; answers
    // when it closed.
    using DialogRunner =
        std::function<void(GCommandEditController& controller, int32 options, const char16* title)>;
    // Switches between the two key command sets; true when it switched.
    using SetSwitcher = std::function<bool()>;

    GCommandEditController(CmObject* owner, const char8* templateName);
    GCommandEditController(const GCommandEditController& other) = default;

    CmObject* getOwner() const { return owner; }
    const Veltraxon::String& getTemplateName() const { return templateName; }

    void runDialog(int32 options, const char16* title);
    // Answers the runner installed before.
    static DialogRunner setDialogRunner(DialogRunner runner);

    // False while no second set exists.
    static bool toggleAlternateKeyCommands();
    static SetSwitcher setSetSwitcher(SetSwitcher switcher);

private:
    CmObject* owner; // not held: the owner runs the dialog
    Veltraxon::String templateName;
};
