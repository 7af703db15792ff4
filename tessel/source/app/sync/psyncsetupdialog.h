#pragma once
// PSyncSetupDialog, the component "SyncDialog" of the category "Transport"
// that "Project Synchronization Setup" opens: it chooses the device whose
// time code the transport follows while external sync is on. The list holds
// "None" and the studio's time-code sources, the audio device (the linear
// time code of the input its set-up page chooses) and the MIDI time code
// reader, under their titles. Below it stands the reader's own input view
// (its view 101, "MTC Input"), which connects the chosen MIDI input at once.
// OK writes the chosen device's identity into "TimecodeSource" of the group
// "Transport" (empty for none) and has the transport device take its sync
// sources anew; Cancel leaves the source and puts the reader's input back as
// the dialog found it.
//
// Made with the transport device as its owner; "runModal" runs the dialog
// from the skin's template "SyncSetup". GUI thread only.

#include "gui/values/uvaluecontainer.h"

#include <string>
#include <utility>
#include <vector>

class PSyncSetupDialog : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PSyncSetupDialog, UValueContainer)

public:
    static constexpr int32 kTimecodeSourceTag = 100;
    static constexpr const char8* kTemplate = "SyncSetup";
    // The template's element that shows the MTC reader's input view.
    static constexpr const char8* kReaderInputView = "mtcInput";

    PSyncSetupDialog();
    PSyncSetupDialog(const PSyncSetupDialog& other);
    PSyncSetupDialog& operator=(const PSyncSetupDialog&) = delete;
    ~PSyncSetupDialog() override;
    CmObject* clone() const override { return new PSyncSetupDialog(*this); }

    // "runModal" runs the dialog; OK stores the choice, Cancel reverts.
    bool notify(FMessage& message) override;
    // The reader's input view for the template's "mtcInput" element, placed
    // at the element's corner in its own size; none without a reader.
    UView* createView(const char8* name, FViewNode* node) override;

    // The identities the list's entries stand for, "None" first (empty).
    const std::vector<std::string>& getSourceIds() const { return sourceIds; }
    // Stores the entry's device as the time-code source; false for none such.
    bool apply();
    // Puts the reader's input back to what it was when the dialog was made.
    void revert();

    static void registerComponent();

private:
    void buildSources();

    std::vector<std::string> sourceIds;
    // The reader's input when the dialog was made.
    std::pair<std::string, std::string> readerInput;
};
