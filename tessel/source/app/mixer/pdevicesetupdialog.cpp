/*
 * Shows the current audio device's set-up view in a modal dialog. run asks the device for the
 * view, wraps it in a dialog sized around it and stays in runModal until update sees the OK value
 * and closes the dialog. The reference to the view passes to the dialog, and run drops its own
 * reference to the dialog afterwards.
 */
#include "app/mixer/pdevicesetupdialog.h"

#include "app/mixer/psingleactioncommand.h"

#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"

namespace
{

const UTranslatedString kDeviceSetupTitle(u"Device Setup");

// The studio leaves ("Devices", "Setup") to the application: the dialog
// lives above the device model.
PSingleActionCommand* gDeviceSetupCommand = nullptr;

FInitializer gDeviceSetupStart(&PDeviceSetupDialog::startUp, "PDeviceSetupDialog");
FTerminator gDeviceSetupEnd(&PDeviceSetupDialog::shutDown, "PDeviceSetupDialog");

} // namespace

namespace
{

int32 deviceSetupMetric(int32 which)
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getMetric(which) : 0;
}

// The page inside the dialog's margins, the OK row below it. The dialog is
// made at this size: its platform window keeps its first size.
Veltraxon::Rect deviceSetupFrame(const UView* page)
{
    // With a margin of 8, a button height of 20 and a page of 300 by 150, the dialog is 332 wide
    // and 226 high. Without a page the width starts from 200 instead.
    const int32 margin = deviceSetupMetric(UScheme::kMargin);
    const int32 width = page ? page->getWidth() : 200;
    const int32 height = page ? page->getHeight() : 0;
    return Veltraxon::Rect(200, 200, 200 + width + 4 * margin,
                           200 + height + deviceSetupMetric(UScheme::kButtonHeight) + 7 * margin);
}

} // namespace

PDeviceSetupDialog::PDeviceSetupDialog(UView* page)
    : UModalDialog(deviceSetupFrame(page), 0, kDeviceSetupTitle.getText())
{
    if (page)
    {
        const int32 margin = deviceSetupMetric(UScheme::kMargin);
        // The offset of two margins matches the four margins of extra width in deviceSetupFrame,
        // leaving two on either side.
        page->setFrameRect(
            URect{2 * margin, 2 * margin, 2 * margin + page->getWidth(), 2 * margin + page->getHeight()},
            false);
        addView(page);
    }
    addButtons(kOkTag, kNoCancel);
}

void PDeviceSetupDialog::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kOkTag)
    {
        // A change of the OK value to 0 is swallowed: it neither closes the dialog nor reaches the
        // base class.
        if (static_cast<UValue*>(sender)->getValue() == 0) return;
        // The answer is set before closing, so it already stands when runModal returns.
        setModalAnswer(kOkTag);
        close();
        return;
    }
    UModalDialog::update(sender, message);
}

PDevice* PDeviceSetupDialog::currentDevice()
{
    PDroskManager* manager = PDroskManager::instance();
    return manager ? manager->getCurrentDevice() : nullptr;
}

bool PDeviceSetupDialog::run()
{
    PDevice* device = currentDevice();
    CmObject* made = device ? device->createView(PDevice::kSetupView, 0) : nullptr;
    if (!made) return false;
    // An object of another class must not be cast to UView, so it is released and counts as no
    // page.
    if (!made->isA("UView"))
    {
        made->releaseRef();
        return false;
    }
    auto* dialog = new PDeviceSetupDialog(static_cast<UView*>(made));
    dialog->runModal();
    dialog->releaseRef();
    return true;
}

void PDeviceSetupDialog::startUp()
{
    // Enabled while a device runs.
    PSingleActionCommand::add(
        gDeviceSetupCommand, kCategory, kCommand,
        [] { return PDeviceSetupDialog::currentDevice() != nullptr; }, [] { PDeviceSetupDialog::run(); });
}

void PDeviceSetupDialog::shutDown()
{
    PSingleActionCommand::take(gDeviceSetupCommand);
}
