#pragma once
// Modal dialogs built from a named description, standing in until the
// application framework exists. Running one builds the template's views for
// the controller (UGuiDescription) and hands the dialog to an installable
// runner, which plays the user's part and answers whether the dialog was
// confirmed; without a runner every dialog counts as cancelled. Confirming
// sends "modal apply" to the controller.

#include "base/object/ftypes.h"

#include <functional>

class IController;
class UView;

class UStandardDialog
{
public:
    // The template name, the controller, the flags and the views built (null
    // when no template of that name is registered; they go after the run).
    using Runner =
        std::function<bool(const char8* templateName, IController* controller, int32 flags, UView* views)>;

    // 0 when the user confirmed, 1 when the dialog was cancelled.
    static tresult runModal(const char8* templateName, IController* controller, int32 flags);

    // Installs the runner (empty removes it); answers the one installed before.
    static Runner setRunner(Runner runner);
};
