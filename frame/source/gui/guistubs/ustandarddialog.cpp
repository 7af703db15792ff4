#include "gui/guistubs/ustandarddialog.h"

#include "base/guistubs/icontroller.h"
#include "base/messages/fmessage.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uview.h"

#include <utility>

namespace
{

UStandardDialog::Runner& dialogRunner()
{
    static UStandardDialog::Runner runner;
    return runner;
}

} // namespace

tresult UStandardDialog::runModal(const char8* templateName, IController* controller, int32 flags)
{
    UView* views = UGuiDescription::createView(templateName, controller);
    Runner runner = dialogRunner();
    const bool confirmed = runner && runner(templateName, controller, flags, views);
    if (confirmed && controller)
    {
        auto* apply = new FMessage("modal apply");
        controller->handleMessage(apply);
        apply->releaseRef();
    }
    // The dialog's views go when it closes, after the apply.
    if (views) views->releaseRef();
    return confirmed ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

UStandardDialog::Runner UStandardDialog::setRunner(Runner runner)
{
    return std::exchange(dialogRunner(), std::move(runner));
}
