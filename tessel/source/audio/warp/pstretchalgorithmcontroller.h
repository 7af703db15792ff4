#pragma once
// PStretchAlgorithmController, the values behind the stretch settings panel
// of the render-warped-audio dialog: the algorithm menu (only "Realtime") and
// the preset menu, over the PStretchSetup it edits. The GUI description
// hands it the views named "algoSettings" or "algoSettings2" as it builds
// them; the controller fills that container with "RealtimeStretchSettings"
// while the realtime algorithm and a preset are chosen.
//
// Tags 1 and 2 carry the setup's algorithmMode and formantMode when such
// values exist; the controller makes none itself.

#include "gui/values/uvaluecontainer.h"

class PStretchSetup;
class UView;

class PStretchAlgorithmController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PStretchAlgorithmController, UValueContainer)

    enum Tags : int32
    {
        kAlgorithmTag = 0,
        kAlgorithmModeTag = 1,
        kFormantModeTag = 2,
        kPresetTag = 3,
    };
    // The listener hears update(controller, kChangedMessage) after each change.
    static constexpr int32 kChangedMessage = 1;
    static constexpr const char8* kSettingsTemplate = "RealtimeStretchSettings";

    // Takes a reference to the setup (may be null); the listener is not held.
    PStretchAlgorithmController(PStretchSetup* setup, CmObject* listener);
    PStretchAlgorithmController(const PStretchAlgorithmController&) = delete;
    PStretchAlgorithmController& operator=(const PStretchAlgorithmController&) = delete;
    ~PStretchAlgorithmController() override;
    CmObject* clone() const override { return nullptr; }

    // The settings container is taken (and filled) when the view is named
    // "algoSettings" or "algoSettings2"; the view is answered unchanged.
    UView* verifyView(UView* view, FViewNode* node) override;
    // "useFormantMode": a setup whose formantMode is not negative.
    bool hasProperty(const char8* name) override;

    // The setup into the values, telling nobody; with `notify` the container
    // is filled anew when the algorithm differed and the listener is told.
    void syncFromSetup(bool notify);
    // Empties the container, then adds "RealtimeStretchSettings" for the
    // realtime algorithm with a preset; nothing without container or setup.
    void fillContainer();

    // A value's edit.
    void update(CmObject* sender, int32 message) override;
    using UValueContainer::update;

    PStretchSetup* getSetup() const { return setup; }
    UView* getContainer() const { return container; }

private:
    PStretchSetup* setup;
    CmObject* listener;
    UView* container = nullptr;
};
