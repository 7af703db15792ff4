#pragma once
// PSyncSetupDialog, the component "SyncDialog" of the category "Transport"
// that "Project Synchronization Setup" opens: it chooses the device whose
// time code the transport follows while external sync is on. The list holds
// "None" and the studio's time-code sources, the audio device (the linear
// time code of the input its set-up page chooses) and the MIDI time code
// reader, under their titles. OK writes the chosen device's identity into
// "TimecodeSource" of the group "Transport" (empty for none) and has the
// transport device take its sync sources anew.
//
// Made with the transport device as its owner; "runModal" runs the dialog
// from the skin's template "SyncSetup". GUI thread only.

#include "gui/values/uvaluecontainer.h"

#include <string>
#include <vector>

class PSyncSetupDialog : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PSyncSetupDialog, UValueContainer)

public:
    static constexpr int32 kTimecodeSourceTag = 100;
    static constexpr const char8* kTemplate = "SyncSetup";

    PSyncSetupDialog();
    PSyncSetupDialog(const PSyncSetupDialog& other);
    PSyncSetupDialog& operator=(const PSyncSetupDialog&) = delete;
    ~PSyncSetupDialog() override;
    CmObject* clone() const override { return new PSyncSetupDialog(*this); }

    // "runModal" runs the dialog; "modal apply" (OK) stores the choice.
    bool notify(FMessage& message) override;

    // The identities the list's entries stand for, "None" first (empty).
    const std::vector<std::string>& getSourceIds() const { return sourceIds; }
    // Stores the entry's device as the time-code source; false for none such.
    bool apply();

    static void registerComponent();

private:
    void buildSources();

    std::vector<std::string> sourceIds;
};
