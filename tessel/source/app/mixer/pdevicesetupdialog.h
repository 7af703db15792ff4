#pragma once
// The "Device Setup..." dialog: the running audio device's set-up page (the
// device's view of kind 100, the page the driver layer registers) in a modal
// dialog with an OK button. The command ("Devices", "Setup") of the Devices
// menu and the settings page's "Setup" switch open it; the start-up record
// "PDeviceSetupDialog" makes the command's handler.

#include "gui/dialogs/umodaldialog.h"

class PDevice;

class PDeviceSetupDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PDeviceSetupDialog, UModalDialog)

    static constexpr const char8* kCategory = "Devices";
    static constexpr const char8* kCommand = "Setup";

    // Takes over the caller's reference to the page.
    explicit PDeviceSetupDialog(UView* page);
    PDeviceSetupDialog(const PDeviceSetupDialog&) = delete;
    PDeviceSetupDialog& operator=(const PDeviceSetupDialog&) = delete;
    CmObject* clone() const override { return nullptr; }

    // OK closes the dialog.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The driver manager's current device; null while none runs.
    static PDevice* currentDevice();
    // Runs the dialog for the current device; false when there is none or it
    // has no page.
    static bool run();
    static void startUp();
    static void shutDown();
};
