#pragma once
// "Project Synchronization Setup": the transport device's synchronisation
// dialog, which the device makes through the component registry
// ("Transport", "SyncDialog") with itself as owner and runs on "runModal".
// It shows the time-code source that "Use External Sync" follows (none or
// the MTC reader, stored as "TimecodeSource" in the defaults group
// "Transport", after which the transport reloads its sources) and the MTC
// reader's set-up view (its view 101, the MIDI input it reads), which stores
// a choice at once. OK closes it; nothing waits to be applied.

#include "gui/dialogs/umodaldialog.h"

class TransportDevice;
class UStringListValue;

class PSyncSetupDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PSyncSetupDialog, UModalDialog)

    static constexpr const char8* kCategory = "Transport";
    static constexpr const char8* kComponent = "SyncDialog";
    static constexpr const char8* kDefaultsGroup = "Transport";
    static constexpr const char8* kSourceKey = "TimecodeSource";

    // The transport device is not held: it outlives its dialog.
    explicit PSyncSetupDialog(TransportDevice* transport);
    PSyncSetupDialog(const PSyncSetupDialog&) = delete;
    PSyncSetupDialog& operator=(const PSyncSetupDialog&) = delete;
    ~PSyncSetupDialog() override;
    CmObject* clone() const override { return nullptr; }

    // "runModal" runs the dialog until it closes.
    bool notify(FMessage& message) override;
    // OK closes; a choice of source is stored and the transport reloads.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // Entry 0 "None", entry 1 the MTC reader.
    UStringListValue* getSourceValue() const { return source; }

    // Registers the component; idempotent.
    static void startUp();

private:
    void buildContent();

    TransportDevice* transport = nullptr;
    UStringListValue* source = nullptr;
};
