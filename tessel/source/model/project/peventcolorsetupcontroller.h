#pragma once
// PEventColorSetupController, the colour setup dialog ("ColorSetupDialog")
// of an event palette: the colour set setup beside the standard colours,
// with two buttons of its own. "asDefault" stores a copy of the palette as
// edited as the program's default "Event Colors"; "useDefaults" refills the
// edited palette, colour by colour with names, from that default.

#include "gui/colorsets/ucolorsetupcontroller.h"

class PEventColorSetupController : public UColorSetupController
{
    CM_DECLARE_CLASS_IDENTITY(PEventColorSetupController, UColorSetupController)

    static constexpr int32 kAsDefaultTag = 45223;
    static constexpr int32 kUseDefaultsTag = 45224;
    static constexpr const char8* kTemplateName = "ColorSetupDialog";

    PEventColorSetupController(UColorSet* standardColors, UColorSet* palette);
    PEventColorSetupController(const PEventColorSetupController&) = delete;
    PEventColorSetupController& operator=(const PEventColorSetupController&) = delete;
    ~PEventColorSetupController() override;

    // "asDefault" and "useDefaults", made on first request; others as the base.
    UValue* findValue(const char8* name) override;
    void update(CmObject* sender, int32 message) override;
    using UColorSetupController::update;

    // The palette the dialog edits: its working copy once built, else the
    // palette itself.
    UColorSet* getEditedPalette() const;

private:
    UValue* asDefault = nullptr;
    UValue* useDefaults = nullptr;
};
