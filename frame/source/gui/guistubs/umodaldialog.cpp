/*
 * Runs a dialog inside the controller's modal loop, where one installed runner, shared by all
 * dialogs, supplies the answer.
 */
#include "gui/guistubs/umodaldialog.h"

#include "base/guistubs/ucontroller.h"
#include "gui/schemes/uscheme.h"

#include <utility>

namespace
{

UModalDialog::Runner& installedRunner()
{
    static UModalDialog::Runner runner;
    return runner;
}

} // namespace

UModalDialog::UModalDialog(const Veltraxon::Rect& rect, int32 style, const char16* title)
    : UWindow(rect, style, title)
{
}

UModalDialog::~UModalDialog() = default;

UScheme* UModalDialog::getScheme()
{
    return UScheme::getDialogScheme();
}

int32 UModalDialog::runModal()
{
    // Counted before the loop starts, so the runner already sees this run in getRunCount.
    runs++;
    return UController::instance().runModal(
        [this]()
        {
            // Looked up when the loop calls back, not when runModal is entered.
            const Runner& runner = installedRunner();
            return runner ? runner(*this) : -1;
        });
}

UModalDialog::Runner UModalDialog::setRunner(Runner runner)
{
    return std::exchange(installedRunner(), std::move(runner));
}
